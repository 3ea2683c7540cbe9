#include "around_deadline.h"
#include "client_sim_fixture.h"
#include "services/update_download.h"
#include "zip_builder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using velka::models::AppUpdate;
using velka::services::downloadUpdate;
using velka::services::FetchFailure;
using velka::services::fetchUpdateArchive;
using velka::services::UpdateDownloadResult;
using velka::test::awaitAroundDeadline;
using velka::test::Reports;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(FetchFailure::Kind)

namespace {

constexpr char kOffered[] = "1.0.99+131";

// The work folders left in a temporary folder.
QStringList workFolders(const QString &temp) {
    return QDir(temp).entryList({QStringLiteral("velka_update_*")}, QDir::Dirs | QDir::Hidden);
}

} // namespace

class UpdateDownloadTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<QTemporaryDir> temp_;

    bool startSim(velka::sim::SimOptions options = {}) {
        fixture_.stop();
        options.offerVersion = QString::fromLatin1(kOffered);
        if (!fixture_.start(options))
            return false;
        fixture_.loadSettings(fixture_.updateSettings());
        return true;
    }

    QString primary() const { return fixture_.sim->updateLocations().first(); }

    AppUpdate offer() const { return fixture_.offeredUpdate(); }

    QUrl archiveUrl() const { return QUrl(primary() + fixture_.sim->updateArchiveName()); }

    std::optional<UpdateDownloadResult> download(const AppUpdate &update) {
        return velka::test::awaitOnce<UpdateDownloadResult>(
            [&](auto done) { downloadUpdate(update, nullptr, {}, done, temp_->path()); }, 20s);
    }

private slots:
    void initTestCase() { QVERIFY(startSim()); }
    void init() {
        fixture_.sim->resetFaults();
        fixture_.sim->clearRequests();
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
    }
    void cleanupTestCase() { fixture_.stop(); }

    // One candidate against each way the archive's answer can go wrong.
    void fetchFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<FetchFailure::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("progressMeasured");

        using Kind = FetchFailure::Kind;
        QTest::newRow("whole") << "" << false << true << Kind::Transport << "" << true;
        QTest::newRow("digest written in capitals")
            << "" << true << true << Kind::Transport << "" << true;
        QTest::newRow("no length: nothing to measure")
            << "no-length" << false << true << Kind::Transport << "" << false;
        QTest::newRow("not found")
            << "status:404" << false << false << Kind::Http << "다운로드 실패 (404)" << false;
        QTest::newRow("server error")
            << "status:503" << false << false << Kind::Http << "다운로드 실패 (503)" << false;
        QTest::newRow("spoilt bytes") << "malformed" << false << false << Kind::Corrupt
                                      << "받은 파일이 손상되었습니다." << true;
        QTest::newRow("cut short") << "truncate" << false << false << Kind::Transport << "" << true;
        QTest::newRow("dropped") << "drop" << false << false << Kind::Transport << "" << false;
    }
    void fetchFaults() {
        QFETCH(QString, fault);
        QFETCH(bool, upperCaseDigest);
        QFETCH(bool, succeeds);
        QFETCH(FetchFailure::Kind, kind);
        QFETCH(QString, message);
        QFETCH(bool, progressMeasured);
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), fault));

        QString digest = offer().sha256;
        if (upperCaseDigest)
            digest = digest.toUpper();
        const QString target = temp_->filePath(QStringLiteral("update.zip"));
        QList<double> fractions;
        const auto result = velka::test::awaitOnce<std::optional<FetchFailure>>([&](auto done) {
            fetchUpdateArchive(
                archiveUrl(), target, digest, nullptr,
                [&](std::optional<double> fraction) {
                    QVERIFY(fraction.has_value());
                    fractions << *fraction;
                },
                done);
        });
        QVERIFY(result.has_value());
        QCOMPARE(!result->has_value(), succeeds);
        if (succeeds) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fixture_.sim->updateArchive());
        } else {
            QCOMPARE((*result)->kind, kind);
            if (!message.isEmpty())
                QCOMPARE((*result)->message, message);
        }
        QCOMPARE(!fractions.isEmpty(), progressMeasured);
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        if (succeeds && progressMeasured)
            QCOMPARE(fractions.last(), 1.0);
    }

    // The head must come within 15 s and the body may pause for 30 s at most, on the clock.
    void fetchDeadlines_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::chrono::seconds>("limit");
        QTest::newRow("no head") << "delay:600000" << std::chrono::seconds(15);
        QTest::newRow("body stalls") << "stall:600000" << std::chrono::seconds(30);
    }
    void fetchDeadlines() {
        QFETCH(QString, fault);
        QFETCH(std::chrono::seconds, limit);
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), fault));
        int pieces = 0;
        const bool stalls = fault.startsWith(u"stall");
        const auto result = awaitAroundDeadline<std::optional<FetchFailure>>(
            stalls ? Timing::Drips : Timing::NeverAnswers, limit,
            [&](auto done) {
                fetchUpdateArchive(
                    archiveUrl(), temp_->filePath(QStringLiteral("update.zip")), offer().sha256,
                    nullptr, [&](std::optional<double>) { ++pieces; }, done);
            },
            stalls ? std::function<bool()>([&] { return pieces > 0; }) : std::function<bool()>());
        QVERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE((*result)->kind, FetchFailure::Kind::TimedOut);
    }

    // The archive at the manifest's location is gone; the second location serves it.
    void secondCandidateAfterAFailure() {
        QVERIFY(fixture_.fault(QStringLiteral("update-primary-archive"), "status:404"));
        std::optional<double> lastReport = 0.5;
        const auto result = velka::test::awaitOnce<UpdateDownloadResult>(
            [&](auto done) {
                downloadUpdate(
                    offer(), nullptr,
                    [&](std::optional<double> fraction) { lastReport = fraction; }, done,
                    temp_->path());
            },
            20s);
        QVERIFY(result.has_value());
        QVERIFY2(result->workFolder.has_value(), qPrintable(result->failure));
        const QDir work(*result->workFolder);
        QVERIFY(work.dirName().startsWith(u"velka_update_"));
        QCOMPARE(QFileInfo(work.absolutePath()).absolutePath(),
                 QFileInfo(temp_->path()).absoluteFilePath());
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("files/Velka/velka"))).isExecutable());
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("update.zip"))));
        QCOMPARE(lastReport, std::nullopt); // unpacking cannot be measured

        QStringList asked;
        for (const auto &request : fixture_.sim->requests())
            asked << request.endpoint + u' ' + QString::number(request.status);
        QCOMPARE(asked,
                 QStringList({"update-primary-archive 404", "update-secondary-archive 200"}));
    }

    // Whatever fails, no work folder is left behind.
    void failuresLeaveNoWorkFolder_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("archive"); // served instead of the simulator's own
        QTest::addColumn<QString>("failure");

        QTest::newRow("every candidate spoilt")
            << "malformed" << QStringList() << "받은 파일이 손상되었습니다.";
        QTest::newRow("every candidate missing")
            << "status:404" << QStringList() << "다운로드 실패 (404)";
        QTest::newRow("no program in the top folder")
            << "" << QStringList{"d:Velka/", "f:Velka/readme.txt"} << "압축을 풀지 못했습니다.";
        QTest::newRow("another top folder")
            << "" << QStringList{"d:Other/", "f:Other/velka"} << "압축을 풀지 못했습니다.";
        QTest::newRow("entry climbing out")
            << "" << QStringList{"f:Velka/velka", "f:../../escaped"} << "압축을 풀지 못했습니다.";
        QTest::newRow("link leading out")
            << "" << QStringList{"f:Velka/velka", "l:Velka/data>/etc"} << "압축을 풀지 못했습니다.";
        QTest::newRow("absolute entry")
            << "" << QStringList{"f:Velka/velka", "f:/tmp/velka-escaped"}
            << "압축을 풀지 못했습니다.";
    }
    void failuresLeaveNoWorkFolder() {
        QFETCH(QString, fault);
        QFETCH(QStringList, archive);
        QFETCH(QString, failure);
        QTemporaryDir served;
        if (!archive.isEmpty()) {
            velka::sim::SimOptions options;
            options.updateArchiveFile = served.filePath(QStringLiteral("hostile.zip"));
            QFile file(options.updateArchiveFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(buildZip(archive));
            file.close();
            QVERIFY(startSim(options));
        }
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), fault));

        const auto result = download(offer());
        if (!archive.isEmpty())
            QVERIFY(startSim());
        QVERIFY(result.has_value());
        QVERIFY(!result->workFolder.has_value());
        QCOMPARE(result->failure, failure);
        QCOMPARE(workFolders(temp_->path()), QStringList());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/velka-escaped")));
    }

    // Leaving mid-way: no report, and the work folder goes all the same.
    void callerGoneMidWay() {
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), "stall:600000"));
        auto context = std::make_unique<QObject>();
        int pieces = 0;
        Reports<UpdateDownloadResult> reports;
        downloadUpdate(
            offer(), context.get(), [&](std::optional<double>) { ++pieces; }, reports.callback(),
            temp_->path());
        QTRY_VERIFY_WITH_TIMEOUT(pieces > 0, 10000);
        QCOMPARE(workFolders(temp_->path()).size(), 1);
        context.reset();
        QTRY_COMPARE_WITH_TIMEOUT(workFolders(temp_->path()), QStringList(), 5000);
        QTest::qWait(20);
        QCOMPARE(reports.count(), 0);
    }
};

QTEST_MAIN(UpdateDownloadTest)
#include "test_update_download.moc"
