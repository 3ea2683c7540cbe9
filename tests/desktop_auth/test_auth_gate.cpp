// The sign-in gate against velka-sim over loopback: what it asks of the window host, the
// sign-in run end to end by a test browser, the failure texts, the offline retry on a manual
// clock, logout and an ended session, the two links, and screenshots of every screen.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/auth/desktop_google_login.h"
#include "desktop/browser_launcher.h"
#include "font_loader.h"
#include "method_channel.h"
#include "screenshot_dir.h"
#include "services/auth_service.h"
#include "test_browser.h"
#include "theme/app_images.h"
#include "theme/app_style.h"
#include "theme/theme_scope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::setBrowserLauncher;
using velka::desktop::auth::DesktopAuthGate;
using velka::desktop::auth::DesktopGoogleLogin;
using velka::services::AuthService;
using velka::theme::Brightness;
using Status = DesktopAuthGate::Status;

namespace {

// Both sides read this pair: startSim puts it in the simulator's options and loadSettings in the
// client's settings, so a change here keeps the two in step.
const QString kClientId = QStringLiteral("123-desktop.apps.googleusercontent.com");
const QString kClientSecret = QStringLiteral("GOCSPX-gate-secret");
const QString kVerifyPath = QStringLiteral("/auth/verify-token");

// A service that is there but cannot answer: every request gets 503, so every check fails,
// and each one is counted.
class UnavailableService : public QTcpServer {
public:
    // Counts complete request headers, not connections. The offline test reads it to tell exactly
    // how many checks the gate has made.
    int requests = 0;

    // Returns false if the port cannot be bound. The offline test passes the port the simulator
    // has just given up, because the gate's settings still name that port.
    bool listenOn(quint16 port) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A header can arrive in pieces, so the bytes are gathered per socket until
                    // the blank line that ends it. A body is not waited for, since the answer does
                    // not depend on it.
                    received_[socket] += socket->readAll();
                    if (!received_[socket].contains("\r\n\r\n"))
                        return;
                    // With the buffer gone, bytes that arrive later start from empty, so the
                    // header just answered cannot be counted twice.
                    received_.remove(socket);
                    ++requests;
                    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    // Closes only after the pending answer is written; the disconnected signal
                    // then deletes the socket.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return listen(QHostAddress(QHostAddress::LocalHost), port);
    }

private:
    QHash<QTcpSocket *, QByteArray> received_;
};

} // namespace

// Drives one gate per test. init installs a manual clock, a window host that records its calls and
// a browser launcher that records its URLs. A test then usually calls startSim, stores a session
// if it needs one, calls showGate and waits for a status. The order matters, because showing the
// gate starts its check against whatever settings and token are there at that moment.
class TestAuthGate : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    // Time as the code under test sees it, moved on by advance() alone. useClock_ is built from
    // this object, so it is declared after it and reset before it.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScopedClock> useClock_;
    // Owns the widget tree, the gate included once the layout has taken it. Resetting it is how a
    // test makes the gate go away, and scope_ and gate_ may be used only while it lives.
    std::unique_ptr<QWidget> root_;
    velka::theme::ThemeScope *scope_ = nullptr;
    DesktopAuthGate *gate_ = nullptr;
    // Methods asked of the window channel, in order of arrival. Tests compare the whole list, so
    // an extra or repeated request fails them too.
    QStringList calls_;
    QList<QUrl> opened_;
    // When false, the launcher only records the URL and no browser comes back, so a sign-in stays
    // pending. The cancel test and the "busy" picture rely on that.
    bool follow_ = false;
    int built_ = 0;
    // The callbacks handed over with the latest signed-in screen. Building another screen
    // overwrites them, so a test that needs those of an earlier stay must copy them first.
    std::function<void()> logout_;
    std::function<void()> expired_;
    // Turns null when the screen is deleted, which lets a test tell a deleted screen from a hidden
    // one.
    QPointer<QWidget> screen_;

    // The simulator with the desktop client; extraSettings are appended to the defaults.
    bool startSim(velka::sim::SimOptions options = {}, const QString &extraSettings = {}) {
        // These three replace whatever the caller passed; other options, such as googleEmail and
        // port, are kept.
        options.autoApprove = true;
        options.clientId = kClientId;
        options.clientSecret = kClientSecret;
        if (!fixture_.start(options))
            return false;
        // Only after the start, because the settings are built from the running simulator's base
        // URL.
        loadSettings(extraSettings);
        return true;
    }

    void loadSettings(const QString &extraSettings = {}) {
        const QString base = fixture_.sim->baseUrl();
        QStringList lines = {
            "API_BASE_URL=" + base,
            "API_KEY=" + QString::fromLatin1(ClientSimFixture::kApiKey),
            "GOOGLE_DESKTOP_CLIENT_ID=" + kClientId,
            "GOOGLE_DESKTOP_CLIENT_SECRET=" + kClientSecret,
            "GOOGLE_AUTH_ENDPOINT=" + base + "/google/o/oauth2/v2/auth",
            "GOOGLE_TOKEN_ENDPOINT=" + base + "/google/token",
            "WEB_BASE_URL=" + base + "/web/",
        };
        // A key given again replaces the default.
        const QStringList extra = extraSettings.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : extra) {
            // The "=" is put back on the key so that only the very same key is replaced. An extra
            // line for WEB_BASE_URL removes the default starting with "WEB_BASE_URL=", while a
            // longer key that merely begins with the same letters would stay.
            const QString key = line.section(u'=', 0, 0) + u'=';
            lines.removeIf([&key](const QString &kept) { return kept.startsWith(key); });
        }
        velka::config::DesktopEnv::loadFromText((lines + extra).join(u'\n') + u'\n');
    }

    // Needs a running simulator, which issues the token, and must come before showGate, which
    // reads it. The default address is the one rejectedStoredTokenSignsOut expires, so the two
    // must stay equal.
    bool storeSession(const QString &email = QStringLiteral("gate@velka.test")) {
        const QString token = fixture_.sim->issueSessionToken(email);
        return velka::test::awaitDone(
            [&](auto done) { AuthService::saveToken(token, nullptr, done); });
    }

    // Keeps "no token" apart from "no answer". An empty result means the store answered that it
    // holds nothing; if the callback never came, the placeholder text is returned, so a check such
    // as !storedToken() fails instead of passing by accident.
    std::optional<QString> storedToken() {
        return velka::test::awaitOnce<std::optional<QString>>(
                   [](auto done) { AuthService::getToken(nullptr, done); })
            .value_or(QStringLiteral("(no answer)"));
    }

    // The gate filling a 400 × 560 root in the given brightness, shown (which starts its check).
    DesktopAuthGate *showGate(Brightness brightness = Brightness::Light) {
        root_ = std::make_unique<QWidget>();
        scope_ = new velka::theme::ThemeScope(root_.get(), brightness);
        auto *layout = new QVBoxLayout(root_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The gate calls this builder when it needs a signed-in screen. The builder keeps the two
        // callbacks so that tests can act as that screen, and built_ shows whether a screen was
        // made once, again or not at all.
        gate_ = new DesktopAuthGate(
            [this](std::function<void()> logout, std::function<void()> expired) {
                ++built_;
                logout_ = std::move(logout);
                expired_ = std::move(expired);
                auto *screen = new QLabel(QStringLiteral("signed-in screen"));
                screen->setObjectName(QStringLiteral("builtScreen"));
                screen_ = screen;
                return screen;
            });
        layout->addWidget(gate_);
        root_->resize(400, 560);
        root_->show();
        if (!QTest::qWaitForWindowExposed(root_.get()))
            return nullptr;
        return gate_;
    }

    // Lets queued window requests and callbacks through, then says what the host saw.
    QStringList settledCalls() {
        // Real time, not the manual clock. The pause also gives an unwanted extra request the
        // chance to show up before the list is compared.
        QTest::qWait(50);
        return calls_;
    }

    // Looks below the gate for a visible widget with this object name and of type T. Null means
    // absent, hidden or of another type, so !shown(...) is the check that the user does not see
    // it.
    template <typename T = QWidget> T *shown(const char *name) const {
        // Replaced controls linger hidden until deleted; only the visible one counts.
        for (T *widget : gate_->findChildren<T *>(QString::fromLatin1(name))) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    // The 10 s limit is real time and leaves the manual clock alone. It returns at once if the
    // status already holds, so a test waiting for a return to the same status must first see it
    // change.
    static bool waitFor(DesktopAuthGate *gate, Status status) {
        return QTest::qWaitFor([gate, status] { return gate->status() == status; }, 10000);
    }

    // A null button is recorded as a failure and ends this helper, but not the test that called
    // it.
    void click(QAbstractButton *button) {
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
    }

    // Runs before each test and each data row, so no call, URL or callback is carried over from
    // the row before.
    void init() {
        calls_.clear();
        opened_.clear();
        follow_ = false;
        built_ = 0;
        logout_ = {};
        expired_ = {};
        clock_ = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        useClock_ = std::make_unique<ScopedClock>(*clock_);
        // Answers success to each method, so the gate meets a window host that accepts whatever it
        // asks.
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel),
                                   [this](const QString &method, const QVariant &) {
                                       calls_.append(method);
                                       return velka::channel::ChannelReply::success();
                                   });
        setBrowserLauncher([this](const QUrl &url) {
            opened_.append(url);
            // Only the sign-in address is followed. The links to the web site are recorded and go
            // no further, even with follow_ set.
            if (follow_ && url.path().contains(QLatin1String("/google/"))) {
                // A real browser comes back on its own time, after signIn has returned.
                QTimer::singleShot(0, [url] { TestBrowser().follow(url); });
            }
            return true;
        });
    }

    // The widget tree goes first, so the gate is gone before the token store is cleared and the
    // simulator and clock are taken from under it. The launcher and the channel handler capture
    // this object, so both are replaced at the end.
    void cleanup() {
        root_.reset();
        gate_ = nullptr;
        QVERIFY(velka::test::awaitDone([](auto done) { AuthService::clearAuth(nullptr, done); }));
        fixture_.stop();
        useClock_.reset();
        clock_.reset();
        setBrowserLauncher({});
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel), {});
    }

    // --- start ------------------------------------------------------------------------------

    void noStoredTokenCompactsOnce() {
        // With an empty store the gate ends signed out and asks for the small window exactly once.
        // The full comparison of the list would also catch a second "compact".
        QVERIFY(startSim());
        DesktopAuthGate *gate = showGate();
        QVERIFY(gate);
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("compact")});
        QVERIFY(gate->compacted());
        QVERIFY(shown<QPushButton>("gateSignIn"));
        QCOMPARE(shown<QPushButton>("gateSignIn")->text(), QStringLiteral("Google로 로그인"));
        QVERIFY(!shown("gateSpinner"));
        QCOMPARE(built_, 0);
        QVERIFY(!gate->signedInScreen());
    }

    void validStoredTokenExpandsWithoutCompacting() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        DesktopAuthGate *gate = showGate();
        QVERIFY(gate);
        QVERIFY(waitFor(gate, Status::SignedIn));
        // The list holds "expand" alone, so a user with a valid session never sees the window
        // shrink first.
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("expand")});
        QCOMPARE(built_, 1);
        QVERIFY(gate->signedInScreen() && gate->signedInScreen()->isVisible());
        QVERIFY(!shown("gateSignInPage"));
    }

    void slowServiceKeepsTheSpinner() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        // The answer is held back and the manual clock is not moved, so the gate has no outcome to
        // act on and must stay in Checking.
        QVERIFY(fixture_.fault(QStringLiteral("verify-token"), QStringLiteral("delay:600000")));
        DesktopAuthGate *gate = showGate();
        QVERIFY(gate);
        QTest::qWait(300);
        QCOMPARE(gate->status(), Status::Checking);
        QVERIFY(shown("gateSpinner"));
        QVERIFY(!shown("gateSignIn"));
        QVERIFY(!shown("gateRetry"));
        // The window keeps its size until the outcome is known.
        QCOMPARE(settledCalls(), QStringList());
    }

    void rejectedStoredTokenSignsOut() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        // The session ends at the simulator while its token stays stored. The gate therefore finds
        // out from its first check, and signs out without the notice that a session ending on the
        // signed-in screen brings.
        QVERIFY(fixture_.sim->expireSession(QStringLiteral("gate@velka.test")));
        DesktopAuthGate *gate = showGate();
        QVERIFY(gate);
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("compact")});
        QVERIFY(!gate->notice());
    }

    // --- sign-in ----------------------------------------------------------------------------

    void signInCompletesEndToEnd() {
        QVERIFY(startSim());
        // Must be set before the click, because the launcher reads it when the URL is opened. The
        // browser's return is only queued, so the gate is still busy when the next lines look at
        // it.
        follow_ = true;
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        click(shown<QPushButton>("gateSignIn"));
        QVERIFY(gate->busy());
        QVERIFY(shown("gateSpinner"));
        QVERIFY(shown<QPushButton>("gateCancel"));
        QVERIFY(!shown("gateSignIn"));
        QVERIFY(waitFor(gate, Status::SignedIn));
        QVERIFY(!gate->busy());
        // The browser had the front: the window comes back to it.
        QCOMPARE(settledCalls(), QStringList({"compact", "expand", "activate"}));
        QCOMPARE(built_, 1);
        QVERIFY(screen_ && screen_->isVisible());
        QVERIFY(!gate->error());
        const std::optional<QString> token = storedToken();
        QVERIFY(token && !token->isEmpty());
    }

    void cancelDuringSignInShowsTheFailure() {
        QVERIFY(startSim());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        click(shown<QPushButton>("gateSignIn"));
        QCOMPARE(opened_.size(), 1);
        // While it waits for the browser the login has a loopback listener, so its port is not 0.
        // After the cancel it must read 0 again, which shows that the listener was closed.
        QVERIFY(gate->googleLogin()->listenerPort() != 0);
        click(shown<QPushButton>("gateCancel"));
        QVERIFY(QTest::qWaitFor([gate] { return !gate->busy(); }, 5000));
        QCOMPARE(gate->status(), Status::SignedOut);
        QCOMPARE(gate->error(), std::optional<QString>(
                                    QStringLiteral("로그인하지 못했습니다. 다시 시도해 주세요.")));
        QVERIFY(shown<QLabel>("gateError"));
        QCOMPARE(shown<QLabel>("gateError")->text(), *gate->error());
        QVERIFY(shown<QPushButton>("gateSignIn"));
        QCOMPARE(gate->googleLogin()->listenerPort(), quint16(0));
        // The one "compact" comes from the start. A failed sign-in leaves the window as it was and
        // asks for nothing more.
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("compact")});
    }

    // The first two rows choose the account that the simulator signs in, and so the refusal that
    // comes back. The third keeps an ordinary account and changes the client's settings instead.
    void failedSignInShowsItsText_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("account to link (409)")
            << "linked@velka.test" << QString() << "기존 계정에 구글을 먼저 연동해 주세요.";
        QTest::newRow("kakao account (403)")
            << "kakao@velka.test" << QString() << "로그인하지 못했습니다. 다시 시도해 주세요.";
        QTest::newRow("no client secret") << "gate@velka.test"
                                          << "GOOGLE_DESKTOP_CLIENT_SECRET=\n"
                                          << "PC용 구글 로그인 설정이 없습니다.";
    }
    void failedSignInShowsItsText() {
        QFETCH(QString, email);
        QFETCH(QString, settings);
        QFETCH(QString, expected);
        velka::sim::SimOptions options;
        options.googleEmail = email;
        QVERIFY(startSim(options, settings));
        follow_ = true;
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        click(shown<QPushButton>("gateSignIn"));
        // Waits on busy() and not on the status, which is SignedOut both before and after a failed
        // attempt and would end the wait at once.
        QVERIFY(QTest::qWaitFor([gate] { return !gate->busy(); }, 10000));
        QCOMPARE(gate->status(), Status::SignedOut);
        QCOMPARE(gate->error(), std::optional<QString>(expected));
        QVERIFY(shown<QLabel>("gateError"));
        QCOMPARE(built_, 0);
        QVERIFY(!storedToken());
    }

    void messageMapsFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        const QString failed = QStringLiteral("로그인하지 못했습니다. 다시 시도해 주세요.");
        QTest::newRow("not configured") << "GOOGLE_DESKTOP_NOT_CONFIGURED"
                                        << "PC용 구글 로그인 설정이 없습니다.";
        // The code is looked for inside the text, not compared with the whole of it, so a failure
        // with words around it still gets its own message.
        QTest::newRow("not configured, inside a longer text")
            << "Error: GOOGLE_DESKTOP_NOT_CONFIGURED (secret)"
            << "PC용 구글 로그인 설정이 없습니다.";
        QTest::newRow("link required") << "ACCOUNT_LINK_REQUIRED"
                                       << "기존 계정에 구글을 먼저 연동해 주세요.";
        QTest::newRow("cancelled") << "LOGIN_CANCELLED" << failed;
        QTest::newRow("timed out") << "LOGIN_TIMED_OUT" << failed;
        QTest::newRow("browser") << "BROWSER_OPEN_FAILED" << failed;
        QTest::newRow("kakao") << "KAKAO_LINK_REQUIRED" << failed;
        QTest::newRow("status") << "소셜 로그인 실패: 500" << failed;
        QTest::newRow("empty") << "" << failed;
    }
    // message is called without a gate, so this needs neither a simulator nor a window.
    void messageMapsFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QCOMPARE(DesktopAuthGate::message(failure), expected);
    }

    // --- offline ----------------------------------------------------------------------------

    void offlineRetriesEveryTenSecondsAndRecovers() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        // Read before the simulator is destroyed. Its port must be free before UnavailableService
        // can listen there, and the gate's settings keep pointing to the same address throughout.
        const quint16 port = fixture_.sim->port();
        fixture_.sim.reset();
        UnavailableService down;
        QVERIFY(down.listenOn(port));

        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::Offline));
        QCOMPARE(down.requests, 1);
        QVERIFY(shown("gateRetry"));
        QCOMPARE(shown<QPushButton>("gateRetry")->text(), QStringLiteral("다시 시도"));

        // Nothing happens until the clock moves, and not before 10 s.
        QTest::qWait(100);
        QCOMPARE(down.requests, 1);
        // 9900 ms and then 100 ms make exactly 10 s. The count must stay at 1 after the first step
        // and reach 2 after the second, which pins the interval from both sides.
        clock_->advance(9900ms);
        QTest::qWait(100);
        QCOMPARE(down.requests, 1);
        clock_->advance(100ms);
        QVERIFY(QTest::qWaitFor([&] { return down.requests == 2; }, 5000));
        // A silent check: the offline screen stays while it runs.
        QCOMPARE(gate->status(), Status::Offline);
        QVERIFY(!shown("gateSpinner"));
        // The count rises when the request arrives, before the gate has dealt with the answer. The
        // pause lets the gate set its next retry; advancing too early would move the clock before
        // that timer exists.
        QTest::qWait(100);
        clock_->advance(10s);
        QVERIFY(QTest::qWaitFor([&] { return down.requests == 3; }, 5000));
        QTest::qWait(100);

        // "다시 시도" shows the spinner at once.
        click(shown<QPushButton>("gateRetry"));
        QCOMPARE(gate->status(), Status::Checking);
        QVERIFY(shown("gateSpinner"));
        QVERIFY(waitFor(gate, Status::Offline));
        QTest::qWait(100);
        // One check at the start, two from the clock and one from the button make 4.
        QCOMPARE(down.requests, 4);

        // The service comes back on the same port; its sessions are new, so store one of its.
        down.close();
        velka::sim::SimOptions options;
        options.port = port;
        QVERIFY(startSim(options));
        QVERIFY(storeSession());
        QTest::qWait(100);
        // The service is back, but the gate does not know until its next retry, so the new
        // simulator has not yet been asked.
        QCOMPARE(fixture_.sim->requestCount(kVerifyPath), 0);
        QCOMPARE(gate->status(), Status::Offline);
        clock_->advance(10s);
        QVERIFY(waitFor(gate, Status::SignedIn));
        QCOMPARE(fixture_.sim->requestCount(kVerifyPath), 1);
        // One "compact" for the first failure and one "expand" for the recovery. The repeated
        // failures in between must not ask the window for anything.
        QCOMPARE(settledCalls(), QStringList({"compact", "expand"}));
        QCOMPARE(built_, 1);
        // No retry left behind.
        QCOMPARE(clock_->activeTimerCount(), 0);
    }

    void goingAwayStopsTheRetryAndTheSignIn() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        const quint16 port = fixture_.sim->port();
        // Nothing listens on the port now, so the check fails to connect. That leads to Offline
        // just as the 503 answers do in the test above.
        fixture_.sim.reset();
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::Offline));
        // The one active timer is the retry. It must go with the gate, or it would fire for a gate
        // that no longer exists.
        QCOMPARE(clock_->activeTimerCount(), 1);
        root_.reset();
        QCOMPARE(clock_->activeTimerCount(), 0);

        // A gate that goes away during a sign-in frees the listener's port.
        velka::sim::SimOptions options;
        options.port = port;
        // The token from the first simulator is still stored but this one never issued it, so the
        // gate ends signed out and offers the button.
        QVERIFY(startSim(options));
        gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        click(shown<QPushButton>("gateSignIn"));
        const quint16 listener = gate->googleLogin()->listenerPort();
        QVERIFY(listener != 0);
        root_.reset();
        QTcpServer probe;
        // Binding the same port works only if the destroyed gate really closed its listener.
        QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), listener));
        QTest::qWait(50);
    }

    // --- leaving the signed-in screen ------------------------------------------------------

    void leavingTheSession_data() {
        QTest::addColumn<bool>("expiredSession");
        QTest::addColumn<QString>("notice");
        QTest::newRow("logout") << false << QString();
        QTest::newRow("session ended")
            << true
            << "로그인이 해제되었습니다.\n다른 PC에서 로그인했거나 로그인 기간이 지났을 수 "
               "있습니다. 다시 로그인해 주세요.";
    }
    void leavingTheSession() {
        QFETCH(bool, expiredSession);
        QFETCH(QString, notice);
        QVERIFY(startSim());
        QVERIFY(storeSession());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedIn));
        QVERIFY(logout_ && expired_);
        (expiredSession ? expired_ : logout_)();
        // The shell stays until the service has answered.
        QCOMPARE(gate->status(), Status::SignedIn);
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(settledCalls(), QStringList({"expand", "compact"}));
        // The screen has been deleted, not just hidden, so nothing of the old session is kept
        // behind the sign-in page.
        QVERIFY(!screen_);
        QVERIFY(!storedToken());
        // Both ways of leaving tell the service, once each; a session reported as ended is no
        // exception.
        QCOMPARE(fixture_.sim->requestCount(QStringLiteral("/auth/logout")), 1);
        if (notice.isEmpty()) {
            QVERIFY(!gate->notice());
            QVERIFY(!shown("gateNotice"));
        } else {
            QCOMPARE(gate->notice(), std::optional<QString>(notice));
            QLabel *label = shown<QLabel>("gateNotice");
            QVERIFY(label);
            // Assistive technology gets the plain text with its line break, while the visible
            // label carries the same notice as markup with a <br>.
            QCOMPARE(label->accessibleName(), notice);
            // Two lines, broken after the first sentence.
            QVERIFY(label->text().contains(QStringLiteral("해제되었습니다.<br>다른 PC")));
            // The notice comes before the sign-in button.
            QVERIFY(label->mapTo(gate, QPoint()).y() <
                    shown("gateSignIn")->mapTo(gate, QPoint()).y());
        }
        QVERIFY(shown("gateSignIn"));
    }

    void signingInAgainClearsTheNotice() {
        QVERIFY(startSim());
        QVERIFY(storeSession());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedIn));
        expired_();
        QVERIFY(waitFor(gate, Status::SignedOut));
        QVERIFY(gate->notice());
        follow_ = true;
        click(shown<QPushButton>("gateSignIn"));
        // The notice goes with the click itself, before the outcome of the new attempt is known.
        QVERIFY(!gate->notice());
        QVERIFY(!shown("gateNotice"));
        QVERIFY(waitFor(gate, Status::SignedIn));
        // "expand" for the stored session, "compact" when it ends, then "expand" and "activate"
        // for the sign-in through the browser.
        QCOMPARE(settledCalls(), QStringList({"expand", "compact", "expand", "activate"}));
        // Each stay gets a screen of its own; the first one is not used again.
        QCOMPARE(built_, 2);
    }

    // Two pages report the same ended session (the realtime page and its stand-in). The
    // second logout's answer comes only after the user has signed in again: the new session
    // stays, and so does a report from the earlier screen.
    void lateAnswerOfAnEarlierStaySparesTheNewOne_data() {
        QTest::addColumn<bool>("expiredSession");
        QTest::newRow("logout") << false;
        QTest::newRow("session ended") << true;
    }
    void lateAnswerOfAnEarlierStaySparesTheNewOne() {
        QFETCH(bool, expiredSession);
        QVERIFY(startSim());
        QVERIFY(storeSession());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedIn));
        // A copy, because the second sign-in builds a new screen and overwrites both members with
        // that screen's callbacks.
        const std::function<void()> earlier = expiredSession ? expired_ : logout_;
        // One of the two logouts is not answered before its limit.
        QVERIFY(fixture_.fault(QStringLiteral("logout"), QStringLiteral("delay:600000,count:1")));
        earlier();
        earlier();
        QVERIFY(waitFor(gate, Status::SignedOut));

        follow_ = true;
        click(shown<QPushButton>("gateSignIn"));
        QVERIFY(waitFor(gate, Status::SignedIn));
        const std::optional<QString> token = storedToken();
        QVERIFY(token && !token->isEmpty());
        QPointer<QWidget> screen = screen_;
        QVERIFY(screen);

        // Only now does the unanswered logout reach its limit, in the middle of the new stay. Its
        // late end must not clear the new token or close the new screen.
        clock_->advance(AuthService::kRequestDeadline);
        earlier();
        QTest::qWait(300);
        QCOMPARE(gate->status(), Status::SignedIn);
        QVERIFY(!gate->notice());
        QVERIFY(screen && screen->isVisible());
        // Compares the very token, not just that there is one, so clearing or replacing it would
        // be noticed.
        QCOMPARE(storedToken(), token);
        QCOMPARE(settledCalls(), QStringList({"expand", "compact", "expand", "activate"}));
        // The call made from the old screen after the new sign-in must not reach the service; it
        // would raise this count.
        QCOMPARE(fixture_.sim->requestCount(QStringLiteral("/auth/logout")), 1);
    }

    // --- links ------------------------------------------------------------------------------

    void linksOpenTheWebSite_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::newRow("terms") << "gateTermsLink"
                               << "이용약관"
                               << "/web/terms";
        QTest::newRow("privacy") << "gatePrivacyLink"
                                 << "개인정보처리방침"
                                 << "/web/privacy";
    }
    void linksOpenTheWebSite() {
        QFETCH(QString, button);
        QFETCH(QString, label);
        QFETCH(QString, path);
        QVERIFY(startSim());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        auto *link = shown<QAbstractButton>(qPrintable(button));
        QVERIFY(link);
        QCOMPARE(link->text(), label);
        click(link);
        QCOMPARE(opened_.size(), 1);
        // The base setting ends in "/web/" and the page path begins with a slash, yet the address
        // has a single slash between them, as in "/web/terms".
        QCOMPARE(opened_[0], QUrl(fixture_.sim->baseUrl() + path));
    }

    void linksWithoutAWebSiteOpenNothing() {
        // Plain http away from this machine is no site to send anyone to.
        QVERIFY(startSim({}, QStringLiteral("WEB_BASE_URL=http://example.test/web")));
        // Reads the loaded settings, so it must follow startSim. No address comes back, and the
        // click below then has nothing to open.
        QVERIFY(!DesktopAuthGate::siteUrl(QStringLiteral("/terms")));
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        click(shown<QAbstractButton>("gateTermsLink"));
        // No wait is needed: the launcher is called during the click, as linksOpenTheWebSite shows
        // by reading opened_ right after it.
        QVERIFY(opened_.isEmpty());
    }

    // --- the screen -------------------------------------------------------------------------

    void signInScreenLayout() {
        QVERIFY(startSim());
        DesktopAuthGate *gate = showGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        QWidget *column = shown("gateColumn");
        QVERIFY(column);
        // The root is 400 wide, so a column of 320 leaves 40 on each side and has its middle at
        // 200.
        QCOMPARE(column->width(), 320);
        QWidget *icon = shown("gateAppIcon");
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(76, 76));
        QCOMPARE(shown<QLabel>("gateTagline")->text(), QStringLiteral("장중 주도테마를 한눈에"));
        QWidget *button = shown("gateSignIn");
        QVERIFY(button);
        QCOMPARE(button->height(), 48);
        QCOMPARE(button->width(), 320);
        // Top to bottom: icon, title, tagline, button, links.
        const auto top = [gate](QWidget *w) { return w->mapTo(gate, QPoint()).y(); };
        QVERIFY(top(icon) < top(shown("gateBrandTitle")));
        QVERIFY(top(shown("gateBrandTitle")) < top(shown("gateTagline")));
        QVERIFY(top(shown("gateTagline")) < top(button));
        QVERIFY(top(button) < top(shown("gateTermsLink")));
        // Centred in the window.
        const int centre = column->mapTo(gate, QPoint(column->width() / 2, 0)).x();
        // One pixel of slack for the halves lost in whole-number division.
        QVERIFY(qAbs(centre - gate->width() / 2) <= 1);
    }

    void imagesAreSharpAtTheRatio_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }
    void imagesAreSharpAtTheRatio() {
        QFETCH(qreal, ratio);
        const QPixmap icon = velka::theme::appIconPixmap(76, ratio);
        // The size is in device pixels: 76 at 150 % gives 114, and at 200 % gives 152. Together
        // with the ratio checked next, the icon still takes up 76 units in the layout.
        QCOMPARE(icon.size(), QSize(qCeil(76 * ratio), qCeil(76 * ratio)));
        QCOMPARE(icon.devicePixelRatio(), ratio);
        const QImage iconImage = icon.toImage();
        // The brand blue in the body, white in the glyph, transparent beyond the corner.
        const QColor body = iconImage.pixelColor(iconImage.width() / 2, iconImage.height() - 8);
        QVERIFY2(qAbs(body.blue() - 0xF6) < 12 && qAbs(body.red() - 0x31) < 24,
                 qPrintable(body.name()));
        QCOMPARE(iconImage.pixelColor(0, 0).alpha(), 0);
        // Scans the row at half height, which is row 38 of 76, and stops at the first pure white
        // pixel. One is enough, since blended pixels at the edges of the glyph are not exactly
        // white.
        bool white = false;
        for (int x = 0; x < iconImage.width() && !white; ++x)
            white = iconImage.pixelColor(x, iconImage.height() * 48 / 96) == QColor(Qt::white);
        QVERIFY(white);

        const QImage mark = velka::theme::googleMarkPixmap(20, ratio).toImage();
        QCOMPARE(mark.size(), QSize(qCeil(20 * ratio), qCeil(20 * ratio)));
        // Its four colours: red top, blue right bar, yellow left, green bottom.
        const auto at = [&mark](qreal fx, qreal fy) {
            return mark.pixelColor(qFloor(fx * mark.width()), qFloor(fy * mark.height()));
        };
        QVERIFY(at(0.5, 0.08).red() > 200 && at(0.5, 0.08).green() < 120);
        QVERIFY(at(0.85, 0.52).blue() > 200 && at(0.85, 0.52).red() < 120);
        // Yellow shows as red and green both high; the green bound tells it from the red at the
        // top.
        QVERIFY(at(0.06, 0.5).red() > 200 && at(0.06, 0.5).green() > 150);
        QVERIFY(at(0.5, 0.94).green() > 130 && at(0.5, 0.94).red() < 120);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<Brightness>("brightness");
        // Six states in two themes give twelve rows, and so twelve pictures.
        for (const char *state : {"checking", "offline", "signed_out", "notice", "error", "busy"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(state)))
                << QString::fromLatin1(state) << Brightness::Light;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(state)))
                << QString::fromLatin1(state) << Brightness::Dark;
        }
    }
    void screenshots() {
        QFETCH(QString, state);
        QFETCH(Brightness, brightness);
        QVERIFY(startSim());
        // These states need a stored token, because without one the gate goes straight to the
        // sign-in page. For "offline" it must be stored while the simulator still runs, since the
        // simulator issues it.
        if (state == u"offline" || state == u"notice" || state == u"checking")
            QVERIFY(storeSession());
        if (state == u"checking")
            QVERIFY(fixture_.fault(QStringLiteral("verify-token"), QStringLiteral("delay:600000")));
        if (state == u"offline")
            fixture_.sim.reset();
        DesktopAuthGate *gate = showGate(brightness);
        QVERIFY(gate);
        // Ends the theme's transition, so the picture shows the final colours and not a blend.
        scope_->transition()->finish();
        if (state == u"checking") {
            QTest::qWait(100);
            QCOMPARE(gate->status(), Status::Checking);
        } else if (state == u"offline") {
            QVERIFY(waitFor(gate, Status::Offline));
        } else if (state == u"notice") {
            QVERIFY(waitFor(gate, Status::SignedIn));
            expired_();
            QVERIFY(waitFor(gate, Status::SignedOut));
        } else {
            QVERIFY(waitFor(gate, Status::SignedOut));
            if (state == u"error" || state == u"busy")
                click(shown<QPushButton>("gateSignIn"));
            // "error" starts out like "busy" and is then cancelled. "busy" stops after the click
            // and stays pending, since follow_ is false and no browser returns.
            if (state == u"error") {
                click(shown<QPushButton>("gateCancel"));
                QVERIFY(QTest::qWaitFor([gate] { return gate->error().has_value(); }, 5000));
            }
        }
        QTest::qWait(20);
        // The state and theme go into the name, for example auth_gate_offline_dark, so no row
        // overwrites the picture of another.
        saveTestScreenshot(root_->grab().toImage(),
                           QStringLiteral("auth_gate_%1_%2")
                               .arg(state, brightness == Brightness::Dark ? "dark" : "light"));
    }
};

// Supplies main() and runs the private slots as tests. The class is declared in a source file, so
// its moc output has to be included after it.
QTEST_MAIN(TestAuthGate)
#include "test_auth_gate.moc"
