/*
 * Downloads an update archive from the first candidate address that delivers it intact, unpacks it
 * inside a fresh work folder and hands that folder to the caller. UpdateDownload runs the sequence
 * and starts one ArchiveFetch per attempt, which streams the body to disk while counting and
 * hashing it. Unpacking runs away from the object's thread, and its outcome comes back through the
 * event loop. Both classes live on the heap and delete themselves, so callbacks are held back once
 * the caller's context has gone. The work folder belongs to UpdateDownload until a success passes
 * it on; otherwise end removes it.
 */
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

#include <memory>
#endif

namespace velka::services {

namespace {

constexpr int kMaxRedirects = 5;

// One candidate's transfer into its file. It deletes itself once done has run (or its context
// has gone).
class ArchiveFetch : public QObject {
public:
    // The expected hash is lowered because finish compares it as text with toHex, which writes
    // lower-case digits; "AB12" from a manifest would otherwise not match "ab12".
    ArchiveFetch(const QString &targetPath, const QString &expectedSha256, QObject *context,
                 UpdateProgress progress, std::function<void(std::optional<FetchFailure>)> done,
                 const UpdateLimits &limits)
        : file_(targetPath), expected_(expectedSha256.toLower()), guard_(context),
          progress_(std::move(progress)), done_(std::move(done)), limits_(limits) {
        if (context != nullptr)
            connect(context, &QObject::destroyed, this, [this] {
                // Aborting leads to finish through the reply's finished signal, so timers and file
                // are closed there. Without a reply no such signal will come, and the object has
                // to delete itself here.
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
            // Queued, so that done does not run while the caller is still inside
            // fetchUpdateArchive.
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
        // Three clocks cover different stalls: head_ the wait for the final answer's head, gap_
        // the silence between pieces, whole_ the entire transfer. A server that trickles bytes
        // keeps restarting gap_ and is stopped by whole_.
        head_ = clock.singleShot(kUpdateHeadDeadline, this, [this] { timeOut(); });
        whole_ = clock.singleShot(limits_.transfer, this, [this] {
            fail(FetchFailure::Kind::TimedOut,
                 QStringLiteral("Download took longer than %1 s")
                     .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.transfer)
                              .count()));
        });
        // Only set up here; readHead starts it once a good head has arrived, and until then head_
        // covers the wait.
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
        // True means the body may be read. A head that was refused also answers true on a second
        // call, which is why readBody tests failure_ before calling this.
        if (headSeen_)
            return true;
        const int status = statusOf(reply_);
        // Status 0 means no HTTP status is known yet. Leaving headSeen_ unset here keeps the head
        // deadline running across redirects.
        if (status == 0 || (status >= 300 && status < 400))
            return false;
        headSeen_ = true;
        if (head_ != nullptr)
            head_->stop();
        if (status != 200)
            return refuseAtHead(FetchFailure::Kind::Http,
                                QStringLiteral("다운로드 실패 (%1)").arg(status));
        bool known = false;
        const qint64 length =
            reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a usable Content-Length declared_ stays empty: the length checks and progress
        // reports are then skipped, while the archiveBytes ceiling still holds in readBody.
        if (known && length >= 0)
            declared_ = length;
        if (declared_ && *declared_ > limits_.archiveBytes)
            return refuseAtHead(FetchFailure::Kind::TooLarge, tooLargeMessage());
        gap_->start();
        return true;
    }

    // Qt takes an abort from inside its own head signal badly; the body is not read.
    bool refuseAtHead(FetchFailure::Kind kind, const QString &message) {
        // The failure is recorded at once although the abort is queued, so any readyRead arriving
        // in between is ignored by readBody.
        failure_ = FetchFailure{kind, message};
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
        return false;
    }

    QString tooLargeMessage() const {
        return QStringLiteral("Archive larger than %1 bytes").arg(limits_.archiveBytes);
    }

    QString lengthMessage(qint64 received) const {
        return QStringLiteral("Received %1 bytes where %2 were declared")
            .arg(received)
            .arg(declared_.value_or(0));
    }

    void readBody() {
        if (failure_ || !readHead())
            return;
        const QByteArray piece = reply_->readAll();
        // An empty read returns before the gap timer is restarted, so only real bytes count as a
        // sign of life.
        if (piece.isEmpty())
            return;
        gap_->start();
        // The new total is tested before anything is written, so the file cannot outgrow the
        // limit. With a limit of 100 bytes, 90 received and a piece of 20, the total of 110 fails
        // and the file stays at 90.
        const qint64 received = received_ + piece.size();
        if (received > limits_.archiveBytes)
            return fail(FetchFailure::Kind::TooLarge, tooLargeMessage());
        if (declared_ && received > *declared_)
            return fail(FetchFailure::Kind::Length, lengthMessage(received));
        // A short write counts as a failure too, for instance when the disk fills up in the middle
        // of a piece.
        if (file_.write(piece) != piece.size()) {
            fail(FetchFailure::Kind::File,
                 QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
            return;
        }
        // Hash and count move on only after the write has succeeded, so both describe exactly the
        // bytes in the file.
        hash_.addData(piece);
        received_ = received;
        // A declared length of 0 is excluded because it would be the divisor. With 200 bytes
        // declared and 50 received the report is 0.25.
        if (declared_.value_or(0) > 0 && guard_.alive() && progress_)
            progress_(std::min(1.0, double(received_) / double(*declared_)));
    }

    void timeOut() { fail(FetchFailure::Kind::TimedOut, QStringLiteral("Download timed out")); }

    void fail(FetchFailure::Kind kind, const QString &message) {
        // The first cause wins. The abort below makes the reply finish with a cancellation error,
        // which must not replace the reason for the abort.
        if (!failure_)
            failure_ = FetchFailure{kind, message};
        if (reply_ != nullptr && reply_->isRunning())
            reply_->abort();
    }

    void finished() {
        if (!failure_ && !contextGone_) {
            const QNetworkReply::NetworkError error = reply_->error();
            const int status = statusOf(reply_);
            // The status is judged before the network error, because Qt also turns answers such as
            // 404 into errors and the status makes the clearer message.
            if (status != 0 && status != 200) {
                fail(FetchFailure::Kind::Http, QStringLiteral("다운로드 실패 (%1)").arg(status));
            } else if (error != QNetworkReply::NoError || status == 0) {
                fail(FetchFailure::Kind::Transport, reply_->errorString());
            } else {
                // Bytes may still be waiting in the reply when it finishes; they are taken in
                // before the total is compared. A body cut off at 900 of 1000 declared bytes is
                // caught just below.
                readBody();
                if (!failure_ && declared_ && received_ != *declared_)
                    fail(FetchFailure::Kind::Length, lengthMessage(received_));
            }
        }
        finish();
    }

    // Both a failed open and a finished reply end here. The file is closed before done_ runs,
    // since done_ may open it for unpacking or truncate it for the next candidate. deleteLater
    // only takes effect back in the event loop, so the members stay valid through the call.
    void finish() {
        if (head_ != nullptr)
            head_->stop();
        if (whole_ != nullptr)
            whole_->stop();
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
        // The hash is compared only when nothing else went wrong, so an incomplete transfer keeps
        // its own failure instead of being called corrupt.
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
    UpdateLimits limits_;
    QPointer<clock::ClockTimer> head_;
    QPointer<clock::ClockTimer> whole_;
    clock::ClockTimer *gap_ = nullptr;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    // Empty when the server stated no length, which differs from 0: with 0 declared, the first
    // byte received is already too many.
    std::optional<qint64> declared_;
    qint64 received_ = 0;
    bool headSeen_ = false;
    bool contextGone_ = false;
    // Doubles as the stop flag: once set, readBody drops further data and finished skips its own
    // verdict.
    std::optional<FetchFailure> failure_;
};

// Shown for any failure while unpacking; the ArchiveFailure detail is not passed on to the caller.
const QString kUnpackFailed = QStringLiteral("압축을 풀지 못했습니다.");

// The whole download of one update. It outlives its caller while the unpacking thread still
// writes into the work folder, so that the folder is always removed after a failure.
class UpdateDownload : public QObject {
public:
    UpdateDownload(const models::AppUpdate &update, QObject *context, UpdateProgress progress,
                   std::function<void(UpdateDownloadResult)> done, const UpdateLimits &limits)
        : update_(update), guard_(context), progress_(std::move(progress)), done_(std::move(done)),
          limits_(limits) {
        if (context != nullptr)
            connect(context, &QObject::destroyed, this, [this] {
                // While unpacking_ is set, end is left to the step that is still running. It then
                // finds the context gone, removes the folder even if unpacking succeeded, and does
                // not call done_.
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
        // The local QTemporaryDir would delete the folder when start returns. From here on work_
        // names it and end is responsible for removing it.
        folder.setAutoRemove(false);
        work_ = folder.path();
        candidates_ = downloadUrls(update_.manifestBase, update_.file);
        if (candidates_.isEmpty())
            return later(QStringLiteral("No place to download the archive from"));
        fetchNext();
    }

private:
    QString archivePath() const { return QDir(work_).filePath(QStringLiteral("update.zip")); }
    // Kept apart from the archive beside it, because unpackUpdateArchive demands a target that is
    // missing or empty.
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
        // Every attempt gets a context of its own, so deleting it stops that one transfer and
        // leaves this object alone.
        fetchContext_ = new QObject(this);
        fetchUpdateArchive(
            candidates_[index_], archivePath(), update_.sha256, fetchContext_,
            [this](std::optional<double> fraction) { report(fraction); },
            [this](std::optional<FetchFailure> failure) {
                if (!failure)
                    return unpack();
                // Any kind of failure moves on to the next candidate, and each attempt truncates
                // the same file. With two candidates, a failure at index_ 0 tries index 1; a
                // second failure makes index_ 2 and ends with that last message.
                if (++index_ < candidates_.size())
                    return fetchNext();
                end(failure->message);
            },
            limits_);
    }

    void unpack() {
        report(std::nullopt);
        // Set before the work starts, so that a context destroyed from now on does not remove the
        // folder under the running thread.
        unpacking_ = true;
        const QString archive = archivePath();
        const qint64 ceiling = limits_.unpackedBytes;
#ifdef Q_OS_WIN
        // Expand-Archive follows whatever names the archive holds; they are checked first, and
        // what it wrote is compared with them before anything is installed.
        auto listing = std::make_shared<UpdateArchiveListing>();
        // The listing is filled on the pool thread and read only after the queued call back here,
        // so the two threads do not touch it at the same time.
        runOffThread(
            [archive, ceiling, listing]() -> std::optional<ArchiveFailure> {
                auto checked = listUpdateArchive(archive, kUpdateProgramPath, ceiling);
                if (auto *refused = std::get_if<ArchiveFailure>(&checked))
                    return std::move(*refused);
                *listing = std::get<UpdateArchiveListing>(std::move(checked));
                return std::nullopt;
            },
            [this, archive, listing] { expandWithPowerShell(archive, listing); });
#else
        runOffThread(
            [archive, ceiling, files = filesPath()] {
                return unpackUpdateArchive(archive, files, kUpdateProgramPath, ceiling);
            },
            [this] { unpacked(); });
#endif
    }

    // Runs work on a pool thread; back here, a failure ends the download, else then runs.
    void runOffThread(std::function<std::optional<ArchiveFailure>()> work,
                      std::function<void()> then) {
        // The pool thread posts its result through this, so the object must outlive work. Work
        // itself gets its paths and limits as copies and does not read members.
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
    void expandWithPowerShell(const QString &archive,
                              const std::shared_ptr<UpdateArchiveListing> &listing) {
        auto *process = new QProcess(this);
        // A PowerShell that hangs is killed, which ends it as a crash below.
        clock::currentClock().singleShot(limits_.expand, process, [process] { process->kill(); });
        connect(process, &QProcess::finished, this,
                [this, process, listing](int code, QProcess::ExitStatus status) {
                    process->deleteLater();
                    // The tree is compared only after a clean exit. compareUnpackedTree returns a
                    // value when something differs, so a value here means failure.
                    if (status != QProcess::NormalExit || code != 0 ||
                        compareUnpackedTree(filesPath(), *listing))
                        return end(kUnpackFailed);
                    unpacked();
                });
        connect(process, &QProcess::errorOccurred, this,
                [this, process](QProcess::ProcessError error) {
                    // A process that did not start emits no finished signal, so the download has
                    // to be ended here. A crash does emit it and is handled above.
                    if (error == QProcess::FailedToStart) {
                        process->deleteLater();
                        end(kUnpackFailed);
                    }
                });
        process->start(systemPowerShell(), expandArchiveArguments(archive, work_));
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
        // Both uses are inside start, so a direct call would run done before downloadUpdate has
        // returned.
        QMetaObject::invokeMethod(
            this, [this, failure] { end(failure); }, Qt::QueuedConnection);
    }

    void end(const QString &failure, const std::optional<QString> &workFolder = std::nullopt) {
        // Several paths can lead here, such as a destroyed context followed by a queued call; only
        // the first one counts.
        if (ended_)
            return;
        ended_ = true;
        unpacking_ = false;
        deleteLater();
        // A finished folder is still a failure when nobody is left to take it over, and it is then
        // removed like any other.
        const bool succeeded = workFolder.has_value() && alive();
        // The check for an empty path matters: QDir of an empty string is the current directory,
        // which would be deleted instead.
        if (!succeeded && !work_.isEmpty())
            QDir(work_).removeRecursively();
        if (!alive())
            return;
        // On success the folder, with the archive still beside the unpacked files, passes to the
        // receiver of done_, who has to remove it.
        done_(succeeded ? UpdateDownloadResult{workFolder, {}}
                        : UpdateDownloadResult{std::nullopt, failure});
    }

    models::AppUpdate update_;
    net::ContextGuard guard_;
    UpdateProgress progress_;
    std::function<void(UpdateDownloadResult)> done_;
    UpdateLimits limits_;
    QString work_;
    QList<QUrl> candidates_;
    qsizetype index_ = 0;
    // Becomes null when the context object is deleted, so neither fetchNext nor the destructor
    // handler can touch a stale pointer.
    QPointer<QObject> fetchContext_;
    bool unpacking_ = false;
    bool contextGone_ = false;
    bool ended_ = false;
};

} // namespace

void fetchUpdateArchive(const QUrl &url, const QString &targetPath, const QString &expectedSha256,
                        QObject *context, const UpdateProgress &progress,
                        std::function<void(std::optional<FetchFailure>)> done,
                        const UpdateLimits &limits) {
    // Not leaked: the fetch deletes itself in finish, or when its context goes before a request
    // was made.
    auto *fetch =
        new ArchiveFetch(targetPath, expectedSha256, context, progress, std::move(done), limits);
    fetch->start(url);
}

void downloadUpdate(const models::AppUpdate &update, QObject *context,
                    const UpdateProgress &progress, std::function<void(UpdateDownloadResult)> done,
                    const QString &tempFolder, const UpdateLimits &limits) {
    auto *download = new UpdateDownload(update, context, progress, std::move(done), limits);
    download->start(tempFolder);
}

} // namespace velka::services
