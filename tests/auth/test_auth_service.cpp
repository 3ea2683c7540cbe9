// The service's rules for every answer the authentication endpoints can give, byte by byte,
// against a scripted loopback server; the session lives in a real keyring.
#include "around_deadline.h"
#include "auth_test_support.h"
#include "config/desktop_env.h"
#include "scripted_http_server.h"
#include "services/auth_service.h"
#include "services/session_store.h"

#include <QStringEncoder>

using namespace std::chrono_literals;
using velka::services::AuthService;
using velka::services::LoginResponse;
using velka::services::ServiceError;
using velka::services::ServiceResult;
using velka::services::SessionStore;
using velka::services::TokenVerificationResult;
using velka::services::UserInfo;
using namespace auth_test;

namespace {

// The three tokens differ so that a mix-up shows. The stored one must travel in verify and logout
// requests, the Google one in the login request, and the issued one comes back in the login answer
// and must then be what the session store returns.
const QString storedToken = QStringLiteral("stored.session.token-7f3a");
const QString googleIdToken = QStringLiteral("google.id.token-91bc");
const QString issuedToken = QStringLiteral("issued.session.token-c0de");

// How the answer reaches the client, beside its status and body.
enum class Delivery { Whole, Truncated, Late, Refused };

// verify_data() and addDeliveryRows() walk this list, so a failure added here reaches the verify
// and logout tests by itself. socialLogin_data() writes its own rows, because there the expected
// message and kind depend on the failure.
const QList<QPair<const char *, Delivery>> failedDeliveries{
    {"truncated body", Delivery::Truncated},
    {"no answer in time", Delivery::Late},
    {"connection refused", Delivery::Refused},
};

// QStringEncoder writes no byte order mark unless asked to, so the body is bare UTF-16LE code
// units and the charset in the Content-Type is the only hint for decoding it.
QByteArray utf16le(const QString &text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder.encode(text);
}

} // namespace

// Each X_data() fills a table and Qt Test runs X() once per row, with init() and cleanup() around
// every row. A row therefore starts with empty preferences, a new server and a fresh API address,
// and nothing that answerWith() changed carries over to the next one.
class AuthServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server_;

    // Scripts the one answer the server will give, so it has to run before the operation starts.
    // It only sets what a delivery needs and resets nothing: a second call on the same server
    // would keep an earlier missingBytes or delay.
    void answerWith(int status, const QByteArray &contentType, const QByteArray &body,
                    Delivery delivery) {
        server_->answer.status = status;
        server_->answer.headers = {{"Content-Type", contentType}};
        server_->answer.chunks = {body};
        if (delivery == Delivery::Truncated)
            server_->answer.missingBytes = 10;
        // 600,000 ms is ten minutes of real time, while the 30 s limit passes on the manual clock,
        // so the client's limit always comes first.
        if (delivery == Delivery::Late)
            server_->answer.delayBeforeHeadMs = 600'000; // never within this test
        if (delivery == Delivery::Refused) {
            // A port that was just free: nothing listens there now.
            const QByteArray base = ScriptedHttpServer().baseUrl();
            // The temporary server above is destroyed at the end of its statement, which frees the
            // port before the client is pointed at it. server_ keeps running but hears nothing,
            // which is why the tests return early for Refused instead of looking at its requests.
            velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + base + "\nAPI_KEY=test-key");
        }
    }

    // The user info is saved only once the token's save has reported, and the result is false if
    // either step fails. Callers wrap it in QVERIFY, since a later "session cleared" check would
    // mean nothing if the session had never been stored.
    bool storeSession() {
        UserInfo user;
        user.id = 5;
        user.email = QStringLiteral("kim@example.test");
        return awaitDone([](auto done) { AuthService::saveToken(storedToken, nullptr, done); }) &&
               awaitDone([&](auto done) { AuthService::saveUserInfo(user, nullptr, done); });
    }

    // Both keys present, neither present, or something in between.
    QString storedKeys() {
        QSettings settings = preferences();
        // sync() picks up what other QSettings objects have written, so the answer reflects the
        // stored state and not an older cached view.
        settings.sync();
        QStringList keys;
        // The fixed order makes the result comparable as plain text: a full session reads
        // "jwt_token,user_info", a lone user info "user_info", and a cleared session is an empty
        // string.
        for (const QString &key : {SessionStore::tokenKey, SessionStore::userInfoKey})
            if (settings.contains(key))
                keys << key;
        return keys.join(u',');
    }

    // There are two layers of optional here. The outer one is empty when no report came, the inner
    // one when no token is stored. Filling the outer one with "(no answer)" keeps a missing report
    // from passing as "no token" in a comparison with nullopt.
    std::optional<QString> currentToken() {
        return await<std::optional<QString>>(
                   [](auto done) { AuthService::getToken(nullptr, done); })
            .value_or(QStringLiteral("(no answer)"));
    }

    // Runs an operation and returns its one report. A late answer meets the requests' real
    // limit of 30 s on the manual clock: nothing is reported just short of it, then it fails.
    template <typename Result, typename Start> auto run(Delivery delivery, Start &&start) {
        // Only Late needs the clock to be moved. A truncated or refused answer fails by itself, so
        // it counts as prompt. The predicate tells the helper whether the request has reached the
        // server.
        return velka::test::awaitAroundDeadline<Result>(
            delivery == Delivery::Late ? Timing::NeverAnswers : Timing::Prompt, 30s,
            std::forward<Start>(start), [this] { return !server_->requests.isEmpty(); },
            kKeyringWait);
    }

    // The values are streamed in the order status, content type, body, delivery, so a table that
    // uses this must declare exactly those columns in that order, as logout_data() does.
    static void addDeliveryRows(const char *prefix, int status, const QByteArray &body) {
        const QByteArray json = "application/json";
        for (const auto &[name, delivery] : failedDeliveries)
            QTest::newRow((QByteArray(prefix) + name).constData())
                << status << json << body << int(delivery);
    }

private slots:
    // When a check fails here, Qt Test runs none of the test functions. That matters because
    // init() wipes the preferences, which must never be those of a real home directory.
    void initTestCase() {
        QVERIFY2(homeIsIsolated(), "run through CTest (tests/auth/run_in_session.sh)");
        QVERIFY(keyringMode());
    }

    // The server has to exist before the environment is loaded, because its address goes into
    // API_BASE_URL. Loading it anew for each row also undoes the dead address that a Refused row
    // leaves behind.
    void init() {
        SessionStore::resetSharedForTests();
        QSettings settings = preferences();
        settings.clear();
        settings.sync();
        server_ = std::make_unique<ScriptedHttpServer>();
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + server_->baseUrl() +
                                                "\nAPI_KEY=test-key");
    }

    void cleanup() { server_.reset(); }

    void verifyWithoutTokenSendsNothing() {
        ConsoleCapture console;
        const auto result = await<TokenVerificationResult>(
            [](auto done) { AuthService::verifyToken(nullptr, done); });
        QVERIFY(result);
        QVERIFY(!result->valid);
        QCOMPARE(result->reason, std::optional<QString>("no_token"));
        // The report can come before a wrongly sent request would arrive, so the server gets 50 ms
        // to receive one before the list is checked for being empty.
        QTest::qWait(50);
        QVERIFY(server_->requests.isEmpty());
        QCOMPARE(console.lines, QStringList());
    }

    void verify_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delivery");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QStringList>("lines");

        const QByteArray json = "application/json";
        const int whole = int(Delivery::Whole);
        const QString failed = QStringLiteral("verification_failed");
        // Builds the expected console output. An answer that was received logs its status first,
        // then a verdict or failure line. With an empty last argument only the status line is
        // expected, as for a 200 whose body can't be used; a failed delivery has no status and
        // expects no lines at all.
        auto lines = [](int status, const QString &last) {
            QStringList out{QStringLiteral("🔍 [토큰 검증] 상태 코드: ") + QString::number(status)};
            if (!last.isEmpty())
                out << last;
            return out;
        };
        const QString validLine = QStringLiteral("✅ [토큰 검증] 토큰 유효");
        const QString invalidLine =
            QStringLiteral("⚠️ [토큰 검증] 토큰 무효 - 로컬 인증 정보 삭제");
        auto failLine = [](int status) {
            return QStringLiteral("❌ [토큰 검증] 실패: ") + QString::number(status);
        };

        QTest::newRow("200 valid")
            << 200 << json << QByteArray("{\"valid\":true,\"userId\":5,\"user\":{\"id\":5}}")
            << whole << true << "" << false << lines(200, validLine);
        QTest::newRow("201 valid") << 201 << json << QByteArray("{\"valid\":true}") << whole << true
                                   << "" << false << lines(201, validLine);
        QTest::newRow("200 invalid clears the session")
            << 200 << json << QByteArray("{\"valid\":false,\"reason\":\"SESSION_REPLACED\"}")
            << whole << false << "SESSION_REPLACED" << true << lines(200, invalidLine);
        // A missing reason does not weaken the verdict: a boolean false in a successful answer is
        // enough to clear the session.
        QTest::newRow("invalid without a reason")
            << 200 << json << QByteArray("{\"valid\":false}") << whole << false << "" << true
            << lines(200, invalidLine);
        // The Korean reason only survives if the body is decoded with the charset from the header;
        // read as UTF-8, these bytes would not even be valid JSON.
        QTest::newRow("text in the charset named: UTF-16LE")
            << 200 << QByteArray("application/json; charset=utf-16le")
            << utf16le(QStringLiteral("{\"valid\":false,\"reason\":\"만료\"}")) << whole << false
            << "만료" << true << lines(200, invalidLine);
        // The two Korean characters take three UTF-8 bytes each, and Latin-1 turns every byte into
        // a character, so the expected reason is six characters long. The JSON syntax around it is
        // ASCII and still parses, so the verdict holds.
        QTest::newRow("no charset outside JSON reads as Latin-1")
            << 200 << QByteArray("text/plain")
            << QStringLiteral("{\"valid\":false,\"reason\":\"만료\"}").toUtf8() << whole << false
            << QString::fromLatin1(QStringLiteral("만료").toUtf8()) << true
            << lines(200, invalidLine);
        // From here on the status is 200 but the body gives no usable verdict. Such an answer
        // counts as a failed check, not as a rejected token, so the session must stay.
        QTest::newRow("valid missing") << 200 << json << QByteArray("{\"reason\":\"x\"}") << whole
                                       << false << failed << false << lines(200, {});
        // The text "false" is not the boolean false. Converting it loosely would sign the user out
        // on an answer that breaks the format.
        QTest::newRow("valid not a boolean") << 200 << json << QByteArray("{\"valid\":\"false\"}")
                                             << whole << false << failed << false << lines(200, {});
        QTest::newRow("malformed body") << 200 << json << QByteArray("{\"valid\":tru") << whole
                                        << false << failed << false << lines(200, {});
        // The byte 0xFF never occurs in valid UTF-8. Since the rest of the body says valid:false,
        // the row would clear the session if the bad byte were merely replaced instead of failing
        // the whole answer.
        QTest::newRow("bytes invalid in the charset")
            << 200 << QByteArray("application/json; charset=utf-8")
            << QByteArray("{\"valid\":false,\"reason\":\"\xff\"}") << whole << false << failed
            << false << lines(200, {});
        // The body says valid:false on purpose: under an error status it must not be believed, so
        // even a 401 leaves the session in place.
        for (int status : {401, 403, 404, 500, 503})
            QTest::newRow(qPrintable(QString::number(status)))
                << status << json << QByteArray("{\"valid\":false}") << whole << false << failed
                << false << lines(status, failLine(status));
        // The scripted body would clear the session if it counted, so the kept session shows that
        // an incomplete or absent answer is no verdict.
        for (const auto &[name, delivery] : failedDeliveries)
            QTest::newRow(name) << 200 << json << QByteArray("{\"valid\":false}") << int(delivery)
                                << false << failed << false << QStringList();
    }
    void verify() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, delivery);
        QFETCH(bool, valid);
        QFETCH(QString, reason);
        QFETCH(bool, cleared);
        QFETCH(QStringList, lines);
        QVERIFY(storeSession());
        answerWith(status, contentType, body, Delivery(delivery));

        // The capture starts after the session is stored and the answer scripted, so the
        // comparison sees the output of the verification alone.
        ConsoleCapture console;
        const auto result = run<TokenVerificationResult>(
            Delivery(delivery), [](auto done) { AuthService::verifyToken(nullptr, done); });
        QVERIFY(result);
        QCOMPARE(result->valid, valid);
        // An absent reason and an empty one both become "" here, which is why the valid rows and
        // the row without a reason expect the same value.
        QCOMPARE(result->reason.value_or(QString()), reason);
        QCOMPARE(console.ownLines(), lines);
        // The preferences and the service's own answer are checked separately, so a token left
        // behind in either place fails the row.
        QCOMPARE(storedKeys(), cleared ? QString() : QStringLiteral("jwt_token,user_info"));
        QCOMPARE(currentToken(), cleared ? std::nullopt : std::optional<QString>(storedToken));

        if (Delivery(delivery) == Delivery::Refused)
            return;
        // Exactly one request is expected, so a silent retry after a truncated or late answer
        // would fail here too.
        QCOMPARE(server_->requests.size(), 1);
        const ScriptedHttpServer::Request &request = server_->requests.first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/auth/verify-token");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.headers.value("x-api-key"), "test-key");
        // This endpoint takes the token in the JSON body, unlike logout, which sends it as a
        // bearer header.
        QVERIFY(!request.headers.contains("authorization"));
        QCOMPARE(request.body, QByteArray("{\"token\":\"") + storedToken.toUtf8() + "\"}");
    }

    void socialLogin_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delivery");
        // The message column has a third meaning: "*" accepts any text that is not empty. In
        // success rows the kind is 0 and is never read.
        QTest::addColumn<QString>("message"); // empty: success
        QTest::addColumn<int>("kind");

        const QByteArray json = "application/json";
        const int whole = int(Delivery::Whole);
        const QByteArray user = "{\"id\":9,\"provider\":\"google\",\"email\":\"lee@example.test\"}";
        const int status = int(ServiceError::Kind::Status);
        const int format = int(ServiceError::Kind::Format);

        QTest::newRow("200") << 200 << json
                             << "{\"token\":\"" + issuedToken.toUtf8() + "\",\"user\":" + user + "}"
                             << whole << "" << 0;
        QTest::newRow("201 like 200")
            << 201 << json << "{\"token\":\"" + issuedToken.toUtf8() + "\",\"user\":" + user + "}"
            << whole << "" << 0;
        QTest::newRow("access_token instead of token")
            << 200 << json
            << "{\"access_token\":\"" + issuedToken.toUtf8() + "\",\"user\":" + user + "}" << whole
            << "" << 0;
        // An empty token is treated like a missing one and fails as a format error, so it never
        // reaches the store as if it were a session.
        QTest::newRow("empty token") << 200 << json << "{\"token\":\"\",\"user\":" + user + "}"
                                     << whole << "Invalid login response" << format;
        QTest::newRow("no token at all") << 200 << json << "{\"user\":" + user + "}" << whole
                                         << "Invalid login response" << format;
        QTest::newRow("user missing") << 200 << json << QByteArray("{\"token\":\"t\"}") << whole
                                      << "Malformed login response: user is missing" << format;
        // The id is the text "9" and not a number; the expected message names the path of the
        // field that failed.
        QTest::newRow("user with a bad field")
            << 200 << json << QByteArray("{\"token\":\"t\",\"user\":{\"id\":\"9\"}}") << whole
            << "Malformed login response: user.id is not an integer" << format;
        QTest::newRow("malformed body")
            << 200 << json << QByteArray("{\"token\":\"t\",\"us") << whole
            << "Login response is not JSON" << int(ServiceError::Kind::Decoding);
        // The link message needs both the 403 status and this exact code as a JSON string. The
        // three rows that follow break one part each, with another code, a code inside an array
        // and a page that merely contains the words, and all fall back to the general message with
        // the status.
        QTest::newRow("403 kakao link")
            << 403 << json << QByteArray("{\"code\":\"KAKAO_LINK_REQUIRED\",\"message\":\"x\"}")
            << whole << "KAKAO_LINK_REQUIRED" << status;
        QTest::newRow("403 other code") << 403 << json << QByteArray("{\"code\":\"FORBIDDEN\"}")
                                        << whole << "소셜 로그인 실패: 403" << status;
        QTest::newRow("403 code not text")
            << 403 << json << QByteArray("{\"code\":[\"KAKAO_LINK_REQUIRED\"]}") << whole
            << "소셜 로그인 실패: 403" << status;
        QTest::newRow("403 not JSON")
            << 403 << QByteArray("text/html") << QByteArray("<h1>KAKAO_LINK_REQUIRED</h1>") << whole
            << "소셜 로그인 실패: 403" << status;
        // The body is empty of any code, so for a 409 the status alone must produce the message.
        // The loop below shows the reverse: the same code under another status does not.
        QTest::newRow("409") << 409 << json << QByteArray("{}") << whole << "ACCOUNT_LINK_REQUIRED"
                             << status;
        for (int code : {400, 401, 500, 502})
            QTest::newRow(qPrintable(QString::number(code)))
                << code << json << QByteArray("{\"code\":\"ACCOUNT_LINK_REQUIRED\"}") << whole
                << "소셜 로그인 실패: " + QString::number(code) << status;
        const QByteArray good = "{\"token\":\"t\",\"user\":{}}";
        // The wording of a transport failure is left open and only its kind is fixed, whereas the
        // timeout below has a text of its own.
        QTest::newRow("truncated body") << 200 << json << good << int(Delivery::Truncated) << "*"
                                        << int(ServiceError::Kind::Transport);
        QTest::newRow("no answer in time")
            << 200 << json << good << int(Delivery::Late) << "Request timed out"
            << int(ServiceError::Kind::TimedOut);
        QTest::newRow("connection refused") << 200 << json << good << int(Delivery::Refused) << "*"
                                            << int(ServiceError::Kind::Transport);
    }
    void socialLogin() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, delivery);
        QFETCH(QString, message);
        QFETCH(int, kind);
        // No session is stored beforehand, so when a failed login is followed by empty storage,
        // nothing was written along the way.
        answerWith(status, contentType, body, Delivery(delivery));

        ConsoleCapture console;
        const auto result = run<ServiceResult<LoginResponse>>(Delivery(delivery), [](auto done) {
            AuthService::socialLogin(googleIdToken, nullptr, done);
        });
        QVERIFY(result);
        if (message.isEmpty()) {
            QVERIFY2(result->ok(), result->ok() ? "" : qPrintable(result->error().message));
            QCOMPARE(result->value().token, issuedToken);
            QCOMPARE(currentToken(), std::optional<QString>(issuedToken));
            // Serialising the returned user again must give exactly the stored text, so what the
            // caller received and what a later start will read are the same.
            QCOMPARE(preferences().value(SessionStore::userInfoKey).toString(),
                     QString::fromUtf8(velka::services::userInfoText(result->value().user)));
            QCOMPARE(result->value().user.email, std::optional<QString>("lee@example.test"));
        } else {
            QVERIFY(!result->ok());
            if (message != "*")
                QCOMPARE(result->error().message, message);
            QVERIFY(!result->error().message.isEmpty());
            QCOMPARE(int(result->error().kind), kind);
            if (result->error().kind == ServiceError::Kind::Status)
                QCOMPARE(result->error().status, status);
            QCOMPARE(storedKeys(), QString());
        }
        // Neither the Google token nor the session token is ever printed.
        for (const QString &line : console.lines) {
            QVERIFY(!line.contains(googleIdToken));
            QVERIFY(!line.contains(issuedToken));
        }

        if (Delivery(delivery) == Delivery::Refused)
            return;
        QCOMPARE(server_->requests.size(), 1);
        const ScriptedHttpServer::Request &request = server_->requests.first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/auth/social-login");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.headers.value("x-api-key"), "test-key");
        QCOMPARE(request.headers.value("x-velka-platform"), "windows");
        QCOMPARE(request.body, QByteArray("{\"provider\":\"google\",\"token\":\"") +
                                   googleIdToken.toUtf8() + "\"}");
    }

    // The table has no column for an expected result, because every row must end alike: the
    // operation reports and both keys are gone, whatever the service said.
    void logout_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delivery");
        const QByteArray json = "application/json";
        QTest::newRow("200") << 200 << json << QByteArray("{\"success\":true}")
                             << int(Delivery::Whole);
        QTest::newRow("401") << 401 << json << QByteArray("{\"code\":\"SESSION_EXPIRED\"}")
                             << int(Delivery::Whole);
        QTest::newRow("500") << 500 << json << QByteArray() << int(Delivery::Whole);
        QTest::newRow("malformed") << 200 << json << QByteArray("{\"su") << int(Delivery::Whole);
        addDeliveryRows("", 200, "{\"success\":true}");
    }
    void logout() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, delivery);
        QVERIFY(storeSession());
        answerWith(status, contentType, body, Delivery(delivery));

        QVERIFY(
            run<void>(Delivery(delivery), [](auto done) { AuthService::logout(nullptr, done); }));
        QCOMPARE(storedKeys(), QString());
        QCOMPARE(currentToken(), std::nullopt);

        if (Delivery(delivery) == Delivery::Refused)
            return;
        QCOMPARE(server_->requests.size(), 1);
        const ScriptedHttpServer::Request &request = server_->requests.first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/auth/logout");
        QCOMPARE(request.headers.value("authorization"), "Bearer " + storedToken.toUtf8());
        QCOMPARE(request.headers.value("x-api-key"), "test-key");
        QCOMPARE(request.body, QByteArray());
    }

    // Storing only the user info leaves half a session. With no token there is nothing to tell the
    // service, yet the leftover key must still go.
    void logoutWithoutTokenSendsNothingAndStillClears() {
        UserInfo user;
        QVERIFY(awaitDone([&](auto done) { AuthService::saveUserInfo(user, nullptr, done); }));
        QCOMPARE(storedKeys(), QStringLiteral("user_info"));
        QVERIFY(awaitDone([](auto done) { AuthService::logout(nullptr, done); }));
        QCOMPARE(storedKeys(), QString());
        QTest::qWait(50);
        QVERIFY(server_->requests.isEmpty());
    }

    void callerGoneMidRequest() {
        // The screen that asked is gone: no callback, but a logout still ends the session and
        // a rejected token is still cleared.
        QVERIFY(storeSession());
        // The 100 ms delay leaves room to delete the context after the request has arrived and
        // before the answer is sent.
        server_->answer.chunks = {"{\"valid\":false}"};
        server_->answer.delayBeforeHeadMs = 100;
        auto *context = new QObject;
        bool called = false;
        AuthService::verifyToken(context, [&](TokenVerificationResult) { called = true; });
        // Waiting for the request first makes sure the context dies in the middle of the exchange
        // and not before anything was sent.
        QTRY_COMPARE(server_->requests.size(), 1);
        delete context;
        // The cleared keys show that the answer has been handled, so only after this does an unset
        // flag prove that the callback was dropped.
        QTRY_COMPARE(storedKeys(), QString());
        QVERIFY(!called);

        // The first half cleared the session, so a new one is needed. The same server goes on
        // counting, which is why the logout is its second request.
        QVERIFY(storeSession());
        server_->answer.chunks = {"{\"success\":true}"};
        context = new QObject;
        AuthService::logout(context, [&] { called = true; });
        QTRY_COMPARE(server_->requests.size(), 2);
        delete context;
        QTRY_COMPARE(storedKeys(), QString());
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(AuthServiceTest)
#include "test_auth_service.moc"
