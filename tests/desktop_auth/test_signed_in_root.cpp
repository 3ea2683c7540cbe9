// The real root against velka-sim over loopback, from the sign-in screen to the board and
// back: the window requests the host sees, the board after a sign-in, a session ended by a
// sign-in elsewhere, logout from the account menu, the run command's options with its own
// program playing the browser, and at the end a scan for the sign-in's secrets in everything the
// client printed or wrote.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/auth/account_menu.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/board/chart_request.h"
#include "desktop/board/news_panel.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_leaders_page.h"
#include "desktop/board/theme_stocks_panel.h"
#include "desktop/browser_launcher.h"
#include "desktop/desktop_settings_dialog.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "method_channel.h"
#include "run_options.h"
#include "screenshot_dir.h"
#include "services/auth_service.h"
#include "test_browser.h"
#include "theme/app_style.h"
#include "theme/theme_scope.h"
#include "widgets/overlay_host.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;
using velka::app::VelkaDesktopApp;
using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::AccountMenu;
using velka::desktop::DesktopSettingsDialog;
using velka::desktop::DesktopShell;
using velka::desktop::OverlayRoute;
using velka::desktop::setBrowserLauncher;
using velka::desktop::auth::DesktopAuthGate;
using velka::desktop::board::RealtimePage;
using velka::desktop::board::ThemeLeadersPage;
using velka::services::AuthService;
using Status = DesktopAuthGate::Status;

namespace {

const QString kClientId = QStringLiteral("123-desktop.apps.googleusercontent.com");
const QString kClientSecret = QStringLiteral("GOCSPX-root-secret-5b1e");
const QString kEmail = QStringLiteral("root@velka.test");

// Everything the process printed through the console and Qt's messages.
QStringList &printed() {
    static QStringList lines;
    return lines;
}

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    printed().append(message);
}

} // namespace

class TestSignedInRoot : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScopedClock> useClock_;
    QStringList calls_;
    // What the sign-in must keep to itself, gathered from every test for the scan at the end.
    QSet<QString> secrets_;

    bool startSim(bool realtime = true) {
        velka::sim::SimOptions options;
        options.realtimeByDefault = realtime;
        options.autoApprove = true;
        options.googleEmail = kEmail;
        options.clientId = kClientId;
        options.clientSecret = kClientSecret;
        if (!fixture_.start(options))
            return false;
        velka::setConsoleSink([](const QString &line) { printed().append(line); });
        loadSettings();
        return true;
    }

    void loadSettings() {
        const QString base = fixture_.sim->baseUrl();
        velka::config::DesktopEnv::loadFromText(
            QStringList({"API_BASE_URL=" + base,
                         "API_KEY=" + QString::fromLatin1(ClientSimFixture::kApiKey),
                         "GOOGLE_DESKTOP_CLIENT_ID=" + kClientId,
                         "GOOGLE_DESKTOP_CLIENT_SECRET=" + kClientSecret,
                         "GOOGLE_AUTH_ENDPOINT=" + base + "/google/o/oauth2/v2/auth",
                         "GOOGLE_TOKEN_ENDPOINT=" + base + "/google/token",
                         "WEB_BASE_URL=" + base + "/web/"})
                .join(u'\n') +
            u'\n');
    }

    std::optional<QString> storedToken() {
        return velka::test::awaitOnce<std::optional<QString>>(
                   [](auto done) { AuthService::getToken(nullptr, done); })
            .value_or(QStringLiteral("(no answer)"));
    }

    // The code, the id token and the session token of the sign-in that just happened.
    void keepSecrets() {
        for (const velka::sim::RecordedRequest &request : fixture_.sim->requests()) {
            if (request.endpoint == QLatin1String("google-token"))
                secrets_.insert(QUrlQuery(QString::fromUtf8(request.body))
                                    .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
            if (request.endpoint == QLatin1String("social-login"))
                secrets_.insert(
                    QJsonDocument::fromJson(request.body).object().value("token").toString());
        }
        if (const std::optional<QString> token = storedToken())
            secrets_.insert(*token);
    }

    // A session of the account stored as an earlier sign-in would have left it.
    bool storeSession() {
        const QString token = fixture_.sim->issueSessionToken(kEmail);
        secrets_.insert(token);
        return velka::test::awaitDone(
            [&](auto done) { AuthService::saveToken(token, nullptr, done); });
    }

    std::unique_ptr<VelkaDesktopApp> showRoot() {
        auto root = std::make_unique<VelkaDesktopApp>();
        root->overlayHost()->setTransitionsEnabled(false);
        root->resize(1100, 720);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return nullptr;
        return root;
    }

    static bool waitFor(DesktopAuthGate *gate, Status status) {
        return QTest::qWaitFor([gate, status] { return gate->status() == status; }, 10000);
    }

    static QPushButton *shownButton(QWidget *in, const char *name) {
        for (QPushButton *button : in->findChildren<QPushButton *>(QLatin1String(name))) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }

    // The shell once its board page holds the simulator's themes: the periodic page, or the
    // realtime page with a feed message or its stand-in's load.
    static DesktopShell *loadedShell(DesktopAuthGate *gate) {
        auto *shell = qobject_cast<DesktopShell *>(gate->signedInScreen());
        const auto loaded = [shell] {
            const auto has = [](const auto &themes) { return themes && !themes->isEmpty(); };
            if (auto *periodic = qobject_cast<ThemeLeadersPage *>(shell->page()))
                return has(periodic->themes());
            if (auto *realtime = qobject_cast<RealtimePage *>(shell->page()))
                return has(realtime->themes()) ||
                       (realtime->periodicPage() && has(realtime->periodicPage()->themes()));
            return false;
        };
        if (shell == nullptr || !QTest::qWaitFor(loaded, 10000))
            return nullptr;
        return shell;
    }

    QStringList settledCalls() {
        QTest::qWait(50);
        return calls_;
    }

    // The root over a stored session of the account, signed in with its board loaded; the
    // gate and the shell stay null when that does not happen.
    struct SignedInRoot {
        std::unique_ptr<VelkaDesktopApp> root;
        DesktopAuthGate *gate = nullptr;
        DesktopShell *shell = nullptr;
    };
    SignedInRoot showSignedIn(bool realtime) {
        SignedInRoot shown;
        if (!startSim(realtime) || !storeSession() || !(shown.root = showRoot()))
            return shown;
        if (waitFor(shown.root->authGate(), Status::SignedIn)) {
            shown.gate = shown.root->authGate();
            shown.shell = loadedShell(shown.gate);
        }
        return shown;
    }

private slots:
    void initTestCase() {
        const QString home = qEnvironmentVariable("VELKA_AUTH_TEST_HOME");
        QVERIFY2(!home.isEmpty() && QDir::homePath() == QDir(home).path(),
                 "run through tests/auth/run_in_session.sh");
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
        qInstallMessageHandler(keepMessage);
        secrets_.insert(kClientSecret);
    }

    void init() {
        calls_.clear();
        clock_ = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        useClock_ = std::make_unique<ScopedClock>(*clock_);
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel),
                                   [this](const QString &method, const QVariant &) {
                                       calls_.append(method);
                                       return velka::channel::ChannelReply::success();
                                   });
        setBrowserLauncher([](const QUrl &url) {
            // A real browser comes back on its own time, after the sign-in has started.
            QTimer::singleShot(0, [url] { TestBrowser().follow(url); });
            return true;
        });
    }

    void cleanup() {
        QVERIFY(velka::test::awaitDone([](auto done) { AuthService::clearAuth(nullptr, done); }));
        fixture_.stop();
        useClock_.reset();
        clock_.reset();
        setBrowserLauncher({});
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel), {});
    }

    // Signed out at start: one "compact"; the sign-in brings the board and one "expand"; a
    // sign-in of the same account elsewhere ends this session at the next board request, and
    // the sign-in screen says why on two lines.
    void signInThenSignedInElsewhere() {
        QVERIFY(startSim(false));
        const auto root = showRoot();
        QVERIFY(root);
        DesktopAuthGate *gate = root->authGate();
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("compact")});

        QTest::mouseClick(shownButton(gate, "gateSignIn"), Qt::LeftButton);
        QVERIFY(waitFor(gate, Status::SignedIn));
        QCOMPARE(settledCalls(), QStringList({"compact", "expand", "activate"}));
        keepSecrets();
        DesktopShell *shell = loadedShell(gate);
        QVERIFY(shell);
        QVERIFY(qobject_cast<ThemeLeadersPage *>(shell->page()));

        // The account button sits at the foot of the sidebar with the stored user.
        AccountMenu *account = shell->sidebar()->accountMenu();
        QVERIFY(account);
        QTRY_VERIFY(account->loaded());
        QVERIFY(account->name() != QStringLiteral("내 계정"));
        QVERIFY(account->mapTo(shell, QPoint(0, 0)).x() < 40);
        QVERIFY(account->mapTo(shell, QPoint(0, account->height())).y() > shell->height() - 40);
        saveTestScreenshot(root->grab().toImage(), QStringLiteral("signed_in_root_board"));

        // Opened at the bottom left, the menu rises above the button, inside the window.
        QTest::mouseClick(account, Qt::LeftButton);
        QTRY_VERIFY(account->isMenuOpen());
        const QRect menu = account->menu()->geometry();
        QVERIFY(menu.bottom() < account->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(QRect(root->mapToGlobal(QPoint(0, 0)), root->size()).contains(menu));
        QImage withMenu = root->grab().toImage();
        {
            QPainter painter(&withMenu);
            painter.drawPixmap(menu.topLeft() - root->mapToGlobal(QPoint(0, 0)),
                               account->menu()->grab());
        }
        saveTestScreenshot(withMenu, QStringLiteral("signed_in_root_account_menu"));
        account->menu()->close();

        // Elsewhere: the same account signs in again, and this session ends.
        QVERIFY(!fixture_.sim->issueSessionToken(kEmail).isEmpty());
        clock_->advance(ThemeLeadersPage::kRefreshInterval);
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(gate->notice(), std::optional<QString>(DesktopAuthGate::kExpiredNotice));
        QVERIFY(DesktopAuthGate::kExpiredNotice.contains(
            QStringLiteral("해제되었습니다.\n다른 PC에서")));
        QCOMPARE(settledCalls(), QStringList({"compact", "expand", "activate", "compact"}));
        QCOMPARE(storedToken(), std::nullopt);
        QTRY_VERIFY(!gate->signedInScreen());
        saveTestScreenshot(root->grab().toImage(), QStringLiteral("signed_in_root_expired"));
    }

    // A stored session goes straight to the board, never compact; "로그아웃" in the account
    // menu ends it and compacts the window.
    void storedSessionThenLogout() {
        const SignedInRoot shown = showSignedIn(true);
        DesktopAuthGate *gate = shown.gate;
        DesktopShell *shell = shown.shell;
        QVERIFY(gate && shell);
        QCOMPARE(settledCalls(), QStringList{QStringLiteral("expand")});
        // The account may use the feed: the board is the realtime page.
        QTRY_VERIFY(qobject_cast<RealtimePage *>(shell->page()));

        AccountMenu *account = shell->sidebar()->accountMenu();
        QVERIFY(account);
        QTest::mouseClick(account, Qt::LeftButton);
        QTRY_VERIFY(account->isMenuOpen());
        QTest::mouseClick(account->entry(AccountMenu::Entry::Logout), Qt::LeftButton);
        QVERIFY(waitFor(gate, Status::SignedOut));
        QVERIFY(!gate->notice());
        QCOMPARE(settledCalls(), QStringList({"expand", "compact"}));
        QCOMPARE(storedToken(), std::nullopt);
        QVERIFY(!fixture_.sim->hasActiveSession(kEmail));
        // The shell went, and with it the realtime page's connection.
        QTRY_VERIFY(!gate->signedInScreen());
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
    }

    // The panels and sheets opened over the board, one opened from inside another among them,
    // close when the session ends; the settings dialog stays.
    void leavingClosesTheSessionsOverlays_data() {
        QTest::addColumn<bool>("expiredSession");
        QTest::newRow("logout") << false;
        QTest::newRow("session ended") << true;
    }
    void leavingClosesTheSessionsOverlays() {
        QFETCH(bool, expiredSession);
        const SignedInRoot shown = showSignedIn(false);
        DesktopAuthGate *gate = shown.gate;
        DesktopShell *shell = shown.shell;
        QVERIFY(gate && shell);
        auto *card = shell->findChild<velka::desktop::board::ThemeCard *>();
        QVERIFY(card);

        OverlayRoute *settings = DesktopSettingsDialog::open(shell->sidebar()->accountMenu());
        QVERIFY(settings);
        QVERIFY(velka::desktop::board::showNewsPanel(card, {}, 1, QStringLiteral("뉴스")));
        velka::desktop::board::showChartPanel(card, QStringLiteral("005930"),
                                              QStringLiteral("삼성전자"), 1.5, 70000);
        OverlayRoute *stocks = velka::desktop::board::showThemeStocksPanel(
            card, {}, 1, QStringLiteral("반도체"), fixedToken(std::nullopt));
        QVERIFY(stocks);
        velka::desktop::board::showChartPanel(stocks->content(), QStringLiteral("000660"),
                                              QStringLiteral("SK하이닉스"), -0.5, 180000);
        QCOMPARE(shown.root->overlayHost()->openRoutes().size(), 5);

        expiredSession ? gate->expired() : gate->logout();
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(shown.root->overlayHost()->openRoutes(), QList<OverlayRoute *>{settings});
        QVERIFY(settings->isOpen());
        settings->close();
    }

    // On the realtime board, a sign-in elsewhere ends the feed; the next opening is refused,
    // the access answer says 401, and the gate shows why.
    void realtimeSessionEndedElsewhere() {
        const SignedInRoot shown = showSignedIn(true);
        DesktopAuthGate *gate = shown.gate;
        DesktopShell *shell = shown.shell;
        QVERIFY(gate && shell);
        QTRY_VERIFY(qobject_cast<RealtimePage *>(shell->page()));
        auto *page = qobject_cast<RealtimePage *>(shell->page());
        QTRY_VERIFY(page->showingLive());

        secrets_.insert(fixture_.sim->issueSessionToken(kEmail));
        QTRY_VERIFY(page->reconnectPending());
        clock_->advance(std::chrono::seconds(1));
        QVERIFY(waitFor(gate, Status::SignedOut));
        QCOMPARE(gate->notice(), std::optional<QString>(DesktopAuthGate::kExpiredNotice));
        QCOMPARE(storedToken(), std::nullopt);
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
    }

    // The run command's options: a program plays the browser (the run command's own) and the
    // sign-in starts by itself; the content area is at rest only once the board is in.
    void entryPointSignsInWithABrowserProgram() {
        QVERIFY(startSim());
        setBrowserLauncher({});
        QWidget window;
        window.resize(1100, 720);
        auto *content = new QWidget(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        auto *root = new VelkaDesktopApp(content);
        auto *inContent = new QVBoxLayout(content);
        inContent->setContentsMargins(0, 0, 0, 0);
        inContent->addWidget(root);
        velka::app::applyRunOptions(root, content,
                                    {QStringLiteral("--browser-command"),
                                     QStringLiteral(VELKA_SCRIPTS_DIR "/follow_sign_in.sh"),
                                     QStringLiteral("--sign-in-at-start")});
        QCOMPARE(content->property(velka::channel::kScreenSettledProperty), QVariant(false));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(QTest::qWaitFor(
            [content] {
                return content->property(velka::channel::kScreenSettledProperty).toBool();
            },
            20000));
        QCOMPARE(root->authGate()->status(), Status::SignedIn);
        QVERIFY(loadedShell(root->authGate()));
        QCOMPARE(settledCalls(), QStringList({"compact", "expand", "activate"}));
        keepSecrets();
    }

    // Nothing the sign-ins kept to themselves reached the console or a file.
    void cleanupTestCase() {
        qInstallMessageHandler(nullptr);
        secrets_.remove(QString());
        // The client secret, two codes, two id tokens and three session tokens.
        QVERIFY2(secrets_.size() >= 8, qPrintable(QString::number(secrets_.size())));
        const QString console = printed().join(u'\n');
        QVERIFY(!console.isEmpty());

        QStringList files;
        // The throwaway home holds the configuration, data and cache folders.
        for (const QString &folder : {QDir::homePath(), qEnvironmentVariable("XDG_RUNTIME_DIR")}) {
            QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                              QDirIterator::Subdirectories);
            while (walk.hasNext())
                files.append(walk.next());
        }
        QVERIFY(!files.isEmpty()); // the preferences and the stored user at least
        for (const QString &secret : std::as_const(secrets_)) {
            QVERIFY2(secret.size() >= 16, "a secret too short to stand for itself");
            const QByteArray bytes = secret.toUtf8();
            const QByteArray encoded = QUrl::toPercentEncoding(secret);
            QVERIFY2(!console.contains(secret), "a secret reached the console");
            for (const QString &path : std::as_const(files)) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                QVERIFY2(!content.contains(bytes) && !content.contains(encoded),
                         qPrintable("a secret was written to " + path));
            }
        }
    }
};

QTEST_MAIN(TestSignedInRoot)
#include "test_signed_in_root.moc"
