// Every authentication operation against velka-sim over loopback: real sign-ins, sessions
// that the service ends, refusals, and the simulator's injected faults. The session lives in
// a real keyring, or in memory only where no Secret Service answers.
#include "around_deadline.h"
#include "auth_test_support.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "services/auth_service.h"
#include "services/session_expiry.h"
#include "services/session_store.h"

using namespace std::chrono_literals;
using velka::services::AuthService;
using velka::services::LoginResponse;
using velka::services::ServiceError;
using velka::services::ServiceResult;
using velka::services::SessionStore;
using velka::services::TokenVerificationResult;
using velka::services::UserInfo;
using velka::sim::AccountState;
using namespace auth_test;

namespace {

const QString email = QStringLiteral("park@example.test");

// Runs an operation and returns its one report. When the service is told to answer late,
// the requests' real limit of 30 s passes on the manual clock, and not a moment early.
template <typename Result, typename Start> auto run(const QString &fault, Start &&start) {
    // The fault text also selects the timing: "delay:600000" makes the helper run the clock up to
    // the limit, "status:500" does not. Any delay counts as never answering, so the tests with
    // short real delays start their operations directly instead of through this function.
    const Timing timing =
        fault.startsWith(QLatin1String("delay")) ? Timing::NeverAnswers : Timing::Prompt;
    // The empty argument is where the scripted-server tests pass a check that the request has
    // arrived. The simulator does not record a request that times out, so there is nothing to ask
    // it here.
    return velka::test::awaitAroundDeadline<Result>(timing, 30s, std::forward<Start>(start), {},
                                                    kKeyringWait);
}

// The fault given here only chooses the timing. The simulator has to be told about it separately
// with fixture_.fault(), and both must get matching text, or the wait will not fit the answer.
std::optional<ServiceResult<LoginResponse>> socialLogin(const QString &idToken,
                                                        const QString &fault = {}) {
    return run<ServiceResult<LoginResponse>>(
        fault, [&](auto done) { AuthService::socialLogin(idToken, nullptr, done); });
}

std::optional<TokenVerificationResult> verify(const QString &fault = {}) {
    return run<TokenVerificationResult>(fault,
                                        [](auto done) { AuthService::verifyToken(nullptr, done); });
}

// True means only that the logout reported. It says nothing about the service's answer, which the
// tests read from the simulator's last request.
bool logout(const QString &fault = {}) {
    return run<void>(fault, [](auto done) { AuthService::logout(nullptr, done); });
}

// A missing report turns into "(no answer)", so it can be mistaken neither for an absent token nor
// for a real one.
std::optional<QString> storedToken() {
    return await<std::optional<QString>>([](auto done) { AuthService::getToken(nullptr, done); })
        .value_or(QStringLiteral("(no answer)"));
}

// The session is still there: protected in the preferences with a keyring, in memory only
// without one.
bool sessionKept() {
    QSettings settings = preferences();
    settings.sync();
    const std::optional<QString> token = storedToken();
    // The last comparison works both ways. With a keyring the token's key must be in the
    // preferences; without one it must not be, since the token may then live in memory only. The
    // user info is expected in the preferences in both modes.
    return token && !token->isEmpty() && settings.contains(SessionStore::userInfoKey) &&
           settings.contains(SessionStore::tokenKey) == keyringMode();
}

// This looks at the preferences alone. A token held in memory would not show, so several tests
// also compare storedToken() with nullopt.
bool nothingStored() {
    QSettings settings = preferences();
    settings.sync();
    return !settings.contains(SessionStore::tokenKey) &&
           !settings.contains(SessionStore::userInfoKey);
}

// Faults that every authentication endpoint can suffer.
void addAuthFaultRows() {
    // Each text is used twice in a test: to set the fault on the simulator and to choose the
    // timing of the call.
    QTest::addColumn<QString>("fault");
    QTest::newRow("500") << "status:500";
    QTest::newRow("401") << "status:401";
    QTest::newRow("dropped connection") << "drop";
    QTest::newRow("no answer in time") << "delay:600000"; // never within a test
    QTest::newRow("malformed body") << "malformed";
    QTest::newRow("truncated body") << "truncate";
}

} // namespace

// Each test, and each row of a table, gets a newly started simulator and empty preferences. Tests
// then compare three views after an operation: the result reported to the caller, what is stored
// locally, and what the simulator recorded or still holds as an active session.
class AuthSimTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    // Borrowed from fixture_, which owns the simulator. It is valid only between init() and
    // cleanup().
    velka::sim::SimServer *sim_ = nullptr;

    // Every call asks for a new id token for the same account, so calling it again within a test
    // is a fresh sign-in. Callers must check the result, because the later steps rely on a stored
    // session.
    bool signIn() {
        const auto result = socialLogin(sim_->issueIdToken(email, QStringLiteral("박벨카")));
        return result && result->ok();
    }

private slots:
    // Two modes are accepted, with a keyring or without a session bus. Any other value fails here,
    // and Qt Test then runs none of the tests, so the preferences are not cleared outside the
    // isolated home.
    void initTestCase() {
        QVERIFY2(homeIsIsolated(), "run through CTest (tests/auth/run_in_session.sh)");
        QVERIFY(mode() == QLatin1String("keyring") || mode() == QLatin1String("no-bus"));
    }

    // Old state is removed before the simulator starts. If the start fails, Qt Test skips the test
    // body, so sim_ is not used while it is null.
    void init() {
        SessionStore::resetSharedForTests();
        QSettings settings = preferences();
        settings.clear();
        settings.sync();
        QVERIFY(fixture_.start());
        sim_ = fixture_.sim.get();
    }

    void cleanup() {
        sim_ = nullptr;
        fixture_.stop();
    }

    void signInVerifyAndLogOut() {
        ConsoleCapture console;
        const QString idToken = sim_->issueIdToken(email, QStringLiteral("박벨카"));
        auto login = socialLogin(idToken);
        QVERIFY(login);
        QVERIFY2(login->ok(), login->ok() ? "" : qPrintable(login->error().message));
        // The account is not known to the simulator yet, so the first sign-in creates it and gets
        // 201; the later one for the same address gets 200.
        QCOMPARE(sim_->lastRequest(QStringLiteral("/auth/social-login")).status, 201);
        const velka::sim::RecordedRequest request =
            sim_->lastRequest(QStringLiteral("/auth/social-login"));
        QCOMPARE(request.header("X-Velka-Platform"), "windows");
        QCOMPARE(request.header("x-api-key"), ClientSimFixture::kApiKey);
        const QString firstToken = login->value().token;
        QCOMPARE(login->value().user.email, std::optional<QString>(email));
        QCOMPARE(storedToken(), std::optional<QString>(firstToken));
        QVERIFY(sim_->hasActiveSession(email));
        // The session token must not be found as plain bytes in any file the helper searches, with
        // a keyring or without one.
        QCOMPARE(filesContaining(firstToken.toUtf8()), QStringList());

        // Drops the output of the sign-in, so that the comparison below sees exactly the two lines
        // of the verification.
        console.lines.clear();
        auto result = verify();
        QVERIFY(result);
        QVERIFY(result->valid);
        QVERIFY(result->user);
        QCOMPARE(result->user->email, std::optional<QString>(email));
        QCOMPARE(console.ownLines(), QStringList({QStringLiteral("🔍 [토큰 검증] 상태 코드: 200"),
                                                  QStringLiteral("✅ [토큰 검증] 토큰 유효")}));
        const auto user = await<ServiceResult<std::optional<UserInfo>>>(
            [](auto done) { AuthService::getUserInfo(nullptr, done); });
        // The three conditions unwrap one layer each and must keep this order: a report came, the
        // read succeeded, and a user was stored.
        QVERIFY(user && user->ok() && user->value());
        QCOMPARE(user->value()->email, std::optional<QString>(email));

        // A returning account gets 200, and a new session that replaces the first.
        login = socialLogin(sim_->issueIdToken(email));
        QVERIFY(login && login->ok());
        QCOMPARE(sim_->lastRequest(QStringLiteral("/auth/social-login")).status, 200);
        QVERIFY(login->value().token != firstToken);
        QCOMPARE(storedToken(), std::optional<QString>(login->value().token));

        QVERIFY(logout());
        const velka::sim::RecordedRequest out = sim_->lastRequest(QStringLiteral("/auth/logout"));
        QCOMPARE(out.status, 200);
        QCOMPARE(out.header("Authorization"), "Bearer " + login->value().token.toUtf8());
        // The logout has to end the session on both sides, so the simulator is asked as well as
        // the local storage.
        QVERIFY(!sim_->hasActiveSession(email));
        QVERIFY(nothingStored());
        for (const QString &line : console.lines) {
            QVERIFY(!line.contains(firstToken));
            QVERIFY(!line.contains(login->value().token));
            QVERIFY(!line.contains(idToken));
        }
    }

    void sessionsTheServiceEnded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("lifetime over") << "expired";
        QTest::newRow("signed in on another PC") << "elsewhere";
    }
    void sessionsTheServiceEnded() {
        QFETCH(QString, how);
        QVERIFY(signIn());
        // The token is copied before the session ends, because the board request below needs it by
        // value and verify() will remove it from the store.
        const std::optional<QString> token = storedToken();
        QVERIFY(token && !token->isEmpty());
        // Both branches leave the local token in place and make it useless at the service: one
        // ends its lifetime, the other issues a newer session for the same account.
        if (how == "expired")
            QVERIFY(sim_->expireSession(email));
        else
            QVERIFY(!sim_->issueSessionToken(email).isEmpty());

        // An authenticated desktop endpoint answers 401, which the pages hand to the gate.
        const auto board = fixture_.board(*token);
        QVERIFY(board);
        int expiredCalls = 0;
        QVERIFY(velka::services::handleSessionEnd(*board, [&] { ++expiredCalls; }));
        QCOMPARE(expiredCalls, 1);

        // The verify endpoint says so in its body, and the session is cleared.
        const auto result = verify();
        QVERIFY(result);
        QVERIFY(!result->valid);
        QVERIFY(result->reason && !result->reason->isEmpty());
        // "verification_failed" is the client's own word for a check without a verdict, and such a
        // check keeps the session. A different reason shows that the service's verdict came
        // through, which is what justifies the clearing checked next.
        QVERIFY(result->reason != QStringLiteral("verification_failed"));
        QVERIFY(nothingStored());

        // Logging out of an ended session: the service's 401 changes nothing locally.
        QVERIFY(signIn());
        QVERIFY(sim_->expireSession(email));
        QVERIFY(logout());
        QCOMPARE(sim_->lastRequest(QStringLiteral("/auth/logout")).status, 401);
        QVERIFY(nothingStored());
    }

    void socialLoginRefusals_data() {
        QTest::addColumn<int>("state"); // -1: a Normal account
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("forged");
        QTest::addColumn<QString>("message"); // "*": the transport's or reader's own words
        QTest::addColumn<int>("kind");
        // A negative state means that the test adds no account beforehand and the sign-in deals
        // with an ordinary one.
        const int normal = -1;
        const int status = int(ServiceError::Kind::Status);
        QTest::newRow("403 kakao link") << int(AccountState::KakaoLinkRequired) << "" << false
                                        << "KAKAO_LINK_REQUIRED" << status;
        QTest::newRow("409 account link") << int(AccountState::AccountLinkRequired) << "" << false
                                          << "ACCOUNT_LINK_REQUIRED" << status;
        QTest::newRow("401 forged id token")
            << normal << "" << true << "소셜 로그인 실패: 401" << status;
        // The injected 403 does not carry the link code, so it must give the general message,
        // unlike the first row, where the account's state produces the same status with the code.
        QTest::newRow("403 without the code")
            << normal << "status:403" << false << "소셜 로그인 실패: 403" << status;
        QTest::newRow("500") << normal << "status:500" << false << "소셜 로그인 실패: 500"
                             << status;
        QTest::newRow("dropped connection")
            << normal << "drop" << false << "*" << int(ServiceError::Kind::Transport);
        QTest::newRow("no answer in time")
            << normal << "delay:600000" << false << "*" << int(ServiceError::Kind::TimedOut);
        QTest::newRow("malformed body")
            << normal << "malformed" << false << "*" << int(ServiceError::Kind::Decoding);
        QTest::newRow("truncated body")
            << normal << "truncate" << false << "*" << int(ServiceError::Kind::Transport);
    }
    void socialLoginRefusals() {
        QFETCH(int, state);
        QFETCH(QString, fault);
        QFETCH(bool, forged);
        QFETCH(QString, message);
        QFETCH(int, kind);
        if (state >= 0)
            sim_->addAccount(email, AccountState(state));
        QVERIFY(fixture_.fault(QStringLiteral("social-login"), fault));
        QString idToken = sim_->issueIdToken(email);
        // One character near the end becomes 'A', or 'B' if it was 'A' already. The token
        // therefore always changes while its length stays the same.
        if (forged)
            idToken[idToken.size() - 2] = idToken[idToken.size() - 2] == u'A' ? u'B' : u'A';

        const auto result = socialLogin(idToken, fault);
        QVERIFY(result);
        QVERIFY(!result->ok());
        if (message != "*")
            QCOMPARE(result->error().message, message);
        QVERIFY(!result->error().message.isEmpty());
        QCOMPARE(int(result->error().kind), kind);
        // Preferences and service are both checked, since without a keyring a token stored by
        // mistake would appear only in the second.
        QVERIFY(nothingStored());
        QCOMPARE(storedToken(), std::nullopt);
        // A timed-out request is never recorded there; Qt may send again over a fresh connection
        // when a reused one is dropped.
        if (!fault.startsWith(QLatin1String("delay")))
            QVERIFY(sim_->requestCount(QStringLiteral("/auth/social-login")) >= 1);
    }

    void verifyFaultsKeepTheSession_data() { addAuthFaultRows(); }
    void verifyFaultsKeepTheSession() {
        QFETCH(QString, fault);
        QVERIFY(signIn());
        const std::optional<QString> token = storedToken();
        // The fault is set after the sign-in and on this endpoint alone, so the session under test
        // was made by a healthy service.
        QVERIFY(fixture_.fault(QStringLiteral("verify-token"), fault));

        const auto result = verify(fault);
        QVERIFY(result);
        QVERIFY(!result->valid);
        // The 401 row belongs here too: an error status is not a verdict on the token, which comes
        // only in the body of a successful answer.
        QCOMPARE(result->reason, std::optional<QString>(QStringLiteral("verification_failed")));
        QVERIFY(sessionKept());
        QCOMPARE(storedToken(), token);

        // Once the service is healthy again, the same session verifies.
        sim_->resetFaults();
        const auto again = verify();
        QVERIFY(again && again->valid);
    }

    void logoutFaultsStillSignOut_data() { addAuthFaultRows(); }
    void logoutFaultsStillSignOut() {
        QFETCH(QString, fault);
        QVERIFY(signIn());
        // Only the first logout suffers the fault; the second one shows that the first reached
        // the service (a timed-out request is never recorded there).
        QVERIFY(fixture_.fault(QStringLiteral("logout"), fault + QStringLiteral(",count:1")));
        // The plain fault is passed here, without the count, because it only selects the timing.
        // For "delay:600000" the simulator was given "delay:600000,count:1".
        QVERIFY(logout(fault));
        QVERIFY(nothingStored());
        QCOMPARE(storedToken(), std::nullopt);

        QVERIFY(signIn());
        QVERIFY(logout());
        QCOMPARE(sim_->lastRequest(QStringLiteral("/auth/logout")).status, 200);
        QVERIFY(!sim_->hasActiveSession(email));
        QVERIFY(nothingStored());
    }

    // A check or a logout whose answer comes after a newer sign-in leaves the newer session
    // alone; without one, the session it sent still ends.
    void lateAnswerSparesANewerSession_data() {
        // The expected answers show that the service judges the old token after its delay. With a
        // newer sign-in in between, verify hears "session_replaced" and logout gets 401; without
        // one, the logout still finds its session and gets 200.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("newerSignIn");
        QTest::addColumn<QString>("answer"); // verify's reason, or logout's status
        QTest::newRow("verify, newer sign-in") << "verify-token" << true << "session_replaced";
        QTest::newRow("verify, session expired") << "verify-token" << false << "token_expired";
        QTest::newRow("logout, newer sign-in") << "logout" << true << "401";
        QTest::newRow("logout alone") << "logout" << false << "200";
    }
    void lateAnswerSparesANewerSession() {
        QFETCH(QString, endpoint);
        QFETCH(bool, newerSignIn);
        QFETCH(QString, answer);
        const bool verifying = endpoint == QLatin1String("verify-token");
        QVERIFY(signIn());
        const std::optional<QString> oldToken = storedToken();
        QVERIFY(oldToken && !oldToken->isEmpty());
        // The session is expired before the request starts, since in this row nothing happens
        // during the delay and the service must still reject the token.
        if (verifying && !newerSignIn)
            QVERIFY(sim_->expireSession(email));
        QVERIFY(fixture_.fault(endpoint, QStringLiteral("delay:400")));

        // The request's own limit stands still; only the service's delay passes.
        velka::clock::ManualClock clock(QDateTime::currentDateTime());
        velka::clock::ScopedClock useClock(clock);
        velka::test::Reports<TokenVerificationResult> verified;
        velka::test::Reports<void> loggedOut;
        // The operation is only started here and its report collected later, because the test has
        // to act while the request is pending.
        if (verifying)
            AuthService::verifyToken(nullptr, verified.callback());
        else
            AuthService::logout(nullptr, loggedOut.callback());
        // The request with the old token is under way once its deadline timer runs.
        QVERIFY(QTest::qWaitFor([&] { return clock.activeTimerCount() > 0; }, 5000));

        QString newToken;
        // Only the token is replaced, first at the service and then locally. The user info of the
        // first sign-in stays, which is why sessionKept() can still find both parts at the end.
        if (newerSignIn) {
            newToken = sim_->issueSessionToken(email);
            QVERIFY(!newToken.isEmpty());
            QVERIFY(awaitDone([&](auto done) { AuthService::saveToken(newToken, nullptr, done); }));
        }

        if (verifying) {
            const auto result = verified.one(kKeyringWait);
            QVERIFY(result);
            QVERIFY(!result->valid);
            QCOMPARE(result->reason, std::optional<QString>(answer));
            // The request must carry the old token although the store already holds the new one;
            // otherwise the service would have judged the wrong session.
            QCOMPARE(sim_->lastRequest(QStringLiteral("/auth/verify-token")).body,
                     QByteArray(R"({"token":")" + oldToken->toUtf8() + R"("})"));
        } else {
            QVERIFY(loggedOut.one(kKeyringWait));
            const velka::sim::RecordedRequest out =
                sim_->lastRequest(QStringLiteral("/auth/logout"));
            QCOMPARE(QString::number(out.status), answer);
            QCOMPARE(out.header("Authorization"), "Bearer " + oldToken->toUtf8());
        }

        // The rejection, or the logout, concerned the old token only. The newer session must
        // survive in the store and also at the service, where a logout sent with the new token
        // would have ended it.
        if (newerSignIn) {
            QCOMPARE(storedToken(), std::optional<QString>(newToken));
            QVERIFY(sessionKept());
            QVERIFY(sim_->hasActiveSession(email));
        } else {
            QVERIFY(nothingStored());
            QCOMPARE(storedToken(), std::nullopt);
        }
    }

    // A login whose caller went while the service made the session (a cancelled or replaced
    // sign-in) stores nothing and ends that session on the service.
    void loginWhoseCallerWentStoresNothing() {
        QVERIFY(fixture_.fault(QStringLiteral("social-login"), QStringLiteral("delay:300")));
        // The request's own limit stands still; only the service's delay passes.
        velka::clock::ManualClock clock(QDateTime::currentDateTime());
        velka::clock::ScopedClock useClock(clock);
        // Owned by a pointer so that the test can choose the moment the caller disappears.
        auto caller = std::make_unique<QObject>();
        velka::test::Reports<ServiceResult<LoginResponse>> reports;
        AuthService::socialLogin(sim_->issueIdToken(email), caller.get(), reports.callback());
        // A running deadline timer means the request is under way. Destroying the caller sooner
        // could stop the login before the service made a session, and there would be nothing to
        // clean up.
        QVERIFY(QTest::qWaitFor([&] { return clock.activeTimerCount() > 0; }, 5000));
        caller.reset();

        const QString logoutPath = QStringLiteral("/auth/logout");
        // Nobody in this test calls logout, so the one request on this path comes from the
        // abandoned login itself. kKeyringWait is converted to whole milliseconds, which is what
        // qWaitFor() takes.
        QVERIFY(QTest::qWaitFor([&] { return sim_->requestCount(logoutPath) == 1; },
                                int(std::chrono::milliseconds(kKeyringWait).count())));
        QCOMPARE(sim_->requestCount(QStringLiteral("/auth/social-login")), 1);
        // A 200 shows that the logout named the session just made; with an ended or replaced one
        // the simulator answers 401.
        QCOMPARE(sim_->lastRequest(logoutPath).status, 200);
        QVERIFY(!sim_->hasActiveSession(email));
        QVERIFY(nothingStored());
        QCOMPARE(storedToken(), std::nullopt);
        // Checked last, when the login has been answered and its session ended, so a report sent
        // by mistake would already have been counted.
        QCOMPARE(reports.count(), 0);
    }

    void verifyWithoutSessionAsksNothing() {
        const auto result = verify();
        QVERIFY(result);
        QCOMPARE(result->reason, std::optional<QString>(QStringLiteral("no_token")));
        QVERIFY(logout());
        // The count without a path covers all endpoints, so neither the verification nor the
        // logout has contacted the service.
        QCOMPARE(sim_->requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(AuthSimTest)
#include "test_auth_sim.moc"
