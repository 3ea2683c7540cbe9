// The signed-in shell against velka-sim on a manual clock: the sidebar's stored width, the
// realtime access check and its retries, page switches that discard the old page, and the
// looks of every page beside the sidebar in both widths and themes.
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/auth/account_menu.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/theme_grid.h"
#include "desktop/board/theme_leaders_page.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar.h"
#include "desktop/night/night_futures_page.h"
#include "font_loader.h"
#include "providers/preferences_store.h"
#include "screenshot_dir.h"
#include "theme/brand_title.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using board_test::ShownRoot;
using velka::clock::ManualClock;
using velka::desktop::DesktopShell;
using velka::desktop::DesktopSidebar;
using velka::desktop::MenuItem;
using velka::desktop::board::RealtimePage;
using velka::desktop::board::ThemeLeadersPage;
using velka::desktop::night::NightFuturesPage;
using velka::theme::Brightness;

namespace {

// Drives a real shell widget against a simulated server while a manual clock stands in for its
// timers. A test starts the simulator, which also yields the session token, then shows the root
// widget, then the shell inside it. Two kinds of time run side by side: advancing the clock fires
// refreshes, retries and reconnects at chosen moments, while QTRY checks and short waits let the
// sockets and the event loop catch up. Request counts kept by the simulator show whether the shell
// asked again or stayed quiet.
constexpr char kEmail[] = "shell@velka.test";
constexpr char kAccessPath[] = "/desktop/realtime/access";
constexpr char kBoardPath[] = "/desktop/theme-leaders";

} // namespace

// Holds what one test row needs: init() makes the clock and zeroes the counters, the test itself
// starts the simulator and the widgets, and cleanup() takes everything down again. The two
// counters are raised by the callbacks handed to the shell.
class DesktopShellTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    // Declared after the clock it refers to, so that it is also destroyed before it.
    std::unique_ptr<velka::clock::ScopedClock> useClock_;
    ShownRoot shown_;
    QString token_;
    int loggedOut_ = 0;
    int expired_ = 0;

    bool startSim(bool realtime = true) {
        velka::sim::SimOptions options;
        options.feedIntervalMs = 100;
        options.realtimeByDefault = realtime;
        if (!fixture_.start(options))
            return false;
        // The token comes from the running simulator, so this cannot move ahead of the start. An
        // empty token counts as a failed start.
        token_ = fixture_.sim->issueSessionToken(QString::fromLatin1(kEmail));
        return !token_.isEmpty();
    }

    bool showRoot(Brightness brightness = Brightness::Light, QSize size = {1200, 760}) {
        return shown_.show(size, brightness);
    }

    // The shell over the whole root, shown (which starts its realtime check).
    DesktopShell *showShell() {
        // The root is the parent and deletes the shell when cleanup() resets it. startSim() and
        // showRoot() must both have run, as the token and the root are used here.
        auto *shell = new DesktopShell([this] { ++loggedOut_; }, [this] { ++expired_; },
                                       shown_.root.get(), fixedToken(token_), clock_.get());
        shell->setGeometry(shown_.root->rect());
        shell->show();
        shell->raise();
        return shell;
    }

    int accessChecks() const {
        return fixture_.sim->requestCount(QString::fromLatin1(kAccessPath));
    }

    // Moves the clock in steps, with real time between them for the sockets.
    void pass(std::chrono::seconds total, std::chrono::seconds step = 5s) {
        // A total of 60s in steps of 5s makes 12 steps and about 360 ms of real time. A total that
        // is not a multiple of the step overshoots: 12s advances the clock by 15s.
        for (auto done = 0s; done < total; done += step) {
            clock_->advance(step);
            QTest::qWait(30);
        }
    }

    static bool boardIs(DesktopShell *shell, const char *className) {
        // page() is asked afresh on each poll because the shell may replace the page meanwhile.
        // The limit is real time; the manual clock stands still during the wait.
        return QTest::qWaitFor([=] { return shell->page() && shell->page()->inherits(className); },
                               5000);
    }

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void init() {
        clock_ = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        useClock_ = std::make_unique<velka::clock::ScopedClock>(*clock_);
        loggedOut_ = 0;
        expired_ = 0;
    }
    void cleanup() {
        // The root goes first and takes the shell with it, because the shell was given a bare
        // pointer to the clock and runs its timers on it. The scoped clock follows, then the clock
        // itself.
        shown_.root.reset();
        useClock_.reset();
        clock_.reset();
        fixture_.stop();
    }

    // The stored state decides the first frame's width; the toggle flips it and stores it.
    void sidebarWidthIsStored_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("collapsed");
        // An invalid QVariant is not written at all, so the key stays removed.
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        // What a restart reads back from the INI file: text, not a boolean.
        QTest::newRow("text true, as read after a restart")
            << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("false") << QVariant(false) << false;
        // QVariant::toBool() would turn this text into true, so the row requires a stricter
        // reading of the stored value.
        QTest::newRow("not a boolean") << QVariant(QStringLiteral("yes")) << false;
        // QVariant::toString() turns a list of one string into that string, so reading the value
        // as text alone would take this for true.
        QTest::newRow("a list") << QVariant(QStringList{"true"}) << false;
    }
    void sidebarWidthIsStored() {
        QFETCH(QVariant, stored);
        QFETCH(bool, collapsed);
        QVERIFY(startSim(false));
        QVERIFY(showRoot());
        {
            // The stored state has to be in place before the shell is built. The inner scope
            // destroys the settings object first, and QSettings writes out its pending changes
            // when destroyed.
            QSettings settings = velka::providers::openPreferences();
            settings.remove(DesktopShell::kCollapsedKey);
            if (stored.isValid())
                settings.setValue(DesktopShell::kCollapsedKey, stored);
        }
        DesktopShell *shell = showShell();
        QVERIFY(QTest::qWaitForWindowExposed(shown_.root.get()));
        DesktopSidebar *sidebar = shell->sidebar();
        // Compared without waiting, since the width must be right from the start; after the click
        // below, the change is given time.
        QCOMPARE(sidebar->width(), collapsed ? 72 : 216);
        QCOMPARE(sidebar->sectionLabel()->isVisible(), !collapsed);
        QCOMPARE(sidebar->toggleButton()->toolTip(), collapsed ? "메뉴 펼치기" : "메뉴 접기");
        QCOMPARE(sidebar->accountMenu()->collapsed(), collapsed);
        QCOMPARE(sidebar->item(DesktopShell::kThemesLabel)->toolTip(),
                 collapsed ? DesktopShell::kThemesLabel : QString());

        QTest::mouseClick(sidebar->toggleButton(), Qt::LeftButton);
        QTRY_COMPARE(sidebar->width(), collapsed ? 216 : 72);
        QTRY_COMPARE(shell->page()->geometry().left(), sidebar->width());
        // Read as text so that the comparison holds whether the store returns a boolean or a
        // string.
        QCOMPARE(velka::providers::openPreferences().value(DesktopShell::kCollapsedKey).toString(),
                 collapsed ? "false" : "true");
        QCOMPARE(DesktopShell::storedCollapsed(), !collapsed);
    }

    // The access check: retried every 10 seconds after anything but a 200; true once makes
    // the board realtime, false keeps the periodic board and asks no more.
    void realtimeCheck_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("checks");
        QTest::newRow("allowed at once") << "" << true << 1;
        // Two failing answers and then a good one make three checks, so the loop in the test runs
        // twice.
        QTest::newRow("two failures, then allowed") << "status:500,count:2" << true << 3;
        QTest::newRow("401 is retried too") << "status:401,count:1" << true << 2;
        QTest::newRow("not allowed") << "not-allowed" << false << 1;
    }
    void realtimeCheck() {
        QFETCH(QString, fault);
        QFETCH(bool, allowed);
        QFETCH(int, checks);
        QVERIFY(startSim());
        // This value is a marker for the test and not a simulator fault: it withdraws the
        // account's access, so the check succeeds and answers no.
        if (fault == QLatin1String("not-allowed"))
            fixture_.sim->setRealtimeAccess(QString::fromLatin1(kEmail), false);
        else
            QVERIFY(fixture_.fault("realtime-access", fault));
        QVERIFY(showRoot());
        DesktopShell *shell = showShell();
        QVERIFY(qobject_cast<ThemeLeadersPage *>(shell->page()));
        // Each pass covers one failed check and its retry. With three checks expected it runs for
        // 1 and 2, and the periodic board must stay in place in between.
        for (int check = 1; check < checks; ++check) {
            QTRY_VERIFY(shell->realtimeRetryPending());
            QCOMPARE(accessChecks(), check);
            QVERIFY(qobject_cast<ThemeLeadersPage *>(shell->page()));
            // Stops one millisecond short of the ten seconds, so the next step pins the retry to
            // exactly that moment.
            clock_->advance(9999ms);
            QCOMPARE(accessChecks(), check);
            clock_->advance(1ms);
            QTRY_COMPARE(accessChecks(), check + 1);
        }
        if (allowed) {
            QVERIFY(boardIs(shell, "velka::desktop::board::RealtimePage"));
        } else {
            QTRY_COMPARE(accessChecks(), 1);
            // A refusal changes nothing on screen to wait for, so the answer gets a moment of real
            // time to be handled.
            QTest::qWait(100);
        }
        QVERIFY(shell->realtimeAllowed() == allowed);
        QVERIFY(!shell->realtimeRetryPending());
        // Sixty seconds would hold six retries, so an unchanged count shows that the checking has
        // ended.
        pass(60s);
        QCOMPARE(accessChecks(), checks);
        // Also holds for the 401 row: a 401 on this check must not report the session as expired.
        QCOMPARE(expired_, 0);
    }

    // A realtime page that is refused the feed hands the board back to the periodic page at
    // once, and the shell asks no more.
    void refusedFeedBringsThePeriodicBoardBack() {
        QVERIFY(startSim());
        QVERIFY(showRoot());
        DesktopShell *shell = showShell();
        QVERIFY(boardIs(shell, "velka::desktop::board::RealtimePage"));
        auto *realtime = qobject_cast<RealtimePage *>(shell->page());
        QTRY_VERIFY(realtime->connected());
        // A QPointer turns null when its widget is destroyed, which shows below that the page was
        // deleted and not just hidden.
        const QPointer<QWidget> gone = realtime;

        // Access is withdrawn before the feed is closed, so that the reconnect one second later is
        // the attempt that gets refused.
        fixture_.sim->setRealtimeAccess(QString::fromLatin1(kEmail), false);
        QVERIFY(fixture_.fault("feed", "close"));
        QTRY_VERIFY(realtime->reconnectPending());
        clock_->advance(1s);
        QVERIFY(boardIs(shell, "velka::desktop::board::ThemeLeadersPage"));
        QVERIFY(gone.isNull());
        QVERIFY(!shell->realtimeAllowed());
        const int checks = accessChecks();
        pass(60s);
        QCOMPARE(accessChecks(), checks);
        QCOMPARE(fixture_.sim->feedConnectionCount(), 0);
    }

    // Another menu entry discards the page with its timers; coming back builds it anew.
    void switchingDiscardsThePage() {
        // Without realtime access the shell keeps the periodic board, so the request and timer
        // counts below belong to that page alone.
        QVERIFY(startSim(false));
        QVERIFY(showRoot());
        DesktopShell *shell = showShell();
        QTRY_VERIFY(!shell->realtimeRetryPending() && accessChecks() == 1);
        QPointer<QWidget> board = shell->page();
        QVERIFY(qobject_cast<ThemeLeadersPage *>(board.data()));
        QTRY_COMPARE(fixture_.sim->requestCount(QString::fromLatin1(kBoardPath)), 1);
        // At rest (no request in flight), only the board's refresh runs on the clock.
        QTRY_COMPARE(clock_->activeTimerCount(), 1);

        QTest::mouseClick(shell->sidebar()->item(DesktopShell::kNightFuturesLabel), Qt::LeftButton);
        QCOMPARE(shell->selected(), DesktopShell::kNightFuturesLabel);
        // Checked without waiting: the old page must be gone by the time the click returns.
        QVERIFY(board.isNull());
        QVERIFY(qobject_cast<NightFuturesPage *>(shell->page()));
        QVERIFY(shell->sidebar()->item(DesktopShell::kNightFuturesLabel)->selected());
        QVERIFY(!shell->sidebar()->item(DesktopShell::kThemesLabel)->selected());
        // The board's refresh no longer runs.
        clock_->advance(ThemeLeadersPage::kRefreshInterval);
        QTest::qWait(100);
        QCOMPARE(fixture_.sim->requestCount(QString::fromLatin1(kBoardPath)), 1);

        QTest::mouseClick(shell->sidebar()->item(DesktopShell::kThemesLabel), Qt::LeftButton);
        auto *again = qobject_cast<ThemeLeadersPage *>(shell->page());
        QVERIFY(again);
        // The new page loads once for itself, which makes two requests in all, and one running
        // timer again shows that none was left over from the first page.
        QTRY_COMPARE(fixture_.sim->requestCount(QString::fromLatin1(kBoardPath)), 2);
        QTRY_COMPARE(clock_->activeTimerCount(), 1);
    }

    // A shell that goes (logout, expiry) takes its pending access retry with it.
    void goneShellStopsAsking() {
        QVERIFY(startSim());
        // No count is given, so the check keeps failing and a retry is pending when the shell is
        // deleted.
        QVERIFY(fixture_.fault("realtime-access", "status:503"));
        QVERIFY(showRoot());
        // Taken before the shell exists, so that the count after its deletion must return to
        // exactly this number.
        const int timersBefore = clock_->activeTimerCount();
        QPointer<DesktopShell> shell = showShell();
        QTRY_VERIFY(shell->realtimeRetryPending());
        delete shell.data();
        QCOMPARE(clock_->activeTimerCount(), timersBefore);
        const int checks = accessChecks();
        pass(60s);
        QCOMPARE(accessChecks(), checks);
    }

    // Every page beside the sidebar, expanded and collapsed, light and dark.
    void looks_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<bool>("realtime");
        QTest::newRow("light, realtime") << Brightness::Light << true;
        QTest::newRow("dark, realtime") << Brightness::Dark << true;
        QTest::newRow("light, periodic") << Brightness::Light << false;
        QTest::newRow("dark, periodic") << Brightness::Dark << false;
    }
    void looks() {
        QFETCH(Brightness, brightness);
        QFETCH(bool, realtime);
        const QString theme = brightness == Brightness::Dark ? "dark" : "light";
        QVERIFY(startSim(realtime));
        QVERIFY(showRoot(brightness));
        // Removes any stored width so that the shell starts expanded. The same is done at the end,
        // because toggling stores the state and later tests read the same preferences.
        velka::providers::openPreferences().remove(DesktopShell::kCollapsedKey);
        DesktopShell *shell = showShell();
        DesktopSidebar *sidebar = shell->sidebar();

        // The selected entry's colours, and the unselected one's.
        const auto &appTheme = velka::theme::ThemeScope::themeOf(shell);
        MenuItem *themes = sidebar->item(DesktopShell::kThemesLabel);
        MenuItem *night = sidebar->item(DesktopShell::kNightFuturesLabel);
        QCOMPARE(themes->background(), brightness == Brightness::Dark
                                           ? appTheme.colors.accentSoft
                                           : QColor(MenuItem::kSelectedLight));
        QCOMPARE(themes->foreground(), brightness == Brightness::Dark
                                           ? appTheme.colorScheme.onSurface
                                           : QColor(Qt::white));
        QCOMPARE(night->foreground(), appTheme.colors.textSecondary);
        const QImage item = themes->grab().toImage();
        // Samples the painted entry near its right edge, to show that the colour background()
        // reports is the one drawn.
        QCOMPARE(item.pixelColor(item.width() - 4, item.height() / 2).rgb(),
                 themes->background().rgb());

        for (const bool collapsed : {false, true}) {
            if (shell->collapsed() != collapsed)
                shell->toggleSidebar();
            const QString width = collapsed ? "collapsed" : "expanded";
            // On the second pass of a realtime row the night page is still open from the first, so
            // the board is selected again.
            shell->select(DesktopShell::kThemesLabel);
            if (realtime) {
                QVERIFY(boardIs(shell, "velka::desktop::board::RealtimePage"));
                auto *page = qobject_cast<RealtimePage *>(shell->page());
                // Set on each pass because selecting the entry may have built a new page; a grid
                // still gliding would make the picture depend on timing.
                page->grid()->setGlidesEnabled(false);
                QTRY_VERIFY(page->showingLive());
            } else {
                auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
                QVERIFY(page);
                page->grid()->setGlidesEnabled(false);
                // Waits for the themes and for the one access check, so that neither is
                // outstanding when the picture is taken.
                QTRY_VERIFY(page->themes() && accessChecks() == 1 && !page->loading());
            }
            QCOMPARE(sidebar->width(), collapsed ? 72 : 216);
            QTRY_COMPARE(shell->page()->geometry().left(), sidebar->width());
            saveTestScreenshot(shown_.root->grab().toImage(),
                               QStringLiteral("shell_%1_%2_%3")
                                   .arg(width, realtime ? "realtime" : "periodic", theme));
            // The night picture's name has no part for the kind of board, so only the realtime
            // rows take it and the periodic ones do not overwrite it.
            if (!realtime)
                continue;
            shell->select(DesktopShell::kNightFuturesLabel);
            QTest::qWait(200);
            saveTestScreenshot(shown_.root->grab().toImage(),
                               QStringLiteral("shell_%1_night_%2").arg(width, theme));
        }
        velka::providers::openPreferences().remove(DesktopShell::kCollapsedKey);
    }
};

QTEST_MAIN(DesktopShellTest)
#include "test_desktop_shell.moc"
