// Fault injection down to the byte, read with a raw socket: each kind, counting, reset, the
// command line and the run-time control endpoint.

#include "sim_contract_fixture.h"

#include "fault.h"
#include "http_connection.h"

#include <QCryptographicHash>
#include <QStringDecoder>

using namespace velka::sim;

namespace {

// Returns the value of the first header with this name, ignoring case. Splitting on the newline
// leaves a carriage return at the end of each line, which trimmed() removes. Only the first colon
// divides name from value, and the status line "HTTP/1.1 200 OK" is skipped because it has none. A
// missing header gives an empty array, the same as a header with an empty value.
QByteArray headerOf(const QByteArray &head, const QByteArray &name) {
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Judges syntax only, not content. An empty body counts as a parse error too.
bool parses(const QByteArray &body) {
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

// One simulator, started once, serves nearly all the tests; each sets its faults by endpoint name
// and then looks at what comes back over the socket. Only faults are reset between tests, so those
// that issue sessions or add accounts use an email address of their own.
class TestSimFaults : public QObject {
    Q_OBJECT

    SimContractFixture f;
    // Faults are keyed by endpoint name, not by path: this path is answered by the endpoint called
    // "us-indices".
    const QByteArray target = "/index-data/us-kis";

private slots:
    // If the start fails here, Qt Test skips the other test functions.
    void initTestCase() { QVERIFY(f.start()); }
    // Qt Test calls this after each test function and each data row, even a failed one, so a
    // QVERIFY that returns early can't leave its fault active for the next.
    void cleanup() { f.sim.resetFaults(); }

    void kinds_data() {
        QTest::addColumn<QString>("fault");
        // The empty text is the baseline row: kinds() then sets no fault and expects an ordinary
        // 200.
        QTest::newRow("none") << QString();
        QTest::newRow("delay") << "delay:300";
        QTest::newRow("status") << "status:503";
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("truncate") << "truncate";
        QTest::newRow("no-length") << "no-length";
        QTest::newRow("stall") << "stall:250";
        QTest::newRow("drop") << "drop";
        QTest::newRow("combined") << "delay:100,status:500";
    }
    void kinds() {
        QFETCH(QString, fault);
        // An empty text is not a valid fault, as faultTexts() checks, so the baseline row must not
        // reach setFault().
        if (!fault.isEmpty())
            QVERIFY(f.sim.setFault("us-indices", fault));
        const RawExchange x = rawRequest(f.sim.port(), "GET", target);
        // The peer must close for each kind. With a missing or overstated Content-Length, the
        // close is the only thing that marks the end of the answer.
        QVERIFY(x.closedByPeer);
        const QByteArray head = x.head();
        const QByteArray length = headerOf(head, "Content-Length");
        // Has to come before the status checks, because a dropped connection has no head to
        // inspect. The request is still logged, with status 0 in place of an HTTP status.
        if (fault == "drop") {
            QVERIFY(x.bytes.isEmpty());
            QCOMPARE(f.sim.lastRequest(QString::fromLatin1(target)).status, 0);
            return;
        }
        // The prefix is "delay:100" and not "delay", so that the plain "delay:300" row goes on to
        // the 200 checks below. Here "status:503" expects 503 and "delay:100,status:500" expects
        // 500, both with a body that is valid JSON.
        if (fault.startsWith("status") || fault.startsWith("delay:100")) {
            QVERIFY(head.startsWith(fault.endsWith("503") ? "HTTP/1.1 503" : "HTTP/1.1 500"));
            QVERIFY(parses(x.body()));
            // The time limits in this test sit a little under the requested delay, 90 for 100 and
            // 280 for 300, to leave room for timer and clock granularity.
            if (fault.startsWith("delay"))
                QVERIFY(x.firstByteMs() >= 90);
            return;
        }
        QVERIFY(head.startsWith("HTTP/1.1 200 OK"));
        if (fault == "malformed") {
            // The declared length matches the bytes sent, so the HTTP exchange looks complete and
            // only the JSON parser can notice the damage.
            QCOMPARE(length.toLongLong(), x.body().size());
            QVERIFY(!parses(x.body()));
        } else if (fault == "truncate") {
            // The head promises more bytes than arrive. A missing header would convert to 0 and
            // fail this check as well.
            QVERIFY(length.toLongLong() > x.body().size());
            QVERIFY(!parses(x.body()));
        } else if (fault == "no-length") {
            // The body is whole, but its end is marked by closing the connection, which the head
            // has to announce.
            QVERIFY(length.isEmpty());
            QVERIFY(headerOf(head, "Connection").toLower() == "close");
            QVERIFY(parses(x.body()));
        } else {
            QCOMPARE(length.toLongLong(), x.body().size());
            QVERIFY(parses(x.body()));
            if (fault == "delay:300")
                QVERIFY(x.firstByteMs() >= 280);
            // The pause must fall inside the body: at least two arrivals, a gap close to 250 ms,
            // and a first arrival already longer than the head.
            if (fault == "stall:250") {
                QVERIFY(x.arrivals.size() >= 2);
                QVERIFY(x.longestGapMs() >= 230);
                QVERIFY(x.arrivals.first().second > head.size()); // the head, then a first part
            }
        }
    }

    void countLimitedFaultClearsItself() {
        // The count is used up by matching requests: two answers of 500, then the third is 200
        // without any call to clearFault().
        QVERIFY(f.sim.setFault("theme-stocks", "status:500,count:2"));
        const QString token = f.sim.issueSessionToken("count@velka.test");
        QCOMPARE(f.api("GET", "/desktop/theme-leaders/101/stocks", token).status, 500);
        QCOMPARE(f.api("GET", "/desktop/theme-leaders/101/stocks", token).status, 500);
        QCOMPARE(f.api("GET", "/desktop/theme-leaders/101/stocks", token).status, 200);
    }

    void wildcardAndOwnFaultAndReset() {
        // An endpoint's own fault wins over the wildcard. Clearing it uncovers the wildcard again,
        // so news goes from 504 to 502, and only the full reset brings back 200.
        QVERIFY(f.sim.setFault("*", "status:502"));
        QVERIFY(f.sim.setFault("news", "status:504"));
        QCOMPARE(f.api("GET", "/index-data/us-kis").status, 502);
        QCOMPARE(f.api("GET", "/news/themes/101").status, 504);
        f.sim.clearFault("news");
        QCOMPARE(f.api("GET", "/news/themes/101").status, 502);
        f.sim.resetFaults();
        QCOMPARE(f.api("GET", "/news/themes/101").status, 200);
    }

    // A corrupted archive keeps its length, so only the digest can tell.
    void malformedArchiveFailsItsDigest() {
        // The manifest is fetched before the fault is set and supplies both the archive's file
        // name and the digest to compare against.
        const QJsonObject manifest = f.send("GET", "/updates/primary/pc/version.json").object();
        QVERIFY(f.sim.setFault("update-archive", "malformed"));
        const HttpResult archive =
            f.send("GET", "/updates/secondary/pc/" + manifest.value("file").toString());
        QCOMPARE(archive.status, 200);
        QCOMPARE(archive.body.size(), f.sim.updateArchive().size());
        QVERIFY(QCryptographicHash::hash(archive.body, QCryptographicHash::Sha256).toHex() !=
                manifest.value("sha256").toString().toLatin1());
        // The two manifests are separate endpoints to the fault table, so the primary can fail
        // while the secondary still answers.
        QVERIFY(f.sim.setFault("update-primary-manifest", "status:404"));
        QCOMPARE(f.send("GET", "/updates/primary/pc/version.json").status, 404);
        QCOMPARE(f.send("GET", "/updates/secondary/pc/version.json").status, 200);
    }

    // A malformed text body is cut between characters, so it fails as JSON and never as UTF-8,
    // whatever the day's names put at its middle.
    void malformedTextStaysUtf8_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("ascii") << QByteArray(R"({"name":"abcdef"})");
        for (int pad = 0; pad < 3; ++pad) // the middle at each byte of a three-byte character
            QTest::addRow("hangul at %d", pad) << (QByteArray(pad, ' ') + R"(["반도체"])");
        QTest::newRow("four-byte") << QByteArray("[\"\xF0\x9F\x93\x88\xF0\x9F\x93\x88\"]");
        // A cut at either end of this single character leaves nothing or the whole body, and the
        // test refuses both. A plain prefix is therefore not enough here.
        QTest::newRow("one character") << QByteArray("\xEA\xB0\x80");
    }
    void malformedTextStaysUtf8() {
        QFETCH(QByteArray, body);
        const QByteArray spoilt = malformedBody(body, false);
        QVERIFY(!parses(spoilt));
        QVERIFY(spoilt != body);
        // An empty result would pass the two checks above and decode without error, so it has to
        // be ruled out separately.
        QVERIFY(spoilt.size() > 0);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(spoilt);
        QVERIFY2(!decoder.hasError(), spoilt.toHex().constData());
    }

    void controlEndpoint() {
        const auto control = [this](const QByteArray &method, const QString &path,
                                    const QByteArray &body = {}) {
            return f.send(method, "/__sim/" + path, {{"Content-Type", "text/plain"}}, body);
        };
        // One body can carry several faults, one "endpoint=fault" pair to a line.
        QCOMPARE(control("POST", "faults", "night-futures=status:504\nlogout=delay:10").status,
                 200);
        QCOMPARE(f.api("GET", "/market-data/kospi200-night-futures/history").status, 504);
        QCOMPARE(control("GET", "faults")
                     .object()
                     .value("faults")
                     .toObject()
                     .value("night-futures")
                     .toString(),
                 "status:504");
        // Deleting by name removes that fault alone. The logout delay stays set until the DELETE
        // without a name further down, which is what the final empty list proves.
        QCOMPARE(control("DELETE", "faults/night-futures").status, 200);
        QCOMPARE(f.api("GET", "/market-data/kospi200-night-futures/history").status, 200);
        // Two separate refusals: an unknown endpoint with a valid fault, then a known endpoint
        // with an unknown kind.
        QCOMPARE(control("POST", "faults", "nowhere=status:500").status, 400);
        QCOMPARE(control("POST", "faults", "news=explode").status, 400);
        QCOMPARE(control("DELETE", "faults").status, 200);
        QVERIFY(control("GET", "faults").object().value("faults").toObject().isEmpty());

        // Accounts and sessions for probes in other processes.
        QCOMPARE(control("POST", "accounts",
                         R"({"email":"probe@velka.test","state":"account-link-required"})")
                     .status,
                 200);
        const QString idToken = control("POST", "id-token", R"({"email":"probe@velka.test"})")
                                    .object()
                                    .value("id_token")
                                    .toString();
        // The 409 comes from the state given to the account above; the token is tied to it by the
        // same email address.
        QCOMPARE(f.socialLogin(idToken).status, 409);
        f.sim.issueSessionToken("expiring@velka.test");
        QCOMPARE(control("POST", "sessions/expire", R"({"email":"expiring@velka.test"})").status,
                 200);
        QVERIFY(!f.sim.hasActiveSession("expiring@velka.test"));
        const QJsonArray log = control("GET", "requests").object().value("requests").toArray();
        QVERIFY(!log.isEmpty());
        QVERIFY(!control("GET", "requests").body.contains("Bearer")); // header names only
    }

    void commandLineFaults() {
        SimContractFixture g;
        SimOptions options;
        // These go in through the start options, so a second simulator is needed. "silence" is
        // accepted for the feed, while faultTexts() shows it refused for news.
        options.faults = {"us-indices=status:502", "feed=silence"};
        QVERIFY(g.start(options));
        QCOMPARE(g.api("GET", "/index-data/us-kis").status, 502);

        SimServer bad;
        options.faults = {"us-indices=status:99"};
        options.logRequests = false;
        // A bad fault text stops the start altogether, and the error names the endpoint concerned.
        QVERIFY(!bad.start(options));
        QVERIFY(bad.errorString().contains("us-indices"));
    }

    void badRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
        QTest::newRow("chunked body")
            << QByteArray(
                   "POST /auth/logout HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << QByteArray("411");
        // Declares 99999999 bytes but sends none, so the refusal has to come from the head alone.
        QTest::newRow("huge body")
            << QByteArray("POST /auth/logout HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n")
            << QByteArray("413");
        QTest::newRow("huge head")
            << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'a') + "\r\n\r\n")
            << QByteArray("431");
    }
    void badRequestsAreRefused() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, f.sim.port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(request);
        QByteArray answer;
        // Waits for the server to close the connection, not just to answer; a refused request must
        // not leave it open.
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            3000));
        // Collects whatever is still buffered after the last read inside the wait.
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(40).constData());
    }

    void keepAliveServesSeveralRequests() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, f.sim.port());
        QVERIFY(socket.waitForConnected(2000));
        const QByteArray one =
            "GET /index-data/us-kis HTTP/1.1\r\nx-api-key: " + QByteArray(simApiKey) + "\r\n\r\n";
        // Both requests leave in one write, so the server must keep the bytes after the first
        // request and answer them as a second one.
        socket.write(one + one); // pipelined
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return answer.count("HTTP/1.1 200 OK") == 2;
            },
            3000));
        // HTTP/1.1 connections persist unless one side says otherwise, so the socket must still be
        // open after both answers.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // The fault language of --fault and the control endpoint.
    void faultTexts_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("delay") << "delay:1500" << true << "delay:1500";
        // Shows the normal form: spaces around the parts are dropped and their order is kept.
        QTest::newRow("combined") << " status:503 , count:2" << true << "status:503,count:2";
        // A bare "close" is given the default code 1011, which describe() then writes out.
        QTest::newRow("close default") << "close" << true << "close:1011";
        QTest::newRow("invalid text") << "invalid-utf8" << true << "invalid-utf8";
        QTest::newRow("unknown") << "explode" << false << "";
        QTest::newRow("status range") << "status:99" << false << "";
        QTest::newRow("negative delay") << "delay:-1" << false << "";
        QTest::newRow("value on a flag") << "drop:1" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void faultTexts() {
        QFETCH(QString, fault);
        QFETCH(bool, valid);
        QFETCH(QString, normalised);
        QString error;
        const std::optional<Fault> parsed = parseFault(fault, &error);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(parsed->describe(), normalised);
        else
            QVERIFY(!error.isEmpty());
        QString message;
        // setFault() is stricter than parseFault(): "invalid-utf8" parses in a row above but is
        // refused for news. "drop" is a valid kind, so the last refusal is due to the endpoint
        // name.
        QVERIFY(!f.sim.setFault("news", "silence", &message)); // feed-only kinds stay on the feed
        QVERIFY(!f.sim.setFault("news", "invalid-utf8", &message));
        QVERIFY(!f.sim.setFault("nowhere", "drop", &message));
    }
};

// Runs with a QCoreApplication, so the sockets get an event loop without needing a display.
QTEST_GUILESS_MAIN(TestSimFaults)
#include "test_sim_faults.moc"
