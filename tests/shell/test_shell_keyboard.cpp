// The signed-in shell by keyboard and through assistive tools, against velka-sim on a manual
// clock: Tab's order through the sidebar, the page's header, the board and the account button;
// panels that take the focus and give it back; the sidebar's entries as page tabs; the status
// changes told once; the focus ring on an entry.
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/auth/account_menu.h"
#include "desktop/board/column_presets.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/starred_strip.h"
#include "desktop/board/theme_grid.h"
#include "desktop/board/theme_leaders_page.h"
#include "desktop/desktop_shell.h"
#include "desktop/desktop_sidebar.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/preferences_store.h"
#include "providers/starred_themes.h"
#include "screen_reader_bus.h"
#include "screenshot_dir.h"
#include "widgets/overlay_host.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using board_test::ShownRoot;
using velka::clock::ManualClock;
using velka::desktop::DesktopShell;
using velka::desktop::MenuItem;
using velka::desktop::OverlayHost;
using velka::desktop::board::BoardStatusText;
using velka::desktop::board::RealtimePage;
using velka::desktop::board::RealtimeStatusLine;
using velka::desktop::board::SidePanel;
using velka::desktop::board::ThemeLeadersPage;
using velka::theme::Brightness;

namespace {

constexpr char kEmail[] = "keys@velka.test";

// What Tab reaches, by the names a test can read: the widget's object name.
QString stopName(const QWidget *widget) {
    return widget == nullptr ? QStringLiteral("(none)") : widget->objectName();
}

// The board's own stops (its cards' parts) are its business: they count as the board.
QString boardStop(const QWidget *widget, const QWidget *grid) {
    return grid != nullptr && grid->isAncestorOf(widget) ? stopName(grid) : stopName(widget);
}

// Tab pressed until the stops come round to where they began, consecutive board stops taken
// as one; bounded by steps.
QStringList walk(bool forward, const QWidget *grid, int steps) {
    const QWidget *first = QApplication::focusWidget();
    QStringList seen{boardStop(first, grid)};
    for (int step = 0; step < steps; ++step) {
        QWidget *at = QApplication::focusWidget();
        if (at == nullptr)
            break;
        QTest::keyClick(at, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        const QString name = boardStop(QApplication::focusWidget(), grid);
        if (name != seen.last() || name != stopName(grid))
            seen << name;
        if (QApplication::focusWidget() == first)
            break;
    }
    return seen;
}

// The accessibility events seen while the handler is installed: object and type.
struct SeenEvent {
    QObject *object;
    QAccessible::Event type;
    QString name;
};
QList<SeenEvent> &seenEvents() {
    static QList<SeenEvent> events;
    return events;
}
void recordEvent(QAccessibleEvent *event) {
    QAccessibleInterface *iface = event->accessibleInterface();
    seenEvents().append(
        {event->object(), event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}
QStringList namesChanged(const QObject *object) {
    QStringList names;
    for (const SeenEvent &event : std::as_const(seenEvents()))
        if (event.object == object && event.type == QAccessible::NameChanged)
            names << event.name;
    return names;
}

} // namespace

class ShellKeyboardTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<velka::clock::ScopedClock> useClock_;
    ShownRoot shown_;
    QString token_;

    bool start(bool realtime, Brightness brightness = Brightness::Light) {
        velka::sim::SimOptions options;
        options.feedIntervalMs = 100;
        options.realtimeByDefault = realtime;
        if (!fixture_.start(options))
            return false;
        token_ = fixture_.sim->issueSessionToken(QString::fromLatin1(kEmail));
        if (token_.isEmpty() || !shown_.show({1200, 760}, brightness))
            return false;
        velka::providers::openPreferences().remove(DesktopShell::kCollapsedKey);
        return true;
    }

    // The shell over the whole root, its board loaded and at rest.
    DesktopShell *showShell(bool realtime) {
        auto *shell =
            new DesktopShell([] {}, [] {}, shown_.root.get(), fixedToken(token_), clock_.get());
        shell->setGeometry(shown_.root->rect());
        shell->show();
        shell->raise();
        shown_.root->activateWindow();
        if (!QTest::qWaitForWindowActive(shown_.root.get()))
            return nullptr;
        const bool ready = QTest::qWaitFor(
            [&] {
                if (realtime) {
                    auto *page = qobject_cast<RealtimePage *>(shell->page());
                    return page != nullptr && page->showingLive();
                }
                auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
                return page != nullptr && page->themes() && !page->loading() &&
                       shell->sidebar()->accountMenu()->loaded();
            },
            10000);
        return ready ? shell : nullptr;
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // Presses Tab (or Shift+Tab) on whatever holds the focus, as a user would.
    static void tab(bool forward = true) {
        QWidget *at = focused();
        QVERIFY(at != nullptr);
        QTest::keyClick(at, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    }

    // The themes' entry with the keyboard's focus, as if Tab had brought it there.
    static void focusFirstStop(DesktopShell *shell) {
        shell->sidebar()->toggleButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), shell->sidebar()->toggleButton());
    }

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        VELKA_REQUIRE_SCREEN_READER_BUS();
    }
    void init() {
        clock_ = std::make_unique<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 30)));
        useClock_ = std::make_unique<velka::clock::ScopedClock>(*clock_);
        seenEvents().clear();
    }
    void cleanup() {
        QAccessible::installUpdateHandler(nullptr);
        shown_.root.reset();
        useClock_.reset();
        clock_.reset();
        fixture_.stop();
    }

    // Tab goes toggle, entries, the page's header, the board, the account button and round
    // again; Shift+Tab walks the same way back.
    void tabVisitsTheShellInOrder_data() {
        QTest::addColumn<bool>("realtime");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<QStringList>("order");
        const QStringList sidebar{"sidebarToggle", "sidebarItem", "sidebarItem"};
        QTest::newRow("periodic board")
            << false << false << false
            << sidebar + QStringList{"columns2",     "columns3",  "columns4",
                                     "boardRefresh", "themeGrid", "accountMenu"};
        QTest::newRow("periodic board, sidebar collapsed")
            << false << true << false
            << sidebar + QStringList{"columns2",     "columns3",  "columns4",
                                     "boardRefresh", "themeGrid", "accountMenu"};
        // The starred strip, made after the board, sits above it on screen and in Tab's order.
        QTest::newRow("periodic board, a starred theme")
            << false << false << true
            << sidebar + QStringList{"columns2",    "columns3",        "columns4",  "boardRefresh",
                                     "starredTile", "starredTileStar", "themeGrid", "accountMenu"};
        QTest::newRow("realtime board") << true << false << false
                                        << sidebar + QStringList{"columns2", "columns3", "columns4",
                                                                 "themeGrid", "accountMenu"};
    }
    void tabVisitsTheShellInOrder() {
        QFETCH(bool, realtime);
        QFETCH(bool, collapsed);
        QFETCH(bool, starred);
        QFETCH(QStringList, order);
        QVERIFY(start(realtime));
        DesktopShell *shell = showShell(realtime);
        QVERIFY(shell);
        if (starred) {
            // A starred theme that has left the board: the strip shows it above the board.
            auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
            shown_.root->starredThemes()->setStarred(987654321, QStringLiteral("지난 테마"), true);
            QTRY_VERIFY(page->starredStrip()->isVisible());
        }
        if (collapsed)
            shell->toggleSidebar();
        focusFirstStop(shell);
        const QWidget *grid = shell->page()->findChild<QWidget *>(QStringLiteral("themeGrid"));
        QVERIFY(grid);
        QCOMPARE(walk(true, grid, 200).join(u' '), (order + QStringList{order.first()}).join(u' '));
        // The entries in the menu's order.
        shell->sidebar()->toggleButton()->setFocus(Qt::TabFocusReason);
        tab();
        QCOMPARE(focused(), shell->sidebar()->item(DesktopShell::kThemesLabel));

        focusFirstStop(shell);
        QStringList reversed(order.rbegin(), order.rend());
        QCOMPARE(walk(false, grid, 200).join(u' '),
                 (QStringList{order.first()} + reversed).join(u' '));
        velka::providers::openPreferences().remove(DesktopShell::kCollapsedKey);
    }

    // A refresh started from its focused button leaves the focus there once it is done.
    void refreshKeepsTheFocus() {
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("delay:300")));
        page->refreshButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->refreshButton(), Qt::Key_Space);
        QTRY_VERIFY(page->loading());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(focused(), page->refreshButton());
    }

    // The sidebar's entries by keyboard: Enter and Space open the page, the arrows move along
    // the entries and round at the ends.
    void sidebarByKeyboard_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QString>("selectedAfter");
        const QString themes = DesktopShell::kThemesLabel;
        const QString night = DesktopShell::kNightFuturesLabel;
        QTest::newRow("Enter opens") << night << int(Qt::Key_Return) << night << night;
        QTest::newRow("keypad Enter opens") << night << int(Qt::Key_Enter) << night << night;
        QTest::newRow("Space opens") << night << int(Qt::Key_Space) << night << night;
        QTest::newRow("Down moves") << themes << int(Qt::Key_Down) << night << themes;
        QTest::newRow("Down rounds to the first") << night << int(Qt::Key_Down) << themes << themes;
        QTest::newRow("Up rounds to the last") << themes << int(Qt::Key_Up) << night << themes;
    }
    void sidebarByKeyboard() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, focusAfter);
        QFETCH(QString, selectedAfter);
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        MenuItem *item = shell->sidebar()->item(from);
        item->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), item);
        QTest::keyClick(item, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_COMPARE(shell->selected(), selectedAfter);
        QCOMPARE(focused(), shell->sidebar()->item(focusAfter));
        for (MenuItem *entry : shell->sidebar()->items()) {
            QCOMPARE(entry->selected(), entry->label() == selectedAfter);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(entry);
            QVERIFY(iface);
            QCOMPARE(bool(iface->state().selected), entry->label() == selectedAfter);
        }
        QCOMPARE(shell->page()->inherits("velka::desktop::night::NightFuturesPage"),
                 selectedAfter == DesktopShell::kNightFuturesLabel);
    }

    // The account button, last in Tab's order, opens its menu by Space or Enter.
    void accountMenuByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void accountMenuByKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        auto *account = shell->sidebar()->accountMenu();
        focusFirstStop(shell);
        tab(false);
        QCOMPARE(focused(), account);
        QTest::keyClick(account, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(account->isMenuOpen());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(account);
        QVERIFY(iface->state().expanded);
        account->menu()->close();
        QTRY_VERIFY(!account->isMenuOpen());
    }

    // A panel opened from the board by keyboard holds the focus while it is open, and gives
    // it back to the board when Escape closes it.
    void panelHoldsTheFocus_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("news, by Enter") << int(Qt::NoModifier);
        QTest::newRow("stocks, by Shift+Enter") << int(Qt::ShiftModifier);
    }
    void panelHoldsTheFocus() {
        QFETCH(int, modifiers);
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
        OverlayHost *host = OverlayHost::of(shell);
        QVERIFY(host);
        host->setTransitionsEnabled(false);
        QTRY_VERIFY(!page->grid()->cards().isEmpty());
        page->refreshButton()->setFocus(Qt::TabFocusReason);
        tab();
        QCOMPARE(focused(), page->grid());

        QTest::keyClick(page->grid(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(host->openRoutes().size(), 1);
        auto *panel = qobject_cast<SidePanel *>(host->openRoutes().first()->content());
        QVERIFY(panel);
        QTRY_VERIFY(panel->isAncestorOf(focused()));
        QCOMPARE(focused(), panel->closeButton());
        // Round and round inside, both ways; nothing behind the panel takes the focus.
        for (int step = 0; step < 12; ++step) {
            tab(step % 3 != 2);
            QVERIFY2(panel->isAncestorOf(focused()), qPrintable(stopName(focused())));
        }
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel);
        QCOMPARE(iface->role(), QAccessible::Dialog);
        QCOMPARE(iface->text(QAccessible::Name), panel->title());

        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(host->openRoutes().isEmpty());
        QTRY_COMPARE(focused(), page->grid());
    }

    // What assistive tools read: names, roles and states of the shell's controls.
    void accessibilityTree_data() {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        QTest::newRow("themes entry")
            << "themes" << int(QAccessible::PageTab) << DesktopShell::kThemesLabel << true;
        QTest::newRow("night entry")
            << "night" << int(QAccessible::PageTab) << DesktopShell::kNightFuturesLabel << false;
        QTest::newRow("menu") << "menu" << int(QAccessible::PageTabList) << "메뉴" << false;
        QTest::newRow("toggle") << "toggle" << int(QAccessible::Button) << "메뉴 접기" << false;
        // The button says who is signed in; this account has no nickname.
        QTest::newRow("account") << "account" << int(QAccessible::ButtonMenu) << "내 계정" << false;
        QTest::newRow("refresh") << "refresh" << int(QAccessible::Button) << "새로고침" << false;
        QTest::newRow("two columns") << "columns2" << int(QAccessible::Button) << "2열" << false;
        QTest::newRow("board status")
            << "status" << int(QAccessible::StatusBar) << "시세 기준" << false;
    }
    void accessibilityTree() {
        QFETCH(QString, widget);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
        const QHash<QString, QWidget *> widgets{
            {"themes", shell->sidebar()->item(DesktopShell::kThemesLabel)},
            {"night", shell->sidebar()->item(DesktopShell::kNightFuturesLabel)},
            {"menu", shell->sidebar()->menu()},
            {"toggle", shell->sidebar()->toggleButton()},
            {"account", shell->sidebar()->accountMenu()},
            {"refresh", page->refreshButton()},
            {"columns2", page->columnPresets()->button(2)},
            {"status", page->statusText()},
        };
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widgets.value(widget));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Role(role));
        // Names that carry a value (a time, the user's nickname) start with the fixed part.
        QVERIFY2(iface->text(QAccessible::Name).startsWith(name),
                 qPrintable(iface->text(QAccessible::Name)));
        QCOMPARE(bool(iface->state().selected), selected);
        QVERIFY(!iface->state().invisible);
        if (role == QAccessible::PageTab) {
            QCOMPARE(iface->parent()->role(), QAccessible::PageTabList);
            QVERIFY(iface->state().selectable);
        }
    }

    // The realtime status is told once per change, never for the ticking time of the last
    // trade.
    void realtimeStatusIsToldOncePerChange() {
        QVERIFY(start(true));
        DesktopShell *shell = showShell(true);
        QVERIFY(shell);
        auto *page = qobject_cast<RealtimePage *>(shell->page());
        auto *line = page->statusLine();
        QTRY_COMPARE(line->statusText(), QStringLiteral("실시간"));
        QAccessible::installUpdateHandler(recordEvent);
        QSignalSpy told(line, &RealtimeStatusLine::announced);
        const auto toldTexts = [&] {
            QStringList texts;
            for (const QList<QVariant> &args : std::as_const(told))
                texts << args.first().toString();
            // Where the platform has assistive tools switched on, the events say the same.
            if (QAccessible::isActive())
                [&] { QCOMPARE(namesChanged(line), texts); }();
            return texts;
        };

        // Messages keep coming and the page redraws every second: the status stays.
        for (int tick = 0; tick < 3; ++tick) {
            QTest::qWait(150);
            clock_->advanceTo(*page->lastMessage());
            clock_->advance(1s);
        }
        QCOMPARE(line->statusText(), QStringLiteral("실시간"));
        QCOMPARE(toldTexts(), QStringList());

        QVERIFY(fixture_.fault("feed", "silence"));
        QTest::qWait(300);
        clock_->advanceTo(page->lastMessage()->addSecs(6));
        QCOMPARE(line->statusText(), QStringLiteral("지연"));
        clock_->advance(3s);
        QCOMPARE(toldTexts(), QStringList{"지연"});

        QVERIFY(fixture_.fault("feed", "close"));
        QTRY_COMPARE(line->statusText(), QStringLiteral("연결 중…"));
        clock_->advance(1s);
        QCOMPARE(toldTexts(), (QStringList{"지연", "연결 중…"}));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(line);
        QCOMPARE(iface->role(), QAccessible::StatusBar);
        QCOMPARE(iface->text(QAccessible::Description), line->lastTradeText());
    }

    // A failed refresh of the periodic board over an earlier one is told once, however many
    // failures follow; the recovery once more; a good refresh alone not at all.
    void failedRefreshIsToldOnce() {
        QVERIFY(start(false));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        auto *page = qobject_cast<ThemeLeadersPage *>(shell->page());
        auto *status = page->statusText();
        QAccessible::installUpdateHandler(recordEvent);
        QSignalSpy told(status, &BoardStatusText::announced);
        const auto toldTexts = [&] {
            QStringList texts;
            for (const QList<QVariant> &args : std::as_const(told))
                texts << args.first().toString().section(QStringLiteral(" — "), 0, 0);
            if (QAccessible::isActive())
                [&] { QCOMPARE(namesChanged(status).size(), texts.size()); }();
            return texts;
        };
        const auto refresh = [&] {
            page->load();
            QTRY_VERIFY(!page->loading());
        };
        refresh();
        QCOMPARE(toldTexts(), QStringList());

        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("status:500")));
        refresh();
        refresh();
        QVERIFY(page->error());
        QCOMPARE(toldTexts(), QStringList{"갱신 실패"});
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(status);
        QVERIFY(iface->text(QAccessible::Name).startsWith(QStringLiteral("갱신 실패")));

        fixture_.sim->clearFault(QStringLiteral("theme-leaders"));
        refresh();
        QVERIFY(!page->error());
        QCOMPARE(toldTexts().size(), 2);
        QVERIFY(toldTexts().last().startsWith(QStringLiteral("시세 기준")));
    }

    // The ring on an entry reached by Tab, in the theme's primary colour; none after a click.
    void focusRingOnAnEntry_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("light") << Brightness::Light << 1.0;
        QTest::newRow("dark") << Brightness::Dark << 1.0;
        QTest::newRow("light at 1.5") << Brightness::Light << 1.5;
        QTest::newRow("dark at 1.5") << Brightness::Dark << 1.5;
    }
    void focusRingOnAnEntry() {
        QFETCH(Brightness, brightness);
        QFETCH(qreal, ratio);
        QVERIFY(start(false, brightness));
        DesktopShell *shell = showShell(false);
        QVERIFY(shell);
        MenuItem *night = shell->sidebar()->item(DesktopShell::kNightFuturesLabel);
        const QColor primary = velka::theme::ThemeScope::themeOf(night).colorScheme.primary;
        const auto render = [&] { return renderedAt(night, ratio); };
        const auto ringAtEdge = [&](const QImage &image) {
            const QColor left = image.pixelColor(qRound(ratio), image.height() / 2);
            return left.rgb() == primary.rgb();
        };

        night->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(night->hasFocus());
        QVERIFY(!ringAtEdge(render()));

        shell->sidebar()->item(DesktopShell::kThemesLabel)->setFocus(Qt::TabFocusReason);
        tab();
        QCOMPARE(focused(), night);
        const QImage ring = render();
        QVERIFY(ringAtEdge(ring));
        const QString suffix = (brightness == Brightness::Dark ? "dark" : "light") +
                               (ratio == 1.0 ? QString() : QStringLiteral("_dpr15"));
        saveTestScreenshot(ring, "shell_focus_ring_entry_" + suffix);
        saveTestScreenshot(shell->sidebar()->grab().toImage(),
                           "shell_focus_ring_sidebar_" + suffix);
    }
};

QTEST_MAIN(ShellKeyboardTest)
#include "test_shell_keyboard.moc"
