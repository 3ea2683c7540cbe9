/*
 * Checks the download half of a self-update over HTTP: which failure is reported, what progress is
 * told and what is left on disk. One simulator, started before the first test, serves the archive,
 * and the tests set faults on it. fetchFaults(), fetchDeadlines() and fetchDeclaredLength() fetch
 * a single URL into a file, the last from a scripted server whose headers it writes itself; the
 * other tests run downloadUpdate(), which tries the candidates in turn and unpacks the archive
 * into a work folder. Faults, the request log and the temporary folder are renewed before each
 * row.
 */
#include "around_deadline.h"
#include "client_sim_fixture.h"
#include "scripted_http_server.h"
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
using velka::services::UpdateLimits;
using velka::test::awaitAroundDeadline;
using velka::test::Reports;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(FetchFailure::Kind)
Q_DECLARE_METATYPE(UpdateLimits)

namespace {

constexpr char kOffered[] = "1.0.99+131";

// The work folders left in a temporary folder.
QStringList workFolders(const QString &temp) {
    // The prefix is what gives the checks for leftover folders their meaning: were it to change in
    // the service, this would return an empty list at all times. secondCandidateAfterAFailure()
    // checks the prefix and callerGoneMidWay() expects one match, so those two would then fail.
    return QDir(temp).entryList({QStringLiteral("velka_update_*")}, QDir::Dirs | QDir::Hidden);
}

UpdateLimits archiveCeiling(qint64 bytes) {
    UpdateLimits limits;
    limits.archiveBytes = bytes;
    return limits;
}

// body in the chunked transfer coding, in pieces of at most size bytes.
QList<QByteArray> chunked(const QByteArray &body, qsizetype size) {
    // 2500 bytes with a size of 1000 give three pieces headed 3e8, 3e8 and 1f4, the lengths in
    // hexadecimal, then the closing zero chunk. An empty body gives the closing chunk alone. size
    // must be above zero, or the loop would not advance.
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < body.size(); at += size) {
        const QByteArray piece = body.mid(at, size);
        chunks << QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunks << "0\r\n\r\n";
    return chunks;
}

} // namespace

class UpdateDownloadTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    // Replaced before each row; dropping the old object deletes its folder with whatever a failed
    // row left there.
    std::unique_ptr<QTemporaryDir> temp_;

    // Also serves as a restart: a running simulator is stopped first, and the settings are loaded
    // again after the new start. The offered version in the options passed is overwritten.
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

    std::optional<UpdateDownloadResult> download(const AppUpdate &update,
                                                 const UpdateLimits &limits = {}) {
        return velka::test::awaitOnce<UpdateDownloadResult>(
            [&](auto done) { downloadUpdate(update, nullptr, {}, done, temp_->path(), limits); },
            20s);
    }

    // Fetches url as the offered archive, noting each progress report.
    std::optional<std::optional<FetchFailure>> fetch(const QUrl &url, const QString &digest,
                                                     QList<double> *fractions,
                                                     const UpdateLimits &limits = {}) {
        // Two optionals are nested here: the outer one says whether done was called at all, the
        // inner one holds the failure and is empty on success.
        return velka::test::awaitOnce<std::optional<FetchFailure>>([&](auto done) {
            fetchUpdateArchive(
                url, temp_->filePath(QStringLiteral("update.zip")), digest, nullptr,
                [fractions](std::optional<double> fraction) {
                    // Fails the test on an empty report, so a fetch with no length to measure by
                    // has to stay silent. In a lambda the macro leaves only the lambda; the fetch
                    // itself runs on.
                    QVERIFY(fraction.has_value());
                    *fractions << *fraction;
                },
                done, limits);
        });
    }

private slots:
    // Runs ahead of the _data functions too, and fetchFaults_data() relies on that when it reads
    // the archive's size from the simulator.
    void initTestCase() { QVERIFY(startSim()); }
    void init() {
        // Called before each row, not just each test: a fault set by one row must not reach the
        // next, and the request list compared in secondCandidateAfterAFailure() must hold that
        // test's requests alone.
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
        // Compared for failing rows only; the succeeding ones carry Transport as a filler.
        QTest::addColumn<FetchFailure::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("progressMeasured");
        QTest::addColumn<UpdateLimits>("limits");

        using Kind = FetchFailure::Kind;
        const UpdateLimits usual;
        const qint64 size = fixture_.sim->updateArchive().size();
        QTest::newRow("whole") << "" << false << true << Kind::Transport << "" << true << usual;
        QTest::newRow("digest written in capitals")
            << "" << true << true << Kind::Transport << "" << true << usual;
        QTest::newRow("no length: nothing to measure")
            << "no-length" << false << true << Kind::Transport << "" << false << usual;
        QTest::newRow("not found") << "status:404" << false << false << Kind::Http
                                   << "다운로드 실패 (404)" << false << usual;
        QTest::newRow("server error") << "status:503" << false << false << Kind::Http
                                      << "다운로드 실패 (503)" << false << usual;
        // The digest covers the whole file, so it can be judged only after the bytes are in:
        // progress is reported here although the fetch fails.
        QTest::newRow("spoilt bytes") << "malformed" << false << false << Kind::Corrupt
                                      << "받은 파일이 손상되었습니다." << true << usual;
        QTest::newRow("cut short")
            << "truncate" << false << false << Kind::Transport << "" << true << usual;
        QTest::newRow("dropped") << "drop" << false << false << Kind::Transport << "" << false
                                 << usual;
        // The archive ceiling, against what the head declares and against what arrives.
        QTest::newRow("as large as the ceiling")
            << "" << false << true << Kind::Transport << "" << true << archiveCeiling(size);
        // One byte under the archive's size. With the row above it fixes the ceiling as inclusive,
        // and no progress is expected because the declared length alone is enough to refuse.
        QTest::newRow("declared larger than the ceiling")
            << "" << false << false << Kind::TooLarge
            << QStringLiteral("Archive larger than %1 bytes").arg(size - 1) << false
            << archiveCeiling(size - 1);
        QTest::newRow("sent larger than the ceiling, no length")
            << "no-length" << false << false << Kind::TooLarge
            << QStringLiteral("Archive larger than %1 bytes").arg(size - 1) << false
            << archiveCeiling(size - 1);
    }
    void fetchFaults() {
        QFETCH(QString, fault);
        QFETCH(bool, upperCaseDigest);
        QFETCH(bool, succeeds);
        QFETCH(FetchFailure::Kind, kind);
        QFETCH(QString, message);
        QFETCH(bool, progressMeasured);
        QFETCH(UpdateLimits, limits);
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), fault));

        QString digest = offer().sha256;
        if (upperCaseDigest)
            digest = digest.toUpper();
        const QString target = temp_->filePath(QStringLiteral("update.zip"));
        QList<double> fractions;
        const auto result = fetch(archiveUrl(), digest, &fractions, limits);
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

    // The head must come within 15 s, the body may pause for 30 s at most, and the whole
    // transfer has its own limit however the body drips, all on the clock. The last row
    // sets that limit under the gap to show it apart.
    void fetchDeadlines_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::chrono::seconds>("limit");
        QTest::addColumn<UpdateLimits>("limits");
        UpdateLimits quick;
        // Between the 15 s for the head and the 30 s for a pause, so a timeout at about 20 s can
        // come from neither.
        quick.transfer = 20s;
        QTest::newRow("no head") << "delay:600000" << std::chrono::seconds(15) << UpdateLimits();
        QTest::newRow("body stalls")
            << "stall:600000" << std::chrono::seconds(30) << UpdateLimits();
        QTest::newRow("whole transfer too long")
            << "stall:600000" << std::chrono::seconds(20) << quick;
    }
    void fetchDeadlines() {
        QFETCH(QString, fault);
        QFETCH(std::chrono::seconds, limit);
        QFETCH(UpdateLimits, limits);
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), fault));
        int pieces = 0;
        // A stall lets the body begin, a delay holds back the head, and the two are awaited
        // differently: for a stall at least one progress report must have come, while with no head
        // there is no such condition to meet.
        const bool stalls = fault.startsWith(u"stall");
        const auto result = awaitAroundDeadline<std::optional<FetchFailure>>(
            stalls ? Timing::Drips : Timing::NeverAnswers, limit,
            [&](auto done) {
                fetchUpdateArchive(
                    archiveUrl(), temp_->filePath(QStringLiteral("update.zip")), offer().sha256,
                    nullptr, [&](std::optional<double>) { ++pieces; }, done, limits);
            },
            stalls ? std::function<bool()>([&] { return pieces > 0; }) : std::function<bool()>());
        QVERIFY(result.has_value());
        QVERIFY(result->has_value());
        // All three limits report the same kind, so it is the moment of the timeout that tells
        // them apart.
        QCOMPARE((*result)->kind, FetchFailure::Kind::TimedOut);
    }

    // A declared length must be met exactly. Qt stops a plain body at its length, but a
    // chunked one runs on past it (or stops short) as the server likes. A body compressed in
    // transit declares the compressed length, which Qt does not hold against what it unpacks.
    void fetchDeclaredLength_data() {
        QTest::addColumn<QString>("coding"); // "", "chunked" or "deflate"
        QTest::addColumn<bool>("declares");
        // For a body of 5000 bytes, -100 declares 4900 and the body runs 100 bytes over, while 100
        // declares 5100 and it ends early.
        QTest::addColumn<qint64>("declaredOffset"); // from the length really sent
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("as declared") << "" << true << qint64(0) << true;
        QTest::newRow("chunked without a length") << "chunked" << false << qint64(0) << true;
        QTest::newRow("chunked, as declared") << "chunked" << true << qint64(0) << true;
        QTest::newRow("chunked, more than declared") << "chunked" << true << qint64(-100) << false;
        QTest::newRow("chunked, fewer than declared") << "chunked" << true << qint64(100) << false;
        QTest::newRow("compressed in transit") << "deflate" << true << qint64(0) << true;
    }
    void fetchDeclaredLength() {
        QFETCH(QString, coding);
        QFETCH(bool, declares);
        QFETCH(qint64, declaredOffset);
        QFETCH(bool, succeeds);
        const QByteArray archive = fixture_.sim->updateArchive();
        // qCompress() puts four bytes with the unpacked length ahead of the zlib stream; the
        // deflate coding of HTTP is the bare stream, so they are cut off.
        const QByteArray body = coding == u"deflate" ? qCompress(archive).mid(4) : archive;
        ScriptedHttpServer server;
        server.answer.headers = {{"Content-Type", "application/zip"}};
        server.answer.sendContentLength = false;
        if (declares)
            server.answer.headers << qMakePair(QByteArray("Content-Length"),
                                               QByteArray::number(body.size() + declaredOffset));
        if (coding == u"deflate")
            server.answer.headers << qMakePair(QByteArray("Content-Encoding"),
                                               QByteArray("deflate"));
        if (coding == u"chunked") {
            server.answer.headers << qMakePair(QByteArray("Transfer-Encoding"),
                                               QByteArray("chunked"));
            server.answer.chunks = chunked(body, 1000);
        } else {
            server.answer.chunks = {body};
        }

        QList<double> fractions;
        const auto result =
            fetch(QUrl(server.baseUrl() + "/VelkaPC.zip"), offer().sha256, &fractions);
        QVERIFY(result.has_value());
        QVERIFY2(!result->has_value() == succeeds,
                 result->has_value() ? qPrintable((*result)->message) : "fetched");
        // The whole archive is sent in each row and its digest is right, so nothing but the length
        // check can turn these down.
        if (!succeeds)
            QCOMPARE((*result)->kind, FetchFailure::Kind::Length);
    }

    // The archive at the manifest's location is gone; the second location serves it.
    void secondCandidateAfterAFailure() {
        // Hits the first location alone, whereas update-archive in the other tests spoils each
        // candidate.
        QVERIFY(fixture_.fault(QStringLiteral("update-primary-archive"), "status:404"));
        // A value the download has to replace: the final comparison with nullopt then shows that
        // an empty report really came.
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
        QTest::addColumn<UpdateLimits>("limits");

        QTest::newRow("every candidate spoilt")
            << "malformed" << QStringList() << "받은 파일이 손상되었습니다." << UpdateLimits();
        QTest::newRow("every candidate missing")
            << "status:404" << QStringList() << "다운로드 실패 (404)" << UpdateLimits();
        // In these listings d: is a folder, f: a file and l: a link with its target after the
        // arrow.
        QTest::newRow("no program in the top folder")
            << "" << QStringList{"d:Velka/", "f:Velka/readme.txt"} << "압축을 풀지 못했습니다."
            << UpdateLimits();
        QTest::newRow("another top folder") << "" << QStringList{"d:Other/", "f:Other/velka"}
                                            << "압축을 풀지 못했습니다." << UpdateLimits();
        // Velka/velka is present here and in the other rows with a stray entry or link, so a
        // missing program cannot be the reason for the refusal. Seen from files/ in the work
        // folder, ../../escaped would land in the temporary folder, beside the work folder.
        QTest::newRow("entry climbing out") << "" << QStringList{"f:Velka/velka", "f:../../escaped"}
                                            << "압축을 풀지 못했습니다." << UpdateLimits();
        QTest::newRow("link leading out") << "" << QStringList{"f:Velka/velka", "l:Velka/data>/etc"}
                                          << "압축을 풀지 못했습니다." << UpdateLimits();
        QTest::newRow("absolute entry")
            << "" << QStringList{"f:Velka/velka", "f:/tmp/velka-escaped"}
            << "압축을 풀지 못했습니다." << UpdateLimits();
        // From Velka/ the link leads to the notes beside it, which is still inside the unpacking
        // folder. Staying in there is therefore not enough; a link has to stay within Velka/.
        QTest::newRow("link leaving the top folder")
            << "" << QStringList{"f:Velka/velka", "f:notes", "l:Velka/notes>../notes"}
            << "압축을 풀지 못했습니다." << UpdateLimits();
        QTest::newRow("every candidate past the archive ceiling")
            << "" << QStringList() << "Archive larger than 100 bytes" << archiveCeiling(100);
        // Each file of a listing holds its own name: 32 bytes here.
        UpdateLimits unpacked;
        // Velka/velka is 11 bytes and Velka/data/readme.txt 21. Either fits under 31, so it is
        // their sum that goes over, by one byte.
        unpacked.unpackedBytes = 31;
        QTest::newRow("unpacks past the ceiling")
            << "" << QStringList{"f:Velka/velka", "f:Velka/data/readme.txt"}
            << "압축을 풀지 못했습니다." << unpacked;
    }
    void failuresLeaveNoWorkFolder() {
        QFETCH(QString, fault);
        QFETCH(QStringList, archive);
        QFETCH(QString, failure);
        QFETCH(UpdateLimits, limits);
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

        const auto result = download(offer(), limits);
        // The usual simulator is back before the checks below, since a failing QVERIFY or QCOMPARE
        // returns at once and would leave the altered archive to the rows after it.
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
        // The stall keeps the transfer open after its first bytes, which gives the test time to
        // remove the caller.
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), "stall:600000"));
        auto context = std::make_unique<QObject>();
        int pieces = 0;
        Reports<UpdateDownloadResult> reports;
        downloadUpdate(
            offer(), context.get(), [&](std::optional<double>) { ++pieces; }, reports.callback(),
            temp_->path());
        QTRY_VERIFY_WITH_TIMEOUT(pieces > 0, 10000);
        // Shows that there is a folder to remove; without it the later check for none would prove
        // nothing.
        QCOMPARE(workFolders(temp_->path()).size(), 1);
        context.reset();
        QTRY_COMPARE_WITH_TIMEOUT(workFolders(temp_->path()), QStringList(), 5000);
        // Runs the event loop a little longer, so a report already queued would arrive and be
        // counted.
        QTest::qWait(20);
        QCOMPARE(reports.count(), 0);
    }
};

QTEST_MAIN(UpdateDownloadTest)
#include "test_update_download.moc"
