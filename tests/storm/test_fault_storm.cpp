// The built program through a storm of service faults: one velka-sim on the demo port and three
// signed-in clients (the realtime board, the periodic board, the night futures page), while
// the simulator's faults are set one after another through its control endpoint. Each client
// reports what it shows through --probe; every line is held to the designed states, and each
// fault must show as designed, then clear by itself once the faults go.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

#include <memory>
#include <vector>

namespace {

const QString kSimBase = QStringLiteral("http://127.0.0.1:47600/__sim");
// Noon on a Wednesday in Korea: the market is open and the last night session is complete.
constexpr char kFixedNow[] = "@2026-12-16 03:00:00";
// A blocked event loop, not a slow frame: the suite also runs under AddressSanitizer on a
// loaded two-core machine.
constexpr qint64 kHangMs = 2000;
// The probe writes every 200 ms; a client that stops writing this long has hung.
constexpr qint64 kSilentProbeMs = 8000;
// The longest designed wait before a board comes back: the 30 s back-off, the 15 s handshake
// limit and a 5 s margin.
constexpr qint64 kReconnectBoundMs = 50000;
constexpr qint64 kStartMs = 90000;
// The feed and the periodic board may still take one good answer that was under way.
constexpr qint64 kFrozenGraceMs = 2500;

const QString kConnecting = QStringLiteral("연결 중…");
const QString kDelayed = QStringLiteral("지연");
const QString kLive = QStringLiteral("실시간");
const QString kStale = QStringLiteral("갱신 실패 — 이전 데이터");
const QString kNightFailed = QStringLiteral("야간선물 이력 조회에 실패했습니다.");
// The first minutes of a night session, before its first trade.
const QString kNightNoPoints = QStringLiteral("이번 야간 거래의 저장된 가격 이력이 아직 없습니다.");
const QString kExpiredNotice = QStringLiteral(
    "로그인이 해제되었습니다.\n다른 PC에서 로그인했거나 로그인 기간이 지났을 수 있습니다. 다시 "
    "로그인해 주세요.");

// The lines the client prints on purpose; anything else (a Qt warning, a sanitizer's report,
// an unhandled error) fails the run.
const QList<QRegularExpression> &allowedConsole() {
    static const QList<QRegularExpression> lines = {
        QRegularExpression(QStringLiteral("^🌐 \\[API Config\\] ")),
        QRegularExpression(QStringLiteral("^(🔍|✅|❌) \\[토큰 검증\\] ")),
        QRegularExpression(QStringLiteral("^🔄 \\[Update\\] ")),
        QRegularExpression(QStringLiteral("^⚠️ \\[세션 저장\\] ")),
        // An alert where neither a notification service nor a tray is there to show it.
        QRegularExpression(QStringLiteral("^⚠️ \\[알림\\] ")),
        QRegularExpression(QStringLiteral("^velka: ")),
        // The offscreen platform has no window manager to size, raise or activate windows.
        QRegularExpression(
            QStringLiteral("^This plugin does not support (propagateSizeHints|raise)\\(\\)$")),
    };
    return lines;
}

// One running client and what its probe has said.
struct Client {
    QString name;
    std::unique_ptr<QProcess> process;
    QString dir;
    qint64 probeRead = 0;
    QByteArray probePartial;
    QByteArray console;
    QElapsedTimer sinceLine;
    QJsonObject last;
    // In the current step.
    QSet<QString> seen;
    // When each was first seen, in ms since the step began.
    QHash<QString, qint64> seenAt;
    qint64 worstGapMs = 0;
    bool signedOutInStep = false;
    // The realtime board once live; the boards last shown; the live board a frozen feed keeps.
    bool wasLive = false;
    // A page newly shown may load before it shows anything; an old one never goes back to it.
    QString kind;
    bool firstLoad = true;
    QString realtimeDigest;
    QString periodicDigest;
    QString frozenRealtime;
};

} // namespace

class FaultStormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QProcess> sim_;
    QByteArray simLog_;
    std::vector<std::unique_ptr<Client>> clients_;
    QNetworkAccessManager control_;
    QString failure_;

    // Development runs shorten every hold; the committed default is the whole storm.
    static int stepMs(int full) {
        bool ok = false;
        const int scaled = qEnvironmentVariableIntValue("VELKA_STORM_STEP_MS", &ok);
        return ok && scaled > 0 ? qMin(full, scaled) : full;
    }

    QProcessEnvironment environment(const QString &home) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // libfaketime comes before the sanitizer's runtime in the preload list.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!home.isEmpty()) {
            env.insert(QStringLiteral("HOME"), home + QStringLiteral("/h"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/h/.config"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/r"));
        }
        return env;
    }

    // Both sides run at the same fixed moment, whatever today is (not in a sanitized build:
    // there libfaketime deadlocks in the sanitizer's allocator at start, and every check here
    // holds at any moment anyway).
    static std::unique_ptr<QProcess> startAtFixedTime(const QString &program,
                                                      const QStringList &arguments,
                                                      QProcessEnvironment env) {
        if (!QString::fromUtf8(VELKA_FAKETIME_LIB).isEmpty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELKA_FAKETIME_LIB));
            env.insert(QStringLiteral("FAKETIME"), QString::fromLatin1(kFixedNow));
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(program, arguments);
        return process;
    }

    bool control(const QByteArray &verb, const QString &path, const QByteArray &body = {}) {
        QNetworkRequest request(QUrl(kSimBase + path));
        request.setTransferTimeout(10000);
        QNetworkReply *reply = control_.sendCustomRequest(request, verb, body);
        const bool ok = QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000) &&
                        reply->error() == QNetworkReply::NoError;
        if (!ok)
            failure_ += QStringLiteral("control %1 %2 failed: %3\n")
                            .arg(QString::fromLatin1(verb), path, reply->errorString());
        reply->deleteLater();
        return ok;
    }

    Client &client(const QString &name) {
        for (auto &each : clients_)
            if (each->name == name)
                return *each;
        qFatal("no client %s", qPrintable(name));
    }

    // The new probe lines of one client.
    QList<QJsonObject> readProbe(Client &client) {
        QList<QJsonObject> lines;
        QFile file(client.dir + QStringLiteral("/probe.jsonl"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(client.probeRead))
            return lines;
        const QByteArray fresh = file.readAll();
        client.probeRead += fresh.size();
        client.probePartial += fresh;
        qsizetype end = 0;
        while ((end = client.probePartial.indexOf('\n')) >= 0) {
            const QByteArray text = client.probePartial.left(end);
            client.probePartial.remove(0, end + 1);
            const QJsonObject line = QJsonDocument::fromJson(text).object();
            if (line.isEmpty())
                failure_ += client.name + QStringLiteral(": unreadable probe line ") +
                            QString::fromUtf8(text) + u'\n';
            else
                lines.append(line);
        }
        return lines;
    }

    void fail(const Client &client, const QString &what, const QJsonObject &line) {
        if (failure_.size() < 4000)
            failure_ +=
                QStringLiteral("%1: %2 in %3\n")
                    .arg(client.name, what,
                         QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    }

    // What a client has shown in this step, and since when.
    static void note(Client &client, qint64 sinceStepMs, const QString &what) {
        client.seen.insert(what);
        if (!client.seenAt.contains(what))
            client.seenAt.insert(what, sinceStepMs);
    }

    // Holds one probe line to the designed states and notes what it shows.
    void take(Client &client, const QJsonObject &line, bool feedFrozen, qint64 sinceStepMs) {
        check(client, line, feedFrozen, sinceStepMs);
        client.last = line;
    }

    void check(Client &client, const QJsonObject &line, bool feedFrozen, qint64 sinceStepMs) {
        client.sinceLine.restart();
        const qint64 gap = line.value(QStringLiteral("gapMs")).toInteger();
        client.worstGapMs = qMax(client.worstGapMs, gap);
        if (gap > kHangMs)
            fail(client, QStringLiteral("event loop blocked for %1 ms").arg(gap), line);
        if (!line.value(QStringLiteral("windows")).toArray().isEmpty())
            fail(client, QStringLiteral("a window of its own"), line);

        const QString kind = line.value(QStringLiteral("kind")).toString();
        note(client, sinceStepMs, kind);
        if (kind != client.kind)
            client.firstLoad = true;
        client.kind = kind;
        if (kind == u"signin" || kind == u"checking") {
            // Only after a session ended, and then with the notice that says so.
            client.signedOutInStep = true;
            client.wasLive = false;
            client.realtimeDigest.clear();
            client.periodicDigest.clear();
            if (line.value(QStringLiteral("notice")).toString() == kExpiredNotice)
                note(client, sinceStepMs, QStringLiteral("notice"));
            if (!client.seen.contains(QStringLiteral("expiring")))
                fail(client, QStringLiteral("signed out with no expiry"), line);
            return;
        }
        if (kind == u"offline" || kind == u"none") {
            fail(client, QStringLiteral("an undesigned screen"), line);
            return;
        }
        if (client.signedOutInStep)
            note(client, sinceStepMs, QStringLiteral("back"));

        const bool grace = sinceStepMs < kFrozenGraceMs;
        if (const QJsonObject realtime = line.value(QStringLiteral("realtime")).toObject();
            !realtime.isEmpty()) {
            const QString status = realtime.value(QStringLiteral("status")).toString();
            if (status != kConnecting && status != kDelayed && status != kLive)
                fail(client, QStringLiteral("realtime status %1").arg(status), line);
            note(client, sinceStepMs, status);
            const qint64 age = realtime.value(QStringLiteral("lastMessageAgeMs")).toInteger(-1);
            if (status == kLive && age >= 0 && age < 1500)
                note(client, sinceStepMs, QStringLiteral("fresh"));
            if (kind == u"realtime-live") {
                client.wasLive = true;
                if (realtime.value(QStringLiteral("themes")).toInt() < 1 ||
                    realtime.value(QStringLiteral("cards")).toInt() < 1)
                    fail(client, QStringLiteral("the live board lost its cards"), line);
            } else if (client.wasLive) {
                fail(client, QStringLiteral("the live board went away"), line);
            }
            // Another board only from a frame that has just come.
            const QString digest = realtime.value(QStringLiteral("digest")).toString();
            const qint64 sincePrevious = line.value(QStringLiteral("t")).toInteger() -
                                         client.last.value(QStringLiteral("t")).toInteger();
            // The line's time and the frame's age are read a few milliseconds apart.
            constexpr qint64 kReadingSlackMs = 50;
            if (!client.realtimeDigest.isEmpty() && digest != client.realtimeDigest &&
                (age < 0 || age > sincePrevious + kReadingSlackMs))
                fail(client, QStringLiteral("a new board with no frame"), line);
            client.realtimeDigest = digest;
            if (feedFrozen && kind == u"realtime-live") {
                if (grace)
                    client.frozenRealtime = digest;
                else if (digest != client.frozenRealtime)
                    fail(client, QStringLiteral("a new board with no good frame"), line);
            }
        }
        if (const QJsonObject periodic = line.value(QStringLiteral("periodic")).toObject();
            !periodic.isEmpty() && kind == u"periodic") {
            const QString status = periodic.value(QStringLiteral("statusText")).toString();
            const QString body = periodic.value(QStringLiteral("body")).toString();
            if (!(client.firstLoad && body == u"progress") &&
                (body != u"grid" || periodic.value("themes").toInt() < 1))
                fail(client, QStringLiteral("the periodic board lost its cards"), line);
            if (body == u"grid") {
                client.firstLoad = false;
                note(client, sinceStepMs, QStringLiteral("grid"));
            }
            if (status == kStale)
                note(client, sinceStepMs, QStringLiteral("stale"));
            else if (status.isEmpty())
                note(client, sinceStepMs,
                     periodic.value(QStringLiteral("error")).toBool()
                         ? QStringLiteral("error-unshown")
                         : QStringLiteral("current"));
            else
                fail(client, QStringLiteral("periodic status %1").arg(status), line);
            // Another board only from a good answer.
            const QString digest = periodic.value(QStringLiteral("digest")).toString();
            if (!client.periodicDigest.isEmpty() && digest != client.periodicDigest &&
                (!status.isEmpty() || periodic.value(QStringLiteral("error")).toBool()))
                fail(client, QStringLiteral("a new board with no good answer"), line);
            client.periodicDigest = digest;
        }
        if (const QJsonObject night = line.value(QStringLiteral("night")).toObject();
            !night.isEmpty()) {
            const QString view = night.value(QStringLiteral("view")).toString();
            const QString message = night.value(QStringLiteral("message")).toString();
            const bool retry = night.value(QStringLiteral("retryVisible")).toBool();
            if (view != u"loading")
                client.firstLoad = false;
            if ((view == u"quote" && message.isEmpty() && !retry) ||
                (view == u"message" && message == kNightNoPoints && !retry))
                note(client, sinceStepMs,
                     night.value(QStringLiteral("staleNote")).toBool()
                         ? QStringLiteral("normal-stale")
                         : QStringLiteral("normal"));
            else if (view == u"message" && message == kNightFailed && retry)
                note(client, sinceStepMs, QStringLiteral("failed"));
            else if (!(view == u"loading" && client.firstLoad))
                fail(client, QStringLiteral("night futures view %1").arg(view), line);
            if (night.value(QStringLiteral("staleNote")).toBool())
                note(client, sinceStepMs, QStringLiteral("indices-stale"));
            if (night.value(QStringLiteral("indicesRetryVisible")).toBool())
                note(client, sinceStepMs, QStringLiteral("indices-retry"));
        }
    }

    // Reads every client once: its probe, its console, whether it still runs.
    void poll(bool feedFrozen, qint64 sinceStepMs) {
        if (sim_->state() != QProcess::Running)
            failure_ += QStringLiteral("velka-sim stopped\n");
        simLog_ += sim_->readAll();
        for (auto &each : clients_) {
            Client &c = *each;
            c.console += c.process->readAll();
            if (c.process->state() != QProcess::Running) {
                failure_ += QStringLiteral("%1 stopped (exit %2): %3\n")
                                .arg(c.name)
                                .arg(c.process->exitCode())
                                .arg(QString::fromUtf8(c.console.right(2000)));
                continue;
            }
            for (const QJsonObject &line : readProbe(c))
                take(c, line, feedFrozen, sinceStepMs);
            if (c.sinceLine.isValid() && c.sinceLine.elapsed() > kSilentProbeMs)
                failure_ += QStringLiteral("%1 wrote nothing for %2 ms\n")
                                .arg(c.name)
                                .arg(c.sinceLine.elapsed());
        }
    }

    QString consoleFindings(Client &c) {
        QStringList wrong;
        const QStringList lines = QString::fromUtf8(c.console).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            bool allowed = false;
            for (const QRegularExpression &pattern : allowedConsole())
                allowed = allowed || pattern.match(line).hasMatch();
            if (!allowed)
                wrong.append(line);
        }
        return wrong.isEmpty() ? QString()
                               : c.name + QStringLiteral(" printed: ") +
                                     wrong.mid(0, 10).join(QStringLiteral("\n  "));
    }

    // The first expectation ("client:what", or "client:what@ms" with a bound of its own) that
    // has not been seen, or not in time.
    QString unseen(const QStringList &expected, qint64 boundMs) {
        for (const QString &expectation : expected) {
            const QString name = expectation.section(u':', 0, 0);
            const QString what = expectation.section(u':', 1).section(u'@', 0, 0);
            const QString own = expectation.section(u'@', 1);
            const qint64 bound = own.isEmpty() ? boundMs : own.toLongLong();
            if (client(name).seenAt.value(what, bound + 1) > bound)
                return expectation;
        }
        return {};
    }

    void startClient(const QString &name, const QString &email, const QStringList &extra) {
        auto c = std::make_unique<Client>();
        c->name = name;
        c->dir = scratch_->filePath(name);
        QVERIFY(QDir().mkpath(c->dir + QStringLiteral("/h/.config")));
        QVERIFY(QDir().mkpath(c->dir + QStringLiteral("/r")));
        QVERIFY(QFile::setPermissions(c->dir + QStringLiteral("/r"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = environment(c->dir);
        env.insert(QStringLiteral("VELKA_STORM_EMAIL"), email);
        const QStringList arguments = QStringList{QStringLiteral("--browser-command"),
                                                  QStringLiteral(VELKA_STORM_BROWSER),
                                                  QStringLiteral("--sign-in-when-signed-out"),
                                                  QStringLiteral("--probe"),
                                                  c->dir + QStringLiteral("/probe.jsonl"),
                                                  QStringLiteral("--probe-shots"),
                                                  c->dir + QStringLiteral("/shots")} +
                                      extra;
        c->process = startAtFixedTime(QStringLiteral(VELKA_HOST_EXE), arguments, env);
        QVERIFY2(c->process->waitForStarted(30000), qPrintable(c->process->errorString()));
        clients_.push_back(std::move(c));
    }

private slots:
    void initTestCase() {
        QVERIFY2(QString::fromUtf8(VELKA_FAKETIME_LIB).isEmpty() ||
                     QFile::exists(QStringLiteral(VELKA_FAKETIME_LIB)),
                 "libfaketime is missing (scripts/bootstrap.sh installs faketime)");
        // Short: the clients' sockets live below it.
        scratch_ =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vst-XXXXXX"));
        QVERIFY(scratch_->isValid());
        if (qEnvironmentVariableIsSet("VELKA_STORM_KEEP"))
            scratch_->setAutoRemove(false);

        sim_ = startAtFixedTime(QStringLiteral(VELKA_SIM_EXE),
                                {QStringLiteral("--feed-interval"), QStringLiteral("500")},
                                environment({}));
        QVERIFY(QTest::qWaitFor(
            [this] {
                simLog_ += sim_->readAll();
                return simLog_.contains("ready on") || sim_->state() == QProcess::NotRunning;
            },
            30000));
        QVERIFY2(simLog_.contains("ready on"),
                 qPrintable("velka-sim did not start (is its port taken?): " + simLog_));

        // One account each: a newer sign-in of the same account would end the older session.
        startClient(QStringLiteral("demo"), QStringLiteral("demo@velka.test"), {});
        startClient(QStringLiteral("basic"), QStringLiteral("basic@velka.test"), {});
        startClient(QStringLiteral("night"), QStringLiteral("night@velka.test"),
                    {QStringLiteral("--open-page"), QStringLiteral("코스피 야간선물")});

        // Every client signs in by itself and comes to its page.
        for (auto &each : clients_)
            each->seen.insert(QStringLiteral("expiring"));
        QElapsedTimer since;
        since.start();
        const QStringList ready = {QStringLiteral("demo:fresh"), QStringLiteral("basic:current"),
                                   QStringLiteral("night:normal")};
        QString missing;
        while (since.elapsed() < kStartMs && failure_.isEmpty() &&
               !(missing = unseen(ready, kStartMs)).isEmpty()) {
            QTest::qWait(100);
            poll(false, since.elapsed());
        }
        QVERIFY2(failure_.isEmpty(), qPrintable(failure_));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("never came up: ") + missing));
        QCOMPARE(client(QStringLiteral("demo")).last.value("kind").toString(), "realtime-live");
        QCOMPARE(client(QStringLiteral("basic")).last.value("kind").toString(), "periodic");
        QCOMPARE(client(QStringLiteral("night")).last.value("selected").toString(),
                 QStringLiteral("코스피 야간선물"));
        for (auto &each : clients_) {
            each->seen.clear();
            each->seenAt.clear();
        }
    }

    // Each step sets its faults (or ends sessions), holds them, and must show what a user is
    // meant to see by its bound: realtime status, the periodic board's note, the night page's
    // message. With feedFrozen no good frame can come: the live board must stay as it was.
    void storm_data() {
        QTest::addColumn<QByteArray>("faults"); // empty: clear every fault
        QTest::addColumn<QStringList>("expire");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("feedFrozen");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<qint64>("boundMs");

        const auto rows = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *each : list)
                out.append(QString::fromUtf8(each));
            return out;
        };
        // The feed's faults leave the pages that do not use it alone.
        const QStringList othersUndisturbed = rows({"basic:current", "night:normal"});
        // Every page on its failure look, over what it showed last.
        const QStringList nothingAnswers =
            rows({"demo:연결 중…", "basic:stale", "night:failed", "night:indices-stale"});
        const int hold = stepMs(16000);
        const qint64 bound = hold + kReconnectBoundMs;
        QTest::newRow("feed closed") << QByteArray("feed=close") << QStringList() << hold << true
                                     << rows({"demo:연결 중…"}) + othersUndisturbed << bound;
        QTest::newRow("feed silent") << QByteArray("feed=silence") << QStringList() << hold << true
                                     << rows({"demo:지연"}) + othersUndisturbed << bound;
        QTest::newRow("feed malformed") << QByteArray("feed=malformed") << QStringList() << hold
                                        << true << rows({"demo:지연"}) + othersUndisturbed << bound;
        QTest::newRow("feed not UTF-8")
            << QByteArray("feed=invalid-utf8") << QStringList() << hold << true
            << rows({"demo:연결 중…"}) + othersUndisturbed << bound;
        // Long enough for an unanswered ping to end the connection.
        QTest::newRow("feed ignores pings")
            << QByteArray("feed=silence,ignore-pings") << QStringList() << stepMs(35000) << true
            << rows({"demo:지연", "demo:연결 중…"}) + othersUndisturbed << bound;
        QTest::newRow("feed refused, access check failing")
            << QByteArray("feed=close,status:503\nrealtime-access=status:500") << QStringList()
            << hold << true << rows({"demo:연결 중…"}) + othersUndisturbed << bound;
        QTest::newRow("feed refused, access check dropped")
            << QByteArray("feed=close,status:503\nrealtime-access=drop") << QStringList() << hold
            << true << rows({"demo:연결 중…"}) + othersUndisturbed << bound;
        // The faults go, the two signed-in sessions end: the sign-in screen with its notice,
        // a sign-in by itself, the board again. The night page asks for nothing signed.
        QTest::newRow("sessions expired")
            << QByteArray() << QStringList{"demo@velka.test", "basic@velka.test"} << hold << false
            << rows({"demo:notice", "demo:back", "demo:fresh", "basic:notice", "basic:back",
                     "basic:current", "night:normal"})
            << bound;
        // Bodies first, while the feed is open: its frames follow the feed's own fault.
        QTest::newRow("every body malformed")
            << QByteArray("*=malformed") << QStringList() << hold << true
            << rows({"demo:지연", "basic:stale", "night:failed", "night:indices-stale"}) << bound;
        QTest::newRow("every body truncated")
            << QByteArray("*=truncate") << QStringList() << hold << false
            << rows({"basic:stale", "night:failed", "night:indices-stale"}) << bound;
        QTest::newRow("no content length")
            << QByteArray("*=no-length") << QStringList() << hold << false
            << rows({"demo:fresh"}) + othersUndisturbed << bound;
        QTest::newRow("every endpoint drops")
            << QByteArray("*=drop") << QStringList() << hold << true << nothingAnswers << bound;
        // No time-out on these requests: the old board stays until the late answer comes; the
        // feed's handshake gives up after 15 s.
        QTest::newRow("every endpoint answers late")
            << QByteArray("*=delay:20000") << QStringList() << stepMs(25000) << true
            << rows({"demo:연결 중…"}) << bound;
        QTest::newRow("every endpoint trickles")
            << QByteArray("*=stall:3000") << QStringList() << hold << true
            << rows({"demo:연결 중…"}) << bound;
        QTest::newRow("every endpoint answers 500") << QByteArray("*=status:500") << QStringList()
                                                    << hold << true << nothingAnswers << bound;
        // All clear: the realtime board back from the reconnection due when the faults went
        // (-1: read then) plus the handshake limit and a margin; the periodic board by its next
        // refresh; the night page by its next poll.
        QTest::newRow("cleared") << QByteArray() << QStringList() << 0 << false
                                 << rows(
                                        {"demo:fresh", "basic:current@20000", "night:normal@15000"})
                                 << qint64(-1);
    }

    void storm() {
        QFETCH(QByteArray, faults);
        QFETCH(QStringList, expire);
        QFETCH(int, holdMs);
        QFETCH(bool, feedFrozen);
        QFETCH(QStringList, expected);
        QFETCH(qint64, boundMs);
        QVERIFY2(failure_.isEmpty(), "an earlier step failed");

        poll(false, kFrozenGraceMs);
        if (boundMs < 0) {
            const QJsonObject realtime =
                client(QStringLiteral("demo")).last.value("realtime").toObject();
            boundMs = realtime.value(QStringLiteral("reconnectInMs")).toInteger(0) + 20000;
        }
        for (auto &each : clients_) {
            each->seen.clear();
            each->seenAt.clear();
            each->worstGapMs = 0;
            each->signedOutInStep = false;
            if (!expire.isEmpty())
                each->seen.insert(QStringLiteral("expiring"));
        }
        QVERIFY(faults.isEmpty() ? control("DELETE", QStringLiteral("/faults"))
                                 : control("POST", QStringLiteral("/faults"), faults));
        for (const QString &email : expire)
            QVERIFY(control("POST", QStringLiteral("/sessions/expire"),
                            QJsonDocument(QJsonObject{{QStringLiteral("email"), email}})
                                .toJson(QJsonDocument::Compact)));

        QElapsedTimer since;
        since.start();
        QString missing = unseen(expected, boundMs);
        while (failure_.isEmpty() &&
               (since.elapsed() < holdMs || (!missing.isEmpty() && since.elapsed() < boundMs))) {
            QTest::qWait(100);
            poll(feedFrozen, since.elapsed());
            missing = unseen(expected, boundMs);
        }
        QStringList summary;
        for (auto &each : clients_) {
            QStringList seen(each->seen.begin(), each->seen.end());
            seen.sort();
            summary.append(QStringLiteral("%1 [%2] worst gap %3 ms")
                               .arg(each->name, seen.join(u','))
                               .arg(each->worstGapMs));
            const QString console = consoleFindings(*each);
            if (!console.isEmpty())
                failure_ += console + u'\n';
        }
        const QString line = QStringLiteral("%1 (%2 s): %3")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                 .arg(since.elapsed() / 1000)
                                 .arg(summary.join(QStringLiteral("; ")));
        qInfo().noquote() << line;
        QVERIFY2(failure_.isEmpty(), qPrintable(failure_));
        QVERIFY2(
            missing.isEmpty(),
            qPrintable(QStringLiteral("not shown within %1 ms: %2").arg(boundMs).arg(missing)));
    }

    // A terminated client goes at once, by the signal and nothing else.
    void endsWhenTerminated() {
        QVERIFY2(failure_.isEmpty(), "the storm failed");
        for (auto &each : clients_) {
            each->process->terminate();
            QVERIFY2(each->process->waitForFinished(30000), qPrintable(each->name));
            each->console += each->process->readAll();
            QCOMPARE(each->process->exitStatus(), QProcess::CrashExit);
            QCOMPARE(each->process->exitCode(), SIGTERM);
            const QString console = consoleFindings(*each);
            QVERIFY2(console.isEmpty(), qPrintable(console));
        }
    }

    void cleanupTestCase() {
        for (auto &each : clients_) {
            each->process->kill();
            each->process->waitForFinished(10000);
        }
        if (sim_) {
            sim_->terminate();
            if (!sim_->waitForFinished(10000))
                sim_->kill();
        }
    }
};

QTEST_GUILESS_MAIN(FaultStormTest)
#include "test_fault_storm.moc"
