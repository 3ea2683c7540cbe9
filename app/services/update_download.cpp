#include "services/update_download.h"

#include "clock/clock.h"
#include "config/deployment_url.h"
#include "net/api_client.h"
#include "net/context_guard.h"
#include "services/update_archive.h"
#include "services/update_download_rules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#ifdef Q_OS_WIN
#include "services/update_apply.h"

#include <QProcess>
#endif

namespace velka::services {

namespace {

constexpr int kMaxRedirects = 5;

// One candidate's transfer into its file. It deletes itself once done has run (or its context
// has gone).
class ArchiveFetch : public QObject {
public:
    ArchiveFetch(const QString &targetPath, const QString &expectedSha256, QObject *context,
                 UpdateProgress progress, std::function<void(std::optional<FetchFailure>)> done)
        : file_(targetPath), expected_(expectedSha256.toLower()), guard_(context),
          progress_(std::move(progress)), done_(std::move(done)) {
        if (context != nullptr)
            connect(context, &QObject::destroyed, this, [this] {
                contextGone_ = true;
                if (reply_ != nullptr)
                    reply_->abort();
                else
                    deleteLater();
            });
    }

    void start(const QUrl &url) {
        // Unbuffered: each piece is on disk once it is reported, large as the pieces are.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            failure_ = FetchFailure{
                FetchFailure::Kind::File,
                QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString())};
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
            return;
        }
        QNetworkRequest request(url);
        // Each hop is checked below: an archive may move to another host, never off https.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        reply_ = net::ApiClient::shared().network()->get(request);

        clock::Clock &clock = clock::currentClock();
        head_ = clock.singleShot(kUpdateHeadDeadline, this, [this] { timeOut(); });
        gap_ = clock.createTimer(this);
        gap_->setSingleShot(true);
        gap_->setInterval(kUpdateChunkGap);
        connect(gap_, &clock::ClockTimer::timeout, this, [this] { timeOut(); });

        connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl &next) {
            if (config::isSecureServiceUrl(reply_->url().resolved(next))) {
                emit reply_->redirectAllowed();
                return;
            }
            fail(FetchFailure::Kind::Transport, QStringLiteral("Redirect refused"));
        });
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { readHead(); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { readBody(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
    }

private:
    static int statusOf(const QNetworkReply *reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // The head of the final answer; a redirect's head is not it.
    bool readHead() {
        if (headSeen_)
            return true;
        const int status = statusOf(reply_);
        if (status == 0 || (status >= 300 && status < 400))
            return false;
        headSeen_ = true;
        if (head_ != nullptr)
            head_->stop();
        if (status != 200) {
            // Qt takes an abort from inside its own head signal badly; the body is not read.
            failure_ = FetchFailure{FetchFailure::Kind::Http,
                                    QStringLiteral("다운로드 실패 (%1)").arg(status)};
            QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
            return false;
        }
        bool known = false;
        const qint64 length =
            reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        declared_ = known ? length : 0;
        gap_->start();
        return true;
    }

    void readBody() {
        if (failure_ || !readHead())
            return;
        const QByteArray piece = reply_->readAll();
        if (piece.isEmpty())
            return;
        gap_->start();
        if (file_.write(piece) != piece.size()) {
            fail(FetchFailure::Kind::File,
                 QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
            return;
        }
        hash_.addData(piece);
        received_ += piece.size();
        if (declared_ > 0 && guard_.alive() && progress_)
            progress_(std::min(1.0, double(received_) / double(declared_)));
    }

    void timeOut() { fail(FetchFailure::Kind::TimedOut, QStringLiteral("Download timed out")); }

    void fail(FetchFailure::Kind kind, const QString &message) {
        if (!failure_)
            failure_ = FetchFailure{kind, message};
        if (reply_ != nullptr && reply_->isRunning())
            reply_->abort();
    }

    void finished() {
        if (!failure_ && !contextGone_) {
            const QNetworkReply::NetworkError error = reply_->error();
            const int status = statusOf(reply_);
            if (status != 0 && status != 200) {
                fail(FetchFailure::Kind::Http, QStringLiteral("다운로드 실패 (%1)").arg(status));
            } else if (error != QNetworkReply::NoError || status == 0) {
                fail(FetchFailure::Kind::Transport, reply_->errorString());
            } else {
                readBody();
            }
        }
        finish();
    }

    void finish() {
        if (head_ != nullptr)
            head_->stop();
        if (gap_ != nullptr)
            gap_->stop();
        if (file_.isOpen() && !file_.flush() && !failure_)
            failure_ = FetchFailure{
                FetchFailure::Kind::File,
                QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString())};
        file_.close();
        if (reply_ != nullptr)
            reply_->deleteLater();
        deleteLater();
        if (contextGone_ || !guard_.alive())
            return;
        if (!failure_ && QString::fromLatin1(hash_.result().toHex()) != expected_)
            failure_ = FetchFailure{FetchFailure::Kind::Corrupt,
                                    QStringLiteral("받은 파일이 손상되었습니다.")};
        done_(failure_);
    }

    QFile file_;
    QString expected_;
    net::ContextGuard guard_;
    UpdateProgress progress_;
    std::function<void(std::optional<FetchFailure>)> done_;
    QNetworkReply *reply_ = nullptr;
    QPointer<clock::ClockTimer> head_;
    clock::ClockTimer *gap_ = nullptr;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 declared_ = 0;
    qint64 received_ = 0;
    bool headSeen_ = false;
    bool contextGone_ = false;
    std::optional<FetchFailure> failure_;
};

const QString kUnpackFailed = QStringLiteral("압축을 풀지 못했습니다.");

// The whole download of one update. It outlives its caller while the unpacking thread still
// writes into the work folder, so that the folder is always removed after a failure.
class UpdateDownload : public QObject {
public:
    UpdateDownload(const models::AppUpdate &update, QObject *context, UpdateProgress progress,
                   std::function<void(UpdateDownloadResult)> done)
        : update_(update), guard_(context), progress_(std::move(progress)), done_(std::move(done)) {
        if (context != nullptr)
            connect(context, &QObject::destroyed, this, [this] {
                contextGone_ = true;
                // Stopping the fetch closes its file before the folder goes; an unpacking
                // thread is let finish and cleans up after itself.
                delete fetchContext_;
                if (!unpacking_)
                    end(QStringLiteral("Cancelled"));
            });
    }

    void start(const QString &tempFolder) {
        const QDir base(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder);
        QTemporaryDir folder(base.filePath(QLatin1String(kUpdateWorkPrefix) + "XXXXXX"));
        if (!folder.isValid())
            return later(QStringLiteral("Cannot create a work folder: ") + folder.errorString());
        folder.setAutoRemove(false);
        work_ = folder.path();
        candidates_ = downloadUrls(update_.manifestBase, update_.file);
        if (candidates_.isEmpty())
            return later(QStringLiteral("No place to download the archive from"));
        fetchNext();
    }

private:
    QString archivePath() const { return QDir(work_).filePath(QStringLiteral("update.zip")); }
    QString filesPath() const { return QDir(work_).filePath(QStringLiteral("files")); }

    bool alive() const { return !contextGone_ && guard_.alive(); }

    void report(std::optional<double> fraction) {
        if (alive() && progress_)
            progress_(fraction);
    }

    void fetchNext() {
        // The previous fetch is still inside its own report.
        if (fetchContext_ != nullptr)
            fetchContext_->deleteLater();
        fetchContext_ = new QObject(this);
        fetchUpdateArchive(
            candidates_[index_], archivePath(), update_.sha256, fetchContext_,
            [this](std::optional<double> fraction) { report(fraction); },
            [this](std::optional<FetchFailure> failure) {
                if (!failure)
                    return unpack();
                if (++index_ < candidates_.size())
                    return fetchNext();
                end(failure->message);
            });
    }

    void unpack() {
        report(std::nullopt);
        unpacking_ = true;
        const QString archive = archivePath();
#ifdef Q_OS_WIN
        // Expand-Archive follows whatever names the archive holds; they are checked first.
        runOffThread([archive] { return checkUpdateArchive(archive); },
                     [this, archive] { expandWithPowerShell(archive); });
#else
        runOffThread([archive, files = filesPath()] { return unpackUpdateArchive(archive, files); },
                     [this] { unpacked(); });
#endif
    }

    // Runs work on a pool thread; back here, a failure ends the download, else then runs.
    void runOffThread(std::function<std::optional<ArchiveFailure>()> work,
                      std::function<void()> then) {
        QThreadPool::globalInstance()->start(
            [this, work = std::move(work), then = std::move(then)]() mutable {
                std::optional<ArchiveFailure> failure = work();
                QMetaObject::invokeMethod(
                    this,
                    [this, failure, then = std::move(then)] {
                        if (failure)
                            return end(kUnpackFailed);
                        then();
                    },
                    Qt::QueuedConnection);
            });
    }

#ifdef Q_OS_WIN
    void expandWithPowerShell(const QString &archive) {
        auto *process = new QProcess(this);
        connect(process, &QProcess::finished, this,
                [this, process](int code, QProcess::ExitStatus status) {
                    process->deleteLater();
                    if (status != QProcess::NormalExit || code != 0)
                        return end(kUnpackFailed);
                    unpacked();
                });
        connect(process, &QProcess::errorOccurred, this,
                [this, process](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart) {
                        process->deleteLater();
                        end(kUnpackFailed);
                    }
                });
        process->start(QStringLiteral("powershell"), expandArchiveArguments(archive, work_));
    }
#endif

    void unpacked() {
        const QFileInfo program(QDir(filesPath()).filePath(QLatin1String(kUpdateProgramPath)));
        if (!program.isFile())
            return end(kUnpackFailed);
        end({}, work_);
    }

    // A failure found before anything ran still reaches done on a later turn of the loop.
    void later(const QString &failure) {
        QMetaObject::invokeMethod(
            this, [this, failure] { end(failure); }, Qt::QueuedConnection);
    }

    void end(const QString &failure, const std::optional<QString> &workFolder = std::nullopt) {
        if (ended_)
            return;
        ended_ = true;
        unpacking_ = false;
        deleteLater();
        const bool succeeded = workFolder.has_value() && alive();
        if (!succeeded && !work_.isEmpty())
            QDir(work_).removeRecursively();
        if (!alive())
            return;
        done_(succeeded ? UpdateDownloadResult{workFolder, {}}
                        : UpdateDownloadResult{std::nullopt, failure});
    }

    models::AppUpdate update_;
    net::ContextGuard guard_;
    UpdateProgress progress_;
    std::function<void(UpdateDownloadResult)> done_;
    QString work_;
    QList<QUrl> candidates_;
    qsizetype index_ = 0;
    QPointer<QObject> fetchContext_;
    bool unpacking_ = false;
    bool contextGone_ = false;
    bool ended_ = false;
};

} // namespace

void fetchUpdateArchive(const QUrl &url, const QString &targetPath, const QString &expectedSha256,
                        QObject *context, const UpdateProgress &progress,
                        std::function<void(std::optional<FetchFailure>)> done) {
    auto *fetch = new ArchiveFetch(targetPath, expectedSha256, context, progress, std::move(done));
    fetch->start(url);
}

void downloadUpdate(const models::AppUpdate &update, QObject *context,
                    const UpdateProgress &progress, std::function<void(UpdateDownloadResult)> done,
                    const QString &tempFolder) {
    auto *download = new UpdateDownload(update, context, progress, std::move(done));
    download->start(tempFolder);
}

} // namespace velka::services
