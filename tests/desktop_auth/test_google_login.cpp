// The desktop Google sign-in against velka-sim over loopback: a test browser plays the system
// browser, follows the consent page without following redirects by itself, and comes back
// to the client's listener as a browser would. Also the pure parts: random strings, the S256
// challenge, the order of the request fields and the result page.
#include "around_deadline.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/auth/desktop_google_login.h"
#include "desktop/auth/loopback_listener.h"
#include "desktop/browser_launcher.h"
#include "scripted_http_server.h"
#include "services/auth_service.h"
#include "test_browser.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::setBrowserLauncher;
using velka::desktop::auth::DesktopGoogleLogin;
using velka::desktop::auth::LoopbackListener;
using velka::services::AuthService;
using velka::services::LoginResponse;
using velka::services::ServiceError;
using velka::services::ServiceResult;

namespace {

using Result = ServiceResult<LoginResponse>;

// Both this id and the secret below go to the simulator and into the client's settings in start(),
// so the two sides agree on the client unless a test passes settings of its own.
const QString kClientId = QStringLiteral("123-desktop.apps.googleusercontent.com");
// The + and & are there on purpose: in a form body an unescaped & ends the field and + reads as a
// space, so an unescaped secret would reach the token endpoint as a different value and every full
// sign-in here would fail.
const QString kClientSecret = QStringLiteral("GOCSPX-test+secret&value");

// A raw connection to the listener that sends bytes and keeps what comes back.
class RawClient {
public:
    // Collecting starts before the connection is made, so bytes that arrive during any later wait
    // of the test are kept. Nothing moves unless the event loop runs, which is why the waits go
    // through QTest. Returns false if the connection is not seen as established within five
    // seconds.
    bool open(quint16 port, const QByteArray &bytes) {
        QObject::connect(&socket_, &QTcpSocket::readyRead,
                         [this] { received_ += socket_.readAll(); });
        socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (!QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        // write() only queues the bytes; they leave when the event loop next runs. Tests that need
        // the listener to have seen them therefore wait a few milliseconds after open(). An empty
        // array gives a connection that says nothing.
        socket_.write(bytes);
        return true;
    }
    // Everything the listener sent before it closed the connection.
    std::optional<QByteArray> answer() {
        // The end of the answer is recognised by the close, not by a length, so a listener that
        // keeps the connection open yields nullopt after five seconds rather than a partial text.
        if (!QTest::qWaitFor(
                [this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, 5000))
            return std::nullopt;
        // Picks up whatever is still buffered at the moment of the disconnect; bytes already taken
        // by the readyRead handler stand before it in received_.
        received_ += socket_.readAll();
        return received_;
    }
    // What came back within waitMs, without waiting for the connection to close.
    QByteArray receivedWithin(int waitMs) {
        (void)QTest::qWaitFor([this] { return !received_.isEmpty(); }, waitMs);
        // The wait ends at the first bytes, so this may be just the beginning of an answer;
        // callers compare a prefix or check for emptiness. With waitMs 0 it serves as a look at
        // what has been collected so far.
        return received_;
    }
    // This class never closes its socket itself, so the unconnected state after a successful
    // open() means the other side ended it. A socket that never connected is in the same state and
    // also gives true, so the result says something about the listener only after open().
    bool closedByPeer(int waitMs) {
        return QTest::qWaitFor(
            [this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    }

private:
    QTcpSocket socket_;
    // Grows over the life of the connection and is never cleared, so one RawClient should serve
    // one exchange.
    QByteArray received_;
};

// A request for target with the given Host header line ("%1" stands for the port; empty: none).
QByteArray requestTo(const QByteArray &target, quint16 port, const QByteArray &host) {
    QByteArray head = "GET " + target + " HTTP/1.1\r\n";
    // An empty host leaves the header out altogether instead of sending it with an empty value.
    // The host is copied first because replace() changes the array in place; one without "%1"
    // passes through unchanged.
    if (!host.isEmpty())
        head += "Host: " + QByteArray(host).replace("%1", QByteArray::number(port)) + "\r\n";
    // The extra CR LF is the blank line that ends the header block; without it the request counts
    // as unfinished and gets no answer.
    return head + "\r\n";
}

// A listener of its own that answers every request it is handed with 404, counting them.
struct CountingListener {
    // The handler set in listen() captures this struct's address, so the struct must not be moved
    // or copied once it listens.
    LoopbackListener listener;
    // Counts requests that got as far as the handler. A test that expects 0 shows that a
    // connection was dropped before it was treated as a request, which the client side alone could
    // not tell.
    int handed = 0;

    bool listen() {
        // Set before listen(), so no connection can arrive without a handler. The
        // default-constructed answer is what comes out as the 404 that the cap test checks.
        listener.setRequestHandler([this](const velka::desktop::auth::LoopbackRequest &) {
            ++handed;
            return velka::desktop::auth::LoopbackAnswer{};
        });
        return listener.listen();
    }
    quint16 port() const { return listener.port(); }
};

// Tries to bind the port on the loopback address; the probing server releases it again when it
// goes out of scope. Port 0 asks the system for any port and so gives true, which means a caller
// must make sure it holds a real port number before it trusts the result.
bool portIsFree(quint16 port) {
    QTcpServer server;
    return server.listen(QHostAddress(QHostAddress::LocalHost), port);
}

// Keeps the order of the query and any repeated key, so comparing the result with a full list
// catches a missing, extra, doubled or misplaced field at once.
QStringList queryKeys(const QUrlQuery &query) {
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys.append(item.first);
    return keys;
}

} // namespace

// The tests against the simulator share one path: start() brings up the simulator and points the
// settings at it, signIn() hands its address to the launcher installed by init(), which records it
// in opened_, and TestBrowser turns that address into a callback address that the test fetches to
// reach the listener. The outcome arrives through Reports. QTest runs init() and cleanup() around
// each data row, while a _data function runs once before them, so it cannot rely on anything they
// set up. The last tests drive LoopbackListener directly, without the simulator.
class TestGoogleLogin : public QObject {
    Q_OBJECT

private:
    ClientSimFixture fixture_;
    // One entry per launch attempt in order, including launches that are told to fail. Index 0 is
    // the first sign-in of a test and last() the most recent one.
    QList<QUrl> opened_;
    // What the fake launcher returns; false plays a system where no browser could be opened.
    bool launcherSucceeds_ = true;
    // Lines written to the console sink, which start() installs; together with messages_ it lets
    // the full sign-in test search all output for secrets.
    QStringList console_;
    QtMessageHandler previousHandler_ = nullptr;
    // Static because qInstallMessageHandler takes a plain function pointer: the handler cannot
    // capture this and needs a place it can reach without an object.
    static inline QStringList *messages_ = nullptr;

    // The simulator with the desktop client; settings lines as given, the defaults otherwise,
    // with Google's token endpoint at tokenEndpoint when one is given.
    bool start(bool autoApprove, const QString &settings = {}, const QString &tokenEndpoint = {}) {
        // The simulator has to run before the settings text is built, since its base address goes
        // into every endpoint there. A false return means nothing was configured, so callers wrap
        // start() in QVERIFY.
        velka::sim::SimOptions options;
        options.autoApprove = autoApprove;
        options.clientId = kClientId;
        options.clientSecret = kClientSecret;
        if (!fixture_.start(options))
            return false;
        const QString base = fixture_.sim->baseUrl();
        // An empty endpoint means the simulator's own. The value matters only with the default
        // settings, because settings given by the caller replace the whole Google block.
        const QString token = tokenEndpoint.isEmpty() ? base + "/google/token" : tokenEndpoint;
        // The test is isNull(), not isEmpty(): the default argument is a null string and selects
        // the complete Google block, while a non-null string, even an empty one, is taken as it
        // is.
        const QString google =
            settings.isNull() ? "GOOGLE_DESKTOP_CLIENT_ID=" + kClientId +
                                    "\nGOOGLE_DESKTOP_CLIENT_SECRET=" + kClientSecret +
                                    "\nGOOGLE_AUTH_ENDPOINT=" + base + "/google/o/oauth2/v2/auth" +
                                    "\nGOOGLE_TOKEN_ENDPOINT=" + token + u'\n'
                              : settings;
        // The service address and API key are written for every test, so a row with its own Google
        // lines still talks to the simulator as its service.
        velka::config::DesktopEnv::loadFromText(
            "API_BASE_URL=" + base + "\nAPI_KEY=" + ClientSimFixture::kApiKey + u'\n' + google);
        velka::setConsoleSink([this](const QString &line) { console_.append(line); });
        return true;
    }

    // There are two layers of optional here. The outer one is empty when getToken did not answer
    // once, and becomes the text "(no answer)"; the inner one is empty when no token is stored. A
    // check for no token thus fails, rather than passes, when the callback never came.
    std::optional<QString> storedToken() {
        return velka::test::awaitOnce<std::optional<QString>>(
                   [](auto done) { AuthService::getToken(nullptr, done); })
            .value_or(QStringLiteral("(no answer)"));
    }

    // Text for the failure output of QVERIFY2, which is evaluated whatever the outcome, so it has
    // to cope with a missing result and with a success as well as with an error.
    static QString message(const std::optional<Result> &result) {
        if (!result)
            return QStringLiteral("(no single report)");
        return result->ok() ? QStringLiteral("(signed in)") : result->error().message;
    }

private slots:
    void init() {
        opened_.clear();
        console_.clear();
        launcherSucceeds_ = true;
        // The address is recorded before the outcome is returned, so a test with a failing
        // launcher can still read the redirect address of the attempt. No real browser is started.
        setBrowserLauncher([this](const QUrl &url) {
            opened_.append(url);
            return launcherSucceeds_;
        });
        // The list outlives the test object's functions, so messages_ stays valid for the handler;
        // it is emptied for each row so that one test's output cannot fail the next.
        static QStringList messages;
        messages.clear();
        messages_ = &messages;
        // The handler collects and does not pass the text on, so messages logged during a test do
        // not appear in the test output. The handler it replaces is kept for cleanup().
        previousHandler_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
                messages_->append(text);
            });
    }

    void cleanup() {
        qInstallMessageHandler(previousHandler_);
        // Removes the session a successful sign-in stored; otherwise the next test that expects no
        // stored token would find this one. It comes before the simulator is stopped.
        QVERIFY(velka::test::awaitDone([](auto done) { AuthService::clearAuth(nullptr, done); }));
        fixture_.stop();
        // The launcher from init() captures this object, so it is replaced by an empty one rather
        // than left behind after the test.
        setBrowserLauncher({});
    }

    // --- the pure parts -------------------------------------------------------------------

    void verifierAndStateAreDifferentUrlSafeStrings() {
        // Letters, digits, - and _ need no escaping in a query, and 64 characters lie inside the
        // 43 to 128 that PKCE allows for a verifier.
        const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{64}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString text = DesktopGoogleLogin::randomString();
            QVERIFY2(urlSafe.match(text).hasMatch(), qPrintable(text));
            seen.insert(text);
        }
        // A set keeps one copy of equal strings, so a single repeat among the fifty would leave 49
        // here.
        QCOMPARE(seen.size(), 50);
    }

    void challengeIsSha256OfTheVerifier_data() {
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<QString>("challenge");
        // RFC 7636, appendix B.
        QTest::newRow("rfc 7636") << "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"
                                  << "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
        // The expected value is worked out with Qt's own hash, independently of codeChallenge(),
        // so the function is also checked on the kind of string a real sign-in uses. The
        // conversion to Latin-1 loses nothing, as the string is plain ASCII.
        const QString random = DesktopGoogleLogin::randomString();
        QTest::newRow("random")
            << random
            << QString::fromLatin1(
                   QCryptographicHash::hash(random.toLatin1(), QCryptographicHash::Sha256)
                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    void challengeIsSha256OfTheVerifier() {
        QFETCH(QString, verifier);
        QFETCH(QString, challenge);
        QCOMPARE(DesktopGoogleLogin::codeChallenge(verifier), challenge);
        // SHA-256 gives 32 bytes; base64 turns them into 44 characters of which the last is one =,
        // and dropping that padding leaves 43.
        QCOMPARE(DesktopGoogleLogin::codeChallenge(verifier).size(), 43);
    }

    void authorizationUrlHasItsParametersInOrder_data() {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("state");
        QTest::newRow("plain") << kClientId << DesktopGoogleLogin::randomString();
        // Left unescaped, & would split the client id into two parameters, # would cut the query
        // off as a fragment, and + could be read as a space.
        QTest::newRow("characters that change a query") << "a+b&c=d e#f"
                                                        << "s+t&u";
    }
    void authorizationUrlHasItsParametersInOrder() {
        QFETCH(QString, clientId);
        QFETCH(QString, state);
        const QUrl endpoint(QStringLiteral("https://accounts.example.test/o/oauth2/v2/auth"));
        const QUrl url = DesktopGoogleLogin::authorizationUrl(
            endpoint, clientId, "http://127.0.0.1:50123", "challenge-text", state);
        // With the query removed nothing but the endpoint may remain. An unescaped # in the client
        // id would leave a fragment behind and fail here.
        QCOMPARE(url.adjusted(QUrl::RemoveQuery), endpoint);
        const QUrlQuery query(url);
        // The whole list is compared, so adding a parameter to the request means extending it here
        // too, at the right place.
        QCOMPARE(queryKeys(query),
                 QStringList({"client_id", "redirect_uri", "response_type", "scope",
                              "code_challenge", "code_challenge_method", "state", "prompt"}));
        // FullyDecoded undoes the percent-encoding, so the values are compared with the original
        // text and not with one particular way of escaping it.
        const auto value = [&](const char *key) {
            return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        QCOMPARE(value("client_id"), clientId);
        QCOMPARE(value("redirect_uri"), QStringLiteral("http://127.0.0.1:50123"));
        QCOMPARE(value("response_type"), QStringLiteral("code"));
        QCOMPARE(value("scope"), QStringLiteral("openid email profile"));
        QCOMPARE(value("code_challenge"), QStringLiteral("challenge-text"));
        QCOMPARE(value("code_challenge_method"), QStringLiteral("S256"));
        QCOMPARE(value("state"), state);
        QCOMPARE(value("prompt"), QStringLiteral("select_account"));
    }

    void tokenBodyHasItsFieldsInOrder_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("code");
        // The slash in the code is the case worth having: a code of this shape comes back from the
        // browser percent-encoded and has to be sent on as the same text.
        QTest::newRow("google's code form") << "GOCSPX-abc"
                                            << "4/0AbCd_ef-12";
        QTest::newRow("characters that change a form") << kClientSecret << "4/0A+b&c=d";
    }
    void tokenBodyHasItsFieldsInOrder() {
        QFETCH(QString, secret);
        QFETCH(QString, code);
        const QByteArray body = DesktopGoogleLogin::tokenRequestBody(
            kClientId, secret, code, "the-verifier", "http://127.0.0.1:50123");
        const QUrlQuery fields(QString::fromLatin1(body));
        // The secret's & would show up here as an additional key if it were not escaped, before
        // the single values are compared.
        QCOMPARE(queryKeys(fields), QStringList({"client_id", "client_secret", "code",
                                                 "code_verifier", "grant_type", "redirect_uri"}));
        const auto value = [&](const char *key) {
            return fields.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        QCOMPARE(value("client_id"), kClientId);
        QCOMPARE(value("client_secret"), secret);
        QCOMPARE(value("code"), code);
        QCOMPARE(value("code_verifier"), QStringLiteral("the-verifier"));
        QCOMPARE(value("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(value("redirect_uri"), QStringLiteral("http://127.0.0.1:50123"));
        // QUrlQuery leaves a literal + as it is, so the comparisons above would accept one, yet a
        // form decoder turns it into a space. The body must therefore carry %2B for a plus and %20
        // for a space.
        QVERIFY(!body.contains('+') && !body.contains(' '));
    }

    // Each row gives the texts and the colour of the mark for one outcome; the same page function
    // has to produce both.
    void resultPageSaysWhatHappened_data() {
        QTest::addColumn<bool>("codeArrived");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("mark");
        QTest::newRow("success") << true << "구글 계정 확인 완료"
                                 << "벨카 PC 앱으로 돌아가 주세요."
                                 << "background:#3182f6";
        QTest::newRow("failure") << false << "로그인이 취소되었습니다"
                                 << "벨카 PC 앱에서 다시 시도해 주세요."
                                 << "background:#8c95a3";
    }
    void resultPageSaysWhatHappened() {
        QFETCH(bool, codeArrived);
        QFETCH(QString, heading);
        QFETCH(QString, line);
        QFETCH(QString, mark);
        const QString page = DesktopGoogleLogin::resultPage(codeArrived);
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(page.contains(QStringLiteral("<html lang=\"ko\">")));
        QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(page.contains(QStringLiteral("content=\"width=device-width,initial-scale=1\"")));
        QVERIFY(page.contains(QStringLiteral("<title>벨카 PC 로그인</title>")));
        QVERIFY(page.contains(QStringLiteral("<b>Vel</b>ka")));
        QVERIFY(page.contains("<h1>" + heading + "</h1>"));
        QVERIFY(page.contains("<p>" + line + "<br>이 탭은 닫아도 됩니다.</p>"));
        QVERIFY(page.contains(mark));
        // Comparing with codeArrived checks both directions: the tick must be there on success and
        // absent on failure, and the next line does the reverse for the exclamation mark.
        QCOMPARE(page.contains(QStringLiteral(">&#10003;</div>")), codeArrived);
        QCOMPARE(page.contains(QStringLiteral(">!</div>")), !codeArrived);
        // Self-contained: no script and nothing fetched from elsewhere.
        for (const char *outside : {"<script", "src=", "href=", "url(", "@import", "//"})
            QVERIFY2(!page.contains(QLatin1String(outside)), outside);
    }

    // --- against the simulator -----------------------------------------------------------

    void signInCompletesAndStoresTheSession() {
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        // Checked without running the event loop: signIn() has bound its port and launched the
        // browser by the time it returns.
        QCOMPARE(opened_.size(), 1);
        // Read now because the listener reports 0 once the attempt is over, and the port is needed
        // at the end to see that it was released.
        const quint16 port = login.listenerPort();
        QVERIFY(port != 0);
        const QUrlQuery sent(opened_[0]);
        // The system picks the port for each attempt, so the address sent to Google has to name
        // the one actually bound; otherwise the browser would come back to nobody.
        QCOMPARE(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 "http://127.0.0.1:" + QString::number(port));
        QVERIFY(sent.queryItemValue("code_challenge") != sent.queryItemValue("state"));

        TestBrowser browser;
        // The browser stops at the redirect and returns its address, which lets the test read the
        // code before the listener sees it. The fetch further down is what delivers it.
        const std::optional<QUrl> callback = browser.approve(opened_[0]);
        QVERIFY(callback);
        const QString code =
            QUrlQuery(*callback).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        QVERIFY(code.startsWith(QStringLiteral("4/0A")));
        const std::optional<Page> page = browser.fetch(*callback);
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QCOMPARE(page->contentType, QByteArray("text/html; charset=utf-8"));
        QCOMPARE(page->body, DesktopGoogleLogin::resultPage(true).toUtf8());

        const std::optional<Result> result = reports.one();
        QVERIFY2(result && result->ok(), qPrintable(message(result)));
        QVERIFY(!result->value().token.isEmpty());
        QCOMPARE(storedToken(), std::optional<QString>(result->value().token));
        // After the report neither the object nor the system may still hold the port; portIsFree()
        // checks the second independently.
        QCOMPARE(login.listenerPort(), quint16(0));
        QVERIFY(portIsFree(port));

        // Nothing secret reached the console or the log.
        const QStringList said = console_ + *messages_;
        // The code, the secret and the session token are known exactly. The ID token is not, so
        // "eyJ" stands in the list: it is how base64url text of a JSON object opening with {"
        // begins, and so how a JWT starts.
        for (const QString &secret :
             {code, kClientSecret, QStringLiteral("eyJ"), result->value().token}) {
            for (const QString &line : said)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // Another path or state gets 404; a request not addressed to the listener's own address
    // and port (a page that renamed itself to 127.0.0.1) gets 400, even with the right state.
    void otherRequestsAreRefusedAndTheWaitGoesOn_data() {
        QTest::addColumn<QByteArray>("target"); // "{state}" stands for the attempt's state
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        const QByteArray own = "127.0.0.1:%1";
        // Correct state with an invented code: if one of these were accepted, the attempt would
        // end with the wrong code and the real callback at the end of the test would fail.
        const QByteArray right = "/?state={state}&code=4%2F0Aforged";
        // Browsers ask for this file on their own, so such a request must not use up the attempt.
        QTest::newRow("favicon") << QByteArray("/favicon.ico") << own << 404;
        QTest::newRow("no state") << QByteArray("/?code=4%2F0Aforged") << own << 404;
        QTest::newRow("another state")
            << QByteArray("/?state=forged&code=4%2F0Aforged") << own << 404;
        QTest::newRow("empty state") << QByteArray("/?state=&code=4%2F0Aforged") << own << 404;
        QTest::newRow("right state, another name") << right << QByteArray("evil.test:%1") << 400;
        QTest::newRow("right state, localhost") << right << QByteArray("localhost:%1") << 400;
        // A Host without a port means port 80 for http, which is not where the listener is.
        QTest::newRow("right state, no port") << right << QByteArray("127.0.0.1") << 400;
        QTest::newRow("right state, another port") << right << QByteArray("127.0.0.1:1") << 400;
        QTest::newRow("right state, no host") << right << QByteArray() << 400;
    }
    void otherRequestsAreRefusedAndTheWaitGoesOn() {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(opened_.size(), 1);
        TestBrowser browser;
        const std::optional<QUrl> callback = browser.approve(opened_[0]);
        QVERIFY(callback);
        // The state exists only once signIn() has run, so the row carries a placeholder. Rows
        // without it are left as they are.
        target.replace(
            "{state}",
            QUrl::toPercentEncoding(
                QUrlQuery(opened_[0]).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)));

        RawClient other;
        QVERIFY(other.open(login.listenerPort(), requestTo(target, login.listenerPort(), host)));
        // Waiting for the close gives the complete answer, so the checks below can look at its
        // end: the blank line comes last, hence no body follows.
        const std::optional<QByteArray> answer = other.answer();
        QVERIFY(answer);
        QVERIFY2(answer->startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer->constData());
        QVERIFY(answer->contains("\r\nContent-Length: 0\r\n"));
        QVERIFY(answer->contains("\r\nConnection: close\r\n"));
        QVERIFY(answer->endsWith("\r\n\r\n"));
        // The refused request must not have reported anything; the real callback then completes
        // the same attempt on the same listener.
        QCOMPARE(reports.count(), 0);

        const std::optional<Page> page = browser.fetch(*callback);
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        const std::optional<Result> result = reports.one();
        QVERIFY2(result && result->ok(), qPrintable(message(result)));
    }

    void idleConnectionsDoNotBlockTheBrowser_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        // Browsers may open a spare connection in advance and leave it silent; the listener has to
        // serve the real callback beside it.
        QTest::newRow("preconnect, nothing sent") << QByteArray() << false;
        QTest::newRow("half a request line") << QByteArray("GET /?state=") << false;
        // Its Host may still come: nothing is answered until the header block ends.
        QTest::newRow("request line without its headers' end")
            << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n") << false;
        QTest::newRow("a whole request")
            << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n") << true;
    }
    void idleConnectionsDoNotBlockTheBrowser() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(opened_.size(), 1);
        RawClient idle;
        QVERIFY(idle.open(login.listenerPort(),
                          sent.replace("%1", QByteArray::number(login.listenerPort()))));
        // Gives the bytes time to reach the listener, so the odd connection is in place before the
        // browser's.
        QTest::qWait(20);

        TestBrowser browser;
        const std::optional<QUrl> callback = browser.approve(opened_[0]);
        QVERIFY(callback);
        const std::optional<Page> page = browser.fetch(*callback);
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        const std::optional<Result> result = reports.one();
        QVERIFY2(result && result->ok(), qPrintable(message(result)));
        // The complete request was answered on its own connection while the sign-in went on beside
        // it; just the start of the answer is compared because receivedWithin() may return before
        // all of it has come.
        if (answered) {
            QVERIFY(idle.receivedWithin(2000).startsWith("HTTP/1.1 404 "));
        } else {
            // The attempt's end drops the connection that never finished.
            QVERIFY(idle.closedByPeer(2000));
            QVERIFY(idle.receivedWithin(0).isEmpty());
        }
    }

    void cancelWhileWaitingFreesThePortAtOnce() {
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        const quint16 port = login.listenerPort();
        QVERIFY(port != 0);
        // A connection in the middle of its request line makes the case harder: releasing the port
        // has to work while the listener still holds an open client.
        RawClient halfSent;
        QVERIFY(halfSent.open(port, "GET /?state=abc"));
        QTest::qWait(20);

        login.cancel();
        // No event loop runs between cancel() and these two checks, so closing the listener must
        // happen inside the call and not in a later turn.
        QCOMPARE(login.listenerPort(), quint16(0));
        QVERIFY(portIsFree(port));
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, DesktopGoogleLogin::kCancelled);
        QVERIFY(halfSent.closedByPeer(2000));
        QVERIFY(!storedToken());
    }

    void browserBackWithoutCodeShowsTheFailurePage() {
        QVERIFY(start(false));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(opened_.size(), 1);
        const quint16 port = login.listenerPort();
        TestBrowser browser;
        const std::optional<QUrl> callback = browser.refuse(opened_[0]);
        QVERIFY(callback);
        // The callback carries an error and no code. It is still a proper return to the listener,
        // so the page below is served with status 200 and only its content tells of the failure.
        QCOMPARE(QUrlQuery(*callback).queryItemValue(QStringLiteral("error")),
                 QStringLiteral("access_denied"));
        const std::optional<Page> page = browser.fetch(*callback);
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        QCOMPARE(page->contentType, QByteArray("text/html; charset=utf-8"));
        QCOMPARE(page->body, DesktopGoogleLogin::resultPage(false).toUtf8());
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        // Refusing on the consent page is reported with the same message as cancelling in the
        // application.
        QCOMPARE(result->error().message, DesktopGoogleLogin::kCancelled);
        QVERIFY(portIsFree(port));
    }

    void notConfiguredBindsNothing_data() {
        QTest::addColumn<QString>("settings");
        const QString id = "GOOGLE_DESKTOP_CLIENT_ID=" + kClientId + '\n';
        const QString secret = "GOOGLE_DESKTOP_CLIENT_SECRET=" + kClientSecret + '\n';
        QTest::newRow("empty secret") << id + "GOOGLE_DESKTOP_CLIENT_SECRET=\n";
        QTest::newRow("no secret") << id;
        QTest::newRow("empty client id") << "GOOGLE_DESKTOP_CLIENT_ID=\n" + secret;
        // Plain http to a host elsewhere counts as not configured, while the simulator's plain
        // http endpoints on the loopback address are accepted in the other tests.
        QTest::newRow("token endpoint in the clear")
            << id + secret + "GOOGLE_TOKEN_ENDPOINT=http://oauth.example.test/token\n";
    }
    void notConfiguredBindsNothing() {
        QFETCH(QString, settings);
        QVERIFY(start(true, settings));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(login.listenerPort(), quint16(0));
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, DesktopGoogleLogin::kNotConfigured);
        // A launch would have been recorded during signIn(), so the empty list shows that the
        // settings were rejected before the browser was involved.
        QVERIFY(opened_.isEmpty());
    }

    void browserThatDoesNotOpenEndsTheAttempt() {
        QVERIFY(start(true));
        launcherSucceeds_ = false;
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(opened_.size(), 1);
        // The listener is already closed when signIn() returns, so the port is taken from the
        // redirect address in the recorded launch.
        const quint16 port =
            QUrl(QUrlQuery(opened_[0])
                     .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded))
                .port();
        QCOMPARE(login.listenerPort(), quint16(0));
        QVERIFY(portIsFree(port));
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, DesktopGoogleLogin::kBrowserOpenFailed);
    }

    void tokenEndpointRefusalFailsTheExchange_data() {
        QTest::addColumn<QString>("fault");
        // Instead of the simulator's answer: a 200 with this body from an endpoint of the test.
        QTest::addColumn<QByteArray>("answer");
        // A null answer keeps the simulator's token endpoint and applies the fault to it; the rows
        // with a body leave the fault empty and use the scripted server instead. Exactly one of
        // the two is set in each row.
        QTest::newRow("500") << "status:500" << QByteArray();
        QTest::newRow("400") << "status:400" << QByteArray();
        QTest::newRow("not json") << "malformed" << QByteArray();
        QTest::newRow("dropped") << "drop" << QByteArray();
        QTest::newRow("200 without id_token")
            << QString() << QByteArray(R"({"access_token":"ya29.a0","token_type":"Bearer"})");
        // From here on the status is 200 and the body valid JSON, yet the exchange has to fail: an
        // id_token counts only as a non-empty string directly inside a top-level object.
        QTest::newRow("200, empty id_token") << QString() << QByteArray(R"({"id_token":""})");
        QTest::newRow("200, id_token a number") << QString() << QByteArray(R"({"id_token":42})");
        QTest::newRow("200, id_token null") << QString() << QByteArray(R"({"id_token":null})");
        QTest::newRow("200, id_token an object")
            << QString() << QByteArray(R"({"id_token":{"value":"eyJhbGciOi"}})");
        QTest::newRow("200, an array") << QString() << QByteArray(R"([{"id_token":"eyJhbGciOi"}])");
    }
    void tokenEndpointRefusalFailsTheExchange() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, answer);
        ScriptedHttpServer google;
        google.answer.chunks = {answer};
        QVERIFY(
            start(true, {},
                  answer.isNull() ? QString() : QString::fromLatin1(google.baseUrl() + "/token")));
        if (!fault.isEmpty())
            QVERIFY(fixture_.fault(QStringLiteral("google-token"), fault));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        QCOMPARE(opened_.size(), 1);
        TestBrowser browser;
        const std::optional<QUrl> callback = browser.approve(opened_[0]);
        QVERIFY(callback);
        QVERIFY(browser.fetch(*callback));
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, DesktopGoogleLogin::kTokenExchangeFailed);
        QCOMPARE(login.listenerPort(), quint16(0));
        QVERIFY(!storedToken());
        // Shows that the row used the endpoint it was meant to, and that a refused answer was not
        // followed by a second try.
        QCOMPARE(google.requests.size(), answer.isNull() ? 0 : 1);
        // Without a usable ID token there is nothing to sign in with, so the service must not be
        // asked at all.
        QCOMPARE(fixture_.sim->requestCount(QStringLiteral("/auth/social-login")), 0);
    }

    // "취소", or a new sign-in, while the code is exchanged or while the service makes the
    // session: nothing is stored, and a session the service made meanwhile is ended there.
    void cancelMidwayStoresNothing_data() {
        QTest::addColumn<QString>("endpoint"); // the one still answering when the attempt ends
        QTest::addColumn<bool>("replaced");    // by a new sign-in rather than "취소"
        QTest::newRow("cancel during the code exchange") << "google-token" << false;
        QTest::newRow("cancel during the service login") << "social-login" << false;
        QTest::newRow("new sign-in during the service login") << "social-login" << true;
    }
    void cancelMidwayStoresNothing() {
        QFETCH(QString, endpoint);
        QFETCH(bool, replaced);
        const bool loginStarted = endpoint == QLatin1String("social-login");
        QVERIFY(start(true));
        // Holds the chosen answer back for 300 ms, which leaves room to end the attempt while the
        // request is still open.
        QVERIFY(fixture_.fault(endpoint, QStringLiteral("delay:300")));
        // The requests' own limits stand still; only the simulator's delay passes.
        ManualClock clock(QDateTime::currentDateTime());
        // Installed before signIn(), so the limits that the attempt starts are counted on the
        // manual clock. It is declared after the clock and therefore gone before it.
        ScopedClock useClock(clock);
        // The service login is under way once the exchange's answer has been taken, a turn
        // after the network reports it.
        bool exchanged = false;
        // Context for the connection and the delayed call: when it goes out of scope both are
        // dropped, so neither can touch the local flag after the test has returned. The network
        // object is shared and lives on.
        QObject watch;
        QObject::connect(velka::net::ApiClient::shared().network(),
                         &QNetworkAccessManager::finished, &watch, [&](QNetworkReply *reply) {
                             if (reply->url().path() == QLatin1String("/google/token"))
                                 QTimer::singleShot(0, &watch, [&] { exchanged = true; });
                         });

        DesktopGoogleLogin login;
        velka::test::Reports<Result> reports;
        login.signIn(reports.callback());
        TestBrowser browser;
        const std::optional<QUrl> callback = browser.approve(opened_[0]);
        QVERIFY(callback);
        QVERIFY(browser.fetch(*callback));
        // The attempt is ended at a known point and not after a guessed time: either the exchange
        // has been answered and the login is under way, or a request limit is running on the
        // manual clock.
        if (loginStarted)
            QVERIFY(QTest::qWaitFor([&] { return exchanged; }, 5000));
        else // the exchange's limit runs
            QVERIFY(QTest::qWaitFor([&] { return clock.activeTimerCount() > 0; }, 5000));

        velka::test::Reports<Result> next;
        if (replaced)
            login.signIn(next.callback());
        else
            login.cancel();
        // The earlier attempt reports at once as cancelled, whichever way it was ended; it does
        // not wait for the delayed answer.
        const std::optional<Result> result = reports.one();
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, DesktopGoogleLogin::kCancelled);

        const QString logout = QStringLiteral("/auth/logout");
        // Once the login request is out, ending the attempt here does not stop the service from
        // making a session. The client has to take the late answer and log out with it, once, and
        // the 200 shows that the service accepted that.
        if (loginStarted) {
            // The service answered after all: its session is ended, not kept.
            QVERIFY(QTest::qWaitFor([&] { return fixture_.sim->requestCount(logout) == 1; }, 5000));
            QCOMPARE(fixture_.sim->requestCount(QStringLiteral("/auth/social-login")), 1);
            QCOMPARE(fixture_.sim->lastRequest(logout).status, 200);
        } else {
            // Past the simulator's delay: no exchange went on to a service login.
            QTest::qWait(500);
            QCOMPARE(fixture_.sim->requestCount(QStringLiteral("/auth/social-login")), 0);
            QCOMPARE(fixture_.sim->requestCount(logout), 0);
        }
        // start() leaves the account at its default, so a fresh SimOptions names the same one the
        // sign-in used.
        QVERIFY(!fixture_.sim->hasActiveSession(velka::sim::SimOptions().googleEmail));
        QCOMPARE(storedToken(), std::nullopt);
        // Counted again after the late answers have had their time: none of them may produce a
        // second report. The replacing sign-in has no report yet because its browser never came
        // back.
        QCOMPARE(reports.count(), 1);
        QCOMPARE(next.count(), 0);
    }

    void silentTokenEndpointFailsAtTheDeadline() {
        QVERIFY(start(true));
        // Far longer than the test waits, so the exchange stays unanswered and the deadline has to
        // end it.
        QVERIFY(fixture_.fault(QStringLiteral("google-token"), QStringLiteral("delay:600000")));
        DesktopGoogleLogin login;
        TestBrowser browser;
        bool browserDone = false;
        const std::optional<Result> result = velka::test::awaitAroundDeadline<Result>(
            Timing::NeverAnswers, AuthService::kRequestDeadline,
            [&](auto done) { login.signIn(done); },
            [&] {
                // The browser comes back once; then the exchange is under way.
                if (!browserDone && opened_.size() == 1) {
                    // Marks the one visit of the browser; later calls of this function just report
                    // that the exchange has been reached.
                    browserDone = true;
                    const std::optional<QUrl> callback = browser.approve(opened_[0]);
                    if (!callback || !browser.fetch(*callback))
                        return false;
                }
                return browserDone;
            });
        QVERIFY(result && !result->ok());
        // The message is the one a refused exchange gets; the kind in the next check is what tells
        // a timeout apart.
        QCOMPARE(result->error().message, DesktopGoogleLogin::kTokenExchangeFailed);
        QCOMPARE(result->error().kind, ServiceError::Kind::TimedOut);
        QCOMPARE(login.listenerPort(), quint16(0));
    }

    void browserThatNeverComesBackTimesOut() {
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        quint16 port = 0;
        const std::optional<Result> result = velka::test::awaitAroundDeadline<Result>(
            Timing::NeverAnswers, DesktopGoogleLogin::kBrowserWait, [&](auto done) {
                login.signIn(done);
                // Stored while the attempt is still waiting, because the listener gives 0 after
                // the timeout.
                port = login.listenerPort();
            });
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().kind, ServiceError::Kind::TimedOut);
        QCOMPARE(result->error().message, DesktopGoogleLogin::kTimedOut);
        QCOMPARE(login.listenerPort(), quint16(0));
        QVERIFY(port != 0 && portIsFree(port));
    }

    void newSignInCancelsTheEarlierOne() {
        QVERIFY(start(true));
        DesktopGoogleLogin login;
        velka::test::Reports<Result> first;
        login.signIn(first.callback());
        // Taken before the second call, which gives the object a new listener and makes the first
        // port unavailable from it.
        const quint16 firstPort = login.listenerPort();
        velka::test::Reports<Result> second;
        login.signIn(second.callback());
        // The second attempt is listening, and the first one's port is free, as soon as signIn()
        // returns; the user can go straight on in the new browser tab.
        QVERIFY(login.listenerPort() != 0);
        QVERIFY(portIsFree(firstPort));
        const std::optional<Result> cancelled = first.one();
        QVERIFY(cancelled && !cancelled->ok());
        QCOMPARE(cancelled->error().message, DesktopGoogleLogin::kCancelled);

        TestBrowser browser;
        // The second launch. The address in the first one leads to a listener that is closed by
        // now.
        const std::optional<QUrl> callback = browser.approve(opened_.last());
        QVERIFY(callback);
        QVERIFY(browser.fetch(*callback));
        const std::optional<Result> result = second.one();
        QVERIFY2(result && result->ok(), qPrintable(message(result)));
    }

    // A connection that has not sent its request line and headers within the limit is closed,
    // so none holds its descriptor for the whole wait for the browser.
    void unfinishedRequestsAreDroppedAtTheLimit_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request line") << QByteArray("GET /?state=");
        QTest::newRow("headers that never end")
            << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n");
    }
    void unfinishedRequestsAreDroppedAtTheLimit() {
        QFETCH(QByteArray, sent);
        // Stands before the listener so that its time limit is counted on this clock; the limit
        // can then be passed without waiting for it.
        ManualClock clock(QDateTime::currentDateTime());
        ScopedClock useClock(clock);
        CountingListener listener;
        QVERIFY(listener.listen());
        RawClient client;
        QVERIFY(
            client.open(listener.port(), sent.replace("%1", QByteArray::number(listener.port()))));
        // The single active timer is the limit of this connection, so the listener has accepted
        // it. Advancing the clock earlier would pass time that the limit never sees.
        QVERIFY(QTest::qWaitFor([&] { return clock.activeTimerCount() == 1; }, 5000));
        QTest::qWait(20);
        // Tests the boundary from both sides: one millisecond before the limit the connection must
        // still be open after 50 ms of real time, and the last millisecond must close it.
        clock.advance(LoopbackListener::kRequestHeadLimit - 1ms);
        QVERIFY(!client.closedByPeer(50));
        clock.advance(1ms);
        QVERIFY(client.closedByPeer(2000));
        QVERIFY(client.receivedWithin(0).isEmpty());
        // The unfinished request was neither answered nor handed to the handler.
        QCOMPARE(listener.handed, 0);
    }

    // Connections beyond the cap are closed as they come, answered or not; once one of the
    // held ones goes, the next is served.
    void connectionsBeyondTheCapAreClosed() {
        CountingListener listener;
        QVERIFY(listener.listen());
        const quint16 port = listener.port();
        // Held by pointer because a RawClient contains a socket and its handler captures this, so
        // it cannot be moved when the vector grows.
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < LoopbackListener::kMaxConnections; ++i) {
            held.push_back(std::make_unique<RawClient>());
            QVERIFY(held.back()->open(port, {}));
        }
        // A client can see its connection as established before the listener has accepted it. The
        // pause lets all of them be counted, so that the next one really is beyond the cap.
        QTest::qWait(50);

        // Sends a complete request that would normally get an answer, so silence shows the cap at
        // work. The result of open() is ignored because the listener may close the connection
        // before the connected state is noticed.
        RawClient extra;
        (void)extra.open(port, requestTo("/favicon.ico", port, "127.0.0.1:%1"));
        QVERIFY(extra.closedByPeer(2000));
        QVERIFY(extra.receivedWithin(0).isEmpty());
        QCOMPARE(listener.handed, 0);
        for (const auto &client : held)
            QVERIFY(!client->closedByPeer(0));

        // Destroying the client closes its socket; the pause after it lets the listener notice and
        // free the place.
        held.front().reset();
        QTest::qWait(100);
        RawClient next;
        QVERIFY(next.open(port, requestTo("/favicon.ico", port, "127.0.0.1:%1")));
        const std::optional<QByteArray> answer = next.answer();
        QVERIFY(answer && answer->startsWith("HTTP/1.1 404 "));
        // One request in total: that of the connection after the release. The one beyond the cap
        // never reached the handler.
        QCOMPARE(listener.handed, 1);
    }

    void overlongRequestLineIsDropped() {
        CountingListener listener;
        QVERIFY(listener.listen());
        RawClient client;
        // No line end is ever sent, so the listener cannot wait for one without a bound: it has to
        // give up on the length alone, here ten bytes and the "GET /?" past the limit.
        QVERIFY(client.open(listener.port(),
                            "GET /?" + QByteArray(LoopbackListener::kMaxLineBytes + 10, 'a')));
        QVERIFY(client.closedByPeer(5000));
        QCOMPARE(listener.handed, 0);
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc file
// has to be included below because a class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestGoogleLogin)
#include "test_google_login.moc"
