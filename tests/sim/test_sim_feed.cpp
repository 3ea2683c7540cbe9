// The realtime feed over a real QWebSocket: the handshake's checks, the frames, pings, the
// session rule, and the feed's faults.

#include "sim_contract_fixture.h"

#include <QSignalSpy>
#include <QWebSocket>

using namespace velka::sim;

namespace {

// A client as the realtime page opens it: Bearer token and API key on the handshake.
struct FeedClient {
    QWebSocket socket;
    QStringList messages;
    bool connected = false;
    bool errored = false;
    int pongs = 0;

    FeedClient() {
        // The lambdas capture this, so a FeedClient has to stay where it was built while its
        // socket lives. They run when the event loop delivers signals, so the counters and flags
        // stand still between two waits.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &m) { messages << m; });
        QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
        // In QWebSocket, error names both a getter and a signal, so qOverload is needed to pick
        // the signal by its argument type.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [this] { errored = true; });
        QObject::connect(&socket, &QWebSocket::pong, [this] { ++pongs; });
    }

    // Returns at once; the outcome shows up later in connected or errored. An empty token or key
    // leaves its header out altogether, which is how the refusal rows send a handshake without
    // credentials.
    void open(const QString &url, const QString &token, const QByteArray &apiKey = simApiKey) {
        QNetworkRequest request{QUrl(url)};
        if (!apiKey.isEmpty())
            request.setRawHeader("x-api-key", apiKey);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        socket.open(request);
    }

    // Spins the event loop until the condition holds or the time runs out, and returns whether it
    // held. Blocking without the loop would deliver no signal, and the counters would not change.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000) {
        return QTest::qWaitFor(condition, timeoutMs);
    }
};

// Text that is not a JSON object with a themes array yields an empty array, since Qt's JSON
// accessors fall back to defaults. A board of requested length then fails on its size.
QJsonArray themesOf(const QString &message) {
    return QJsonDocument::fromJson(message.toUtf8()).object().value("themes").toArray();
}

// Checks the types of the fields and not their values. Unparsable text gives an empty object,
// whose missing fields are neither array, bool nor string, so the answer is false. A missing asOf
// becomes an empty string, which is no valid date.
bool isFeedMessage(const QString &text) {
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    return m.value("themes").isArray() && m.value("marketOpen").isBool() &&
           m.value("source").isString() &&
           QDateTime::fromString(m.value("asOf").toString(), Qt::ISODateWithMs).isValid();
}

} // namespace

// Tests share the running simulator f, and those that need other start options or move the clock
// run their own fixture g. Each sign-in replaces the account's earlier session, so two clients
// that must live side by side need different accounts.
class TestSimFeed : public QObject {
    Q_OBJECT

    SimContractFixture f;

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Qt Test calls this after every test function and every data row, failed ones included, so a
    // fault or a closed market set on f does not reach the next one.
    void cleanup() {
        f.sim.resetFaults();
        f.sim.setMarketMode(MarketMode::Open);
    }

    void framesArriveEveryInterval() {
        FeedClient client;
        client.open(f.sim.wsUrl(), f.sim.issueSessionToken("feed@velka.test"));
        QVERIFY(client.waitFor([&] { return client.messages.size() >= 3; }));
        for (const QString &message : client.messages)
            QVERIFY2(isFeedMessage(message), qPrintable(message.left(200)));
        const QJsonObject first =
            QJsonDocument::fromJson(client.messages.first().toUtf8()).object();
        QCOMPARE(first.value("marketOpen"), QJsonValue(true));
        QCOMPARE(first.value("source").toString(), "live");
        QVERIFY(!first.value("themes").toArray().isEmpty());
        // The client sees only that it connected, so the handshake's status is read from the
        // simulator's record of the request: 101, Switching Protocols.
        QCOMPARE(f.sim.lastRequest("/desktop/realtime").status, 101);

        client.socket.ping("are you there");
        QVERIFY(client.waitFor([&] { return client.pongs == 1; }));

        f.sim.setMarketMode(MarketMode::Closed);
        // One frame may already be on its way from before the switch, so the wait asks for two
        // more. With 3 seen it ends at 5 or later, and the last message is then the one examined.
        const qsizetype seen = client.messages.size();
        QVERIFY(client.waitFor([&] { return client.messages.size() > seen + 1; }));
        const QJsonObject closed =
            QJsonDocument::fromJson(client.messages.last().toUtf8()).object();
        QCOMPARE(closed.value("marketOpen"), QJsonValue(false));
        // Rules out "live" without fixing which other source a closed market reports.
        QVERIFY(closed.value("source").toString() != "live");
    }

    // A filled account column makes the test issue a real session token for it, and the token
    // column is then ignored. An empty account sends the token column as it stands, empty or
    // forged.
    void handshakeRefused_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("apiKey");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << QString() << QString() << QByteArray(simApiKey) << 401;
        QTest::newRow("forged token") << QString() << "eyJ.eyJ.sig" << QByteArray(simApiKey) << 401;
        // The token here is a real one, so the missing key alone explains the 403. The rows with
        // the key but no valid token expect 401.
        QTest::newRow("no API key") << "keyless@velka.test" << QString() << QByteArray() << 403;
        // Both credentials are good, but this account has no realtime access; the access endpoint
        // reports allowed as false for it in the service API tests.
        QTest::newRow("not allowed")
            << "basic@velka.test" << QString() << QByteArray(simApiKey) << 403;
    }
    void handshakeRefused() {
        QFETCH(QString, account);
        QFETCH(QString, token);
        QFETCH(QByteArray, apiKey);
        QFETCH(int, status);
        if (!account.isEmpty())
            token = f.sim.issueSessionToken(account);
        FeedClient client;
        client.open(f.sim.wsUrl(), token, apiKey);
        // A refused upgrade reaches the client as an error signal without a connected signal.
        // Which rule refused it is visible only in the status the simulator recorded.
        QVERIFY(client.waitFor([&] { return client.errored; }));
        QVERIFY(!client.connected);
        QCOMPARE(f.sim.lastRequest("/desktop/realtime").status, status);
    }

    // One session per account: a newer sign-in ends the feed, and the old token is refused.
    void newerSignInEndsTheFeed() {
        const QString old = f.sim.issueSessionToken("twice@velka.test");
        FeedClient client;
        client.open(f.sim.wsUrl(), old);
        // Waits for a frame so that the feed is up before the second sign-in. Otherwise the
        // handshake itself could meet the replaced token and be refused, and no close code would
        // arrive.
        QVERIFY(client.waitFor([&] { return !client.messages.isEmpty(); }));
        // The new token is dropped on purpose, because issuing it is enough to replace the
        // session.
        f.sim.issueSessionToken("twice@velka.test");
        QVERIFY(client.waitFor(
            [&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
        // 1008 is the WebSocket close code for a policy violation. An open feed ends with this
        // code, while a new handshake with the same old token gets 401.
        QCOMPARE(int(client.socket.closeCode()), 1008);

        FeedClient again;
        again.open(f.sim.wsUrl(), old);
        QVERIFY(again.waitFor([&] { return again.errored; }));
        QCOMPARE(f.sim.lastRequest("/desktop/realtime").status, 401);
    }

    // The last two rows hit the handshake, so no connection opens. The other five let it open and
    // disturb what follows, which is why the test body splits after the first wait.
    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("invalid-utf8") << "invalid-utf8";
        QTest::newRow("silence") << "silence";
        QTest::newRow("ignore-pings") << "ignore-pings";
        QTest::newRow("close") << "close:4000";
        QTest::newRow("refused handshake") << "status:503";
        QTest::newRow("dropped handshake") << "drop";
    }
    void faults() {
        QFETCH(QString, fault);
        // Set before the client opens, so that the handshake faults can take effect. The QVERIFY
        // also catches a fault name the simulator does not accept.
        QVERIFY(f.sim.setFault("feed", fault));
        FeedClient client;
        client.open(f.sim.wsUrl(), f.sim.issueSessionToken("faulty@velka.test"));
        if (fault == "status:503" || fault == "drop") {
            QVERIFY(client.waitFor([&] { return client.errored; }));
            QVERIFY(!client.connected);
            return;
        }
        QVERIFY(client.waitFor([&] { return client.connected; }));
        if (fault == "malformed") {
            QVERIFY(client.waitFor([&] { return client.messages.size() >= 2; }));
            for (const QString &message : client.messages) {
                // The frames arrive as proper text messages, so the WebSocket layer is in order
                // and only the JSON inside is broken, in each frame received so far.
                QJsonParseError error;
                QJsonDocument::fromJson(message.toUtf8(), &error);
                QVERIFY(error.error != QJsonParseError::NoError);
            }
        } else if (fault == "invalid-utf8") {
            // The client's reader refuses the first frame and fails the connection.
            QVERIFY(client.waitFor(
                [&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
            QVERIFY(client.messages.isEmpty());
        } else if (fault == "silence") {
            QTest::qWait(400); // eight intervals
            QVERIFY(client.messages.isEmpty());
            // Silence holds back the frames only. The answered ping shows that the connection is
            // still alive.
            client.socket.ping();
            QVERIFY(client.waitFor([&] { return client.pongs == 1; }));
        } else if (fault == "ignore-pings") {
            client.socket.ping();
            // Four frames after the ping give a pong time to arrive and prove the connection
            // works, so a count of 0 means the ping was ignored and not merely late.
            QVERIFY(client.waitFor([&] { return client.messages.size() >= 4; }));
            QCOMPARE(client.pongs, 0);
        } else if (fault == "close:4000") {
            QVERIFY(client.waitFor(
                [&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
            QCOMPARE(int(client.socket.closeCode()), 4000);
        }
    }

    // Set and cleared while connected, a fault reaches the open connection.
    void runTimeFaultReachesOpenConnection() {
        FeedClient client;
        client.open(f.sim.wsUrl(), f.sim.issueSessionToken("live@velka.test"));
        QVERIFY(client.waitFor([&] { return client.messages.size() >= 2; }));
        QVERIFY(f.sim.setFault("feed", "silence"));
        // Lets frames already under way arrive before the count is taken. The 300 ms after it must
        // then add nothing, and a single late frame would fail the comparison.
        QTest::qWait(100);
        const qsizetype silent = client.messages.size();
        QTest::qWait(300);
        QCOMPARE(client.messages.size(), silent);
        f.sim.resetFaults();
        QVERIFY(client.waitFor([&] { return client.messages.size() > silent; }));
        // One connection means the frames came back on the original socket. The count covers the
        // whole of f, so it also relies on earlier tests' clients being gone; each was a local
        // destroyed with its test.
        QCOMPARE(f.sim.feedConnectionCount(), 1);
    }

    // --themes: exactly that many themes, each once, made-up ones filling up what the day's
    // own board leaves; without it, the day's board of at most 12 and the surging stocks.
    void boardLength_data() {
        QTest::addColumn<int>("requested");
        QTest::newRow("the day's own") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("forty") << 40;
    }
    void boardLength() {
        QFETCH(int, requested);
        // The length is passed to start, and f is already running, so each row starts a simulator
        // of its own.
        SimContractFixture g;
        SimOptions options;
        options.boardThemes = requested;
        QVERIFY(g.start(options));
        FeedClient client;
        client.open(g.sim.wsUrl(), g.sim.issueSessionToken("long@velka.test"));
        QVERIFY(client.waitFor([&] { return client.messages.size() >= 2; }));
        const QJsonArray themes = themesOf(client.messages.last());
        QSet<qint64> ids;
        bool madeUp = false;
        for (const QJsonValue &theme : themes) {
            const QJsonObject object = theme.toObject();
            QVERIFY(!object.value("themeName").toString().isEmpty());
            QVERIFY(!object.value("stocks").toArray().isEmpty());
            // The surging stocks form a theme whose id is null, so it is skipped here. For a
            // requested length, the ids must then number as many as the themes: 40 themes need 40
            // distinct numeric ids, which leaves no room for a theme without one.
            if (object.value("themeId").isDouble()) {
                const qint64 id = object.value("themeId").toInteger();
                QVERIFY2(!ids.contains(id), qPrintable(QString::number(id)));
                ids.insert(id);
                madeUp = madeUp || id > 200;
            }
        }
        if (requested == 0) {
            // Up to 12 themes of the day plus the one collection of surging stocks make 13.
            QVERIFY(themes.size() <= 13);
            QVERIFY(!madeUp);
        } else {
            QCOMPARE(themes.size(), requested);
            QCOMPARE(ids.size(), requested);
        }
        if (requested == 40) {
            QVERIFY(madeUp);
            // A made-up theme answers for its stocks like a real one.
            const QString reader = g.sim.issueSessionToken("reader@velka.test");
            const HttpResult stocks = g.api("GET", "/desktop/theme-leaders/201/stocks", reader);
            QCOMPARE(stocks.status, 200);
            QVERIFY(!stocks.object().value("stocks").toArray().isEmpty());
        }
    }

    // Frozen, every frame is the same, the time of the last trade included, however the clock
    // moves; thawed, the market moves again. Frozen from the start or at run time.
    void frozenMarket_data() {
        // The row "moving" is the counter-check: the same comparisons must come out false there,
        // so they cannot pass merely because nothing ever changes.
        QTest::addColumn<bool>("fromStart");
        QTest::addColumn<QString>("control");
        QTest::newRow("moving") << false << QString();
        QTest::newRow("--freeze") << true << QString();
        QTest::newRow("frozen by control") << false << R"({"freeze":true})";
    }
    void frozenMarket() {
        QFETCH(bool, fromStart);
        QFETCH(QString, control);
        SimContractFixture g;
        SimOptions options;
        options.frozen = fromStart;
        options.boardThemes = 40;
        QVERIFY(g.start(options));
        if (!control.isEmpty())
            QCOMPARE(g.send("POST", "/__sim/market", {}, control.toUtf8()).status, 200);
        const bool frozen = fromStart || !control.isEmpty();

        FeedClient client;
        client.open(g.sim.wsUrl(), g.sim.issueSessionToken("still@velka.test"));
        QVERIFY(client.waitFor([&] { return client.messages.size() >= 1; }));
        // Moves the simulator's clock after the first frame has come in. Were the time in a frozen
        // frame taken from the clock, the later frames would differ from the first.
        g.now = g.now.addSecs(7);
        QVERIFY(client.waitFor([&] { return client.messages.size() >= 4; }));
        const QStringList frames = client.messages.mid(0, 4);
        // The count equals 4 only if all four frames match the first. One different frame makes
        // the left side false, which is what the moving row expects.
        QCOMPARE(frames.count(frames.first()) == frames.size(), frozen);

        // A board request does not move a frozen market either.
        const QString token = g.sim.issueSessionToken("board@velka.test");
        const QByteArray boardBefore = g.api("GET", "/desktop/theme-leaders", token).body;
        const QByteArray boardAfter = g.api("GET", "/desktop/theme-leaders", token).body;
        QCOMPARE(boardBefore == boardAfter, frozen);

        if (!frozen)
            return;
        // Thawing works the same whether the freeze came from the start options or from the
        // control request, since both rows run through here.
        QCOMPARE(g.send("POST", "/__sim/market", {}, R"({"freeze":false})").status, 200);
        FeedClient thawed;
        thawed.open(g.sim.wsUrl(), g.sim.issueSessionToken("thawed@velka.test"));
        QVERIFY(thawed.waitFor([&] { return thawed.messages.size() >= 3; }));
        // The first and third frames are compared, so the market gets two steps in which to
        // change. The third must also differ from the frozen frame.
        QVERIFY(thawed.messages.at(0) != thawed.messages.at(2));
        QVERIFY(thawed.messages.at(2) != frames.first());
    }

    // A string is not a boolean, so "yes" must be refused and not read as true.
    void freezeTakesABoolean() {
        QCOMPARE(f.send("POST", "/__sim/market", {}, R"({"freeze":"yes"})").status, 400);
    }

    // The board's length set at run time, as --themes sets it at start; anything but a whole
    // number from 0 to 40 is refused and leaves the board as it was.
    void boardLengthByControl_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("length"); // -1: the day's own board
        QTest::newRow("three") << QByteArray(R"({"themes":3})") << 200 << 3;
        QTest::newRow("the day's own") << QByteArray(R"({"themes":0})") << 200 << -1;
        QTest::newRow("past forty") << QByteArray(R"({"themes":41})") << 400 << 5;
        QTest::newRow("negative") << QByteArray(R"({"themes":-1})") << 400 << 5;
        QTest::newRow("a fraction") << QByteArray(R"({"themes":2.5})") << 400 << 5;
        QTest::newRow("text") << QByteArray(R"({"themes":"3"})") << 400 << 5;
    }
    void boardLengthByControl() {
        QFETCH(QByteArray, control);
        QFETCH(int, status);
        QFETCH(int, length);
        SimContractFixture g;
        SimOptions options;
        // Starting from 5, a length none of the requests asks for, lets the refused rows prove
        // that the board stayed as it was. The market is frozen too, so the accepted rows show
        // that the length can change even then.
        options.boardThemes = 5;
        options.frozen = true;
        QVERIFY(g.start(options));
        QCOMPARE(g.send("POST", "/__sim/market", {}, control).status, status);
        const QString token = g.sim.issueSessionToken("length@velka.test");
        const QJsonArray themes =
            g.api("GET", "/desktop/theme-leaders", token).object().value("themes").toArray();
        if (length >= 0) {
            QCOMPARE(themes.size(), length);
            return;
        }
        QVERIFY(themes.size() <= 13);
        // A null id reads as 0 through toInteger, so the surging collection passes; an id above
        // 200 would be a made-up theme.
        for (const QJsonValue &theme : themes)
            QVERIFY(theme.toObject().value("themeId").toInteger() <= 200);
    }

    // Key and session are both good, so 426, Upgrade Required, can come only from the missing
    // WebSocket upgrade.
    void plainGetIsNotAnUpgrade() {
        const QString token = f.sim.issueSessionToken("plain@velka.test");
        QCOMPARE(f.api("GET", "/desktop/realtime", token).status, 426);
    }
};

QTEST_GUILESS_MAIN(TestSimFeed)
#include "test_sim_feed.moc"
