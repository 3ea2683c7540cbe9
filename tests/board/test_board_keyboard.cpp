// The board from the keyboard alone: moving across the grid and into a card's rows, opening a
// card's panels and a row's chart by the paths a click takes, the focus following its theme
// through new rankings, the keys it leaves to the page, and the ring it shows.
#include "board_focus_fixture.h"
#include "desktop/board/chart_request.h"
#include "desktop/board/news_panel.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/theme_stocks_panel.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "theme/app_style.h"

#include <QApplication>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

using board_test::FocusedBoard;
using velka::desktop::board::ThemeCard;
using velka::models::DesktopTheme;
using velka::theme::Brightness;

Q_DECLARE_METATYPE(Brightness)

namespace {

// Seven themes on three columns: two full lines and one card on the third.
QList<DesktopTheme> sevenThemes() {
    return board_test::busyBoard(7);
}

} // namespace

class BoardKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void cleanup() { velka::desktop::board::setChartOpener({}); }

    // Arrows by places in the grid; Space enters a card's rows, Up, Down, Home and End move
    // across them, Esc, Left and Right leave them.
    void keysMoveTheFocus_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("row");
        QTest::newRow("focus in") << QString() << 0 << -1;
        QTest::newRow("right") << "Right" << 1 << -1;
        QTest::newRow("right stops at the line's end") << "Right Right Right" << 2 << -1;
        QTest::newRow("left stops at the line's start") << "Down Left" << 3 << -1;
        QTest::newRow("down right") << "Down Right" << 4 << -1;
        QTest::newRow("up from the first line") << "Right Up" << 1 << -1;
        QTest::newRow("down to the short line") << "Down Down" << 6 << -1;
        QTest::newRow("down onto the short line's end") << "Right Right Down Down" << 6 << -1;
        QTest::newRow("down past the last line") << "Down Down Down" << 6 << -1;
        QTest::newRow("end") << "End" << 6 << -1;
        QTest::newRow("end home") << "End Home" << 0 << -1;
        QTest::newRow("end up") << "End Up" << 3 << -1;
        QTest::newRow("into the rows") << "Right Space" << 1 << 0;
        QTest::newRow("down the rows") << "Space Down Down" << 0 << 2;
        QTest::newRow("rows end") << "Space End" << 0 << 3;
        QTest::newRow("last row stays") << "Space End Down" << 0 << 3;
        QTest::newRow("rows home") << "Space Down Down Home" << 0 << 0;
        QTest::newRow("up from the first row") << "Space Up" << 0 << -1;
        QTest::newRow("escape from a row") << "Down Space Down Escape" << 3 << -1;
        QTest::newRow("right from a row") << "Space Down Right" << 1 << -1;
        QTest::newRow("left from a row") << "Right Space Left" << 0 << -1;
        QTest::newRow("left from a row at the edge") << "Space Down Left" << 0 << -1;
        QTest::newRow("down in rows is not down the grid") << "Space Down" << 0 << 1;
    }
    void keysMoveTheFocus() {
        QFETCH(QString, keys);
        QFETCH(int, card);
        QFETCH(int, row);
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        board.press(keys);
        QCOMPARE(board.focus(), qMakePair(card, row));
        // One card carries the mark; the others none.
        for (ThemeCard *each : board.grid->cards())
            QCOMPARE(each->focusMark().on, each == board.grid->focusedCard());
    }

    // A click chooses the card the keys go on from, without a ring until a key is pressed.
    void clickChoosesTheCard() {
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        board.press(QStringLiteral("Space Down"));
        ThemeCard *clicked = board.grid->cards().at(4);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->newsLineRect().center().toPoint());
        QCOMPARE(board.focus(), qMakePair(4, -1));
        QVERIFY(!clicked->focusMark().ring);
        QVERIFY(!board.grid->cards().at(0)->focusMark().on);
        board.press(QStringLiteral("Right"));
        QCOMPARE(board.focus(), qMakePair(5, -1));
        QVERIFY(board.grid->focusedCard()->focusMark().ring);
    }

    // Tab leaves the board through the focused card's star, the one star it stops at; Shift+Tab
    // from there comes back to the board.
    void tabStopsAtTheFocusedCardsStar() {
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        board.press(QStringLiteral("Down Right"));
        ThemeCard *card = board.grid->focusedCard();
        QTest::keyClick(board.grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card->starButton());
        QTest::keyClick(card->starButton(), Qt::Key_Tab);
        QVERIFY(!board.grid->isAncestorOf(QApplication::focusWidget()));
        card->starButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->starButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), board.grid);
        QCOMPARE(board.grid->focusedCard(), card);
    }

    // A card far down scrolls into view when the focus reaches it, and so does its last row.
    void focusScrollsIntoView() {
        FocusedBoard board;
        QVERIFY(board.show(2, board_test::busyBoard(24)));
        const QRect view(QPoint(0, 0), board.grid->viewport()->size());
        board.press(QStringLiteral("End"));
        ThemeCard *last = board.grid->focusedCard();
        QCOMPARE(last, board.grid->cards().last());
        QVERIFY(
            view.contains(QRect(last->mapTo(board.grid->viewport(), QPoint(0, 0)), last->size())));
        board.press(QStringLiteral("Home Space End"));
        ThemeCard *first = board.grid->focusedCard();
        QCOMPARE(first, board.grid->cards().first());
        const QRect row = first->rowRect(3).toAlignedRect();
        QVERIFY(
            view.contains(QRect(first->mapTo(board.grid->viewport(), row.topLeft()), row.size())));
    }

    // Enter opens the card's news, Shift+Enter its stocks, both as the card's clicks do; in a
    // row Enter opens that row's chart.
    void enterOpens_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("row");
        QTest::newRow("news") << "Return"
                              << "news" << 0 << -1;
        QTest::newRow("news, keypad enter") << "Right Enter"
                                            << "news" << 1 << -1;
        QTest::newRow("stocks") << "Down Shift+Return"
                                << "stocks" << 3 << -1;
        QTest::newRow("stocks from a row") << "Space Down Shift+Return"
                                           << "stocks" << 0 << -1;
        QTest::newRow("chart") << "Right Space Down Return"
                               << "chart" << 1 << 1;
        QTest::newRow("chart, last row") << "Space End Return"
                                         << "chart" << 0 << 3;
    }
    void enterOpens() {
        QFETCH(QString, keys);
        QFETCH(QString, opened);
        QFETCH(int, card);
        QFETCH(int, row);
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        const DesktopTheme theme = board.grid->cards().at(card)->theme();
        QStringList charts;
        velka::desktop::board::setChartOpener([&](QWidget *, const QString &code,
                                                  const QString &name, double,
                                                  double) { charts << code + u' ' + name; });
        board.press(keys);
        auto *host = board.shown.root->overlayHost();
        if (opened == QLatin1String("chart")) {
            const auto &stock = theme.stocks.at(row);
            QCOMPARE(charts, QStringList{stock.code + u' ' + stock.name});
            QVERIFY(host->openRoutes().isEmpty());
            return;
        }
        QVERIFY(charts.isEmpty());
        QCOMPARE(host->openRoutes().size(), 1);
        QWidget *content = host->openRoutes().at(0)->content();
        const bool news = content->findChild<velka::desktop::board::NewsPanel *>() != nullptr;
        const bool stocks =
            content->findChild<velka::desktop::board::ThemeStocksPanel *>() != nullptr;
        QCOMPARE(news, opened == QLatin1String("news"));
        QCOMPARE(stocks, opened == QLatin1String("stocks"));
        auto *panel = qobject_cast<velka::desktop::board::SidePanel *>(content);
        QVERIFY(panel != nullptr);
        QCOMPARE(panel->title(), theme.themeName);
        host->openRoutes().at(0)->close();
    }

    // The focus stays with its theme and its row's stock through a new ranking; a theme that
    // leaves hands it to the card in its slot, a stock that leaves gives it back to the card.
    void focusFollowsTheTheme_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("theme");
        QTest::addColumn<QString>("rowCode");
        QTest::newRow("themes reversed") << "reverse" << qint64(104) << "10402";
        QTest::newRow("rows reversed") << "rows" << qint64(104) << "10402";
        QTest::newRow("theme left") << "leave" << qint64(105) << QString();
        QTest::newRow("stock left") << "stock" << qint64(104) << QString();
    }
    void focusFollowsTheTheme() {
        QFETCH(QString, change);
        QFETCH(qint64, theme);
        QFETCH(QString, rowCode);
        FocusedBoard board;
        QList<DesktopTheme> themes = sevenThemes();
        QVERIFY(board.show(3, themes));
        board.press(QStringLiteral("Down Right Space Down"));
        QCOMPARE(board.grid->focusedCard()->theme().themeId, std::optional<qint64>(104));
        if (change == QLatin1String("reverse"))
            std::reverse(themes.begin(), themes.end());
        else if (change == QLatin1String("rows"))
            std::reverse(themes[4].stocks.begin(), themes[4].stocks.end());
        else if (change == QLatin1String("leave"))
            themes.removeAt(4);
        else
            themes[4].stocks.removeAt(1);
        board.grid->setThemes(themes);
        ThemeCard *card = board.grid->focusedCard();
        QVERIFY(card != nullptr);
        QCOMPARE(card->theme().themeId, std::optional<qint64>(theme));
        const int row = board.grid->focusedRow();
        QCOMPARE(row < 0 ? QString() : card->shownStocks().at(row).code, rowCode);
        for (ThemeCard *each : board.grid->cards())
            QCOMPARE(each->focusMark().on, each == card);
        // And the keys go on from where it stands now.
        const int at = int(board.grid->cards().indexOf(card));
        board.press(QStringLiteral("Escape Right"));
        QCOMPARE(board.focus(),
                 qMakePair(at % 3 < 2 && at + 1 < board.grid->cards().size() ? at + 1 : at, -1));
    }

    // The page's own keys still reach it: F5 always, Esc while no row holds the focus; the
    // board's Enter and Space are never taken by a shortcut above it.
    void keysLeftToThePage_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("escapes");
        QTest::addColumn<int>("enters");
        QTest::newRow("F5") << "F5" << 1 << 0 << 0;
        QTest::newRow("F5 in a row") << "Space F5" << 1 << 0 << 0;
        QTest::newRow("Esc on a card") << "Escape" << 0 << 1 << 0;
        QTest::newRow("Esc in a row") << "Space Escape" << 0 << 0 << 0;
        QTest::newRow("Esc in a row, then on the card") << "Space Escape Escape" << 0 << 1 << 0;
        QTest::newRow("Enter") << "Space Return" << 0 << 0 << 0;
    }
    void keysLeftToThePage() {
        QFETCH(QString, keys);
        QFETCH(int, refreshes);
        QFETCH(int, escapes);
        QFETCH(int, enters);
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        velka::desktop::board::setChartOpener(
            [](QWidget *, const QString &, const QString &, double, double) {});
        QWidget *page = board.shown.root.get();
        QShortcut refresh(QKeySequence(Qt::Key_F5), page);
        QShortcut escape(QKeySequence(Qt::Key_Escape), page);
        QShortcut enter(QKeySequence(Qt::Key_Return), page);
        QSignalSpy refreshed(&refresh, &QShortcut::activated);
        QSignalSpy escaped(&escape, &QShortcut::activated);
        QSignalSpy entered(&enter, &QShortcut::activated);
        board.press(keys);
        QCOMPARE(refreshed.size(), refreshes);
        QCOMPARE(escaped.size(), escapes);
        QCOMPARE(entered.size(), enters);
    }

    // The ring shows in the primary colour on the card's edge, or around the focused row,
    // when the focus came from the keyboard; not for the mouse's focus nor once it is gone.
    void ringOnlyFromTheKeyboard_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tab, card") << "tab" << false << true;
        QTest::newRow("tab, row") << "tab" << true << true;
        QTest::newRow("mouse") << "mouse" << false << false;
        QTest::newRow("mouse, then a key") << "mouse key" << false << true;
        QTest::newRow("focus gone") << "gone" << false << false;
    }
    void ringOnlyFromTheKeyboard() {
        QFETCH(QString, how);
        QFETCH(bool, onRow);
        QFETCH(bool, ring);
        FocusedBoard board;
        QVERIFY(board.show(3, sevenThemes()));
        ThemeCard *card = board.grid->cards().at(1);
        board.press(onRow ? QStringLiteral("Right Space Down") : QStringLiteral("Right"));
        QWidget other(board.shown.root.get());
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        if (how.startsWith(QLatin1String("mouse"))) {
            other.setFocus();
            board.grid->setFocus(Qt::MouseFocusReason);
        } else if (how == QLatin1String("gone")) {
            other.setFocus(Qt::TabFocusReason);
        }
        if (how.endsWith(QLatin1String("key")))
            board.press(QStringLiteral("Home Right"));
        QCOMPARE(board.grid->focusedCard(), card);

        const QImage picture = renderedAt(card, 1.0);
        const QColor primary = velka::theme::ThemeScope::themeOf(card).colorScheme.primary;
        const QRectF band = onRow ? card->rowRect(1) : QRectF(card->rect());
        const qreal inset = onRow ? ThemeCard::Metrics::paddingX / 2.0 : 0;
        const QPoint edge(qRound(band.left() + inset), qRound(band.center().y()));
        QCOMPARE(countColor(picture, QRect(edge - QPoint(0, 2), QSize(1, 5)), primary) == 5, ring);
        // Nothing but the ring differs from the card painted without it.
        card->setFocusMark({});
        const QImage bare = renderedAt(card, 1.0);
        QCOMPARE(picture == bare, !ring);
    }

    // The ring on a card and on a row, light and dark, at 1 and 1.5 device pixels a pixel.
    void ringScreenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<qreal>("ratio");
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark})
            for (const bool onRow : {false, true})
                for (const qreal ratio : {1.0, 1.5})
                    QTest::addRow("%s %s %.1f", brightness == Brightness::Dark ? "dark" : "light",
                                  onRow ? "row" : "card", ratio)
                        << brightness << onRow << ratio;
    }
    void ringScreenshots() {
        QFETCH(Brightness, brightness);
        QFETCH(bool, onRow);
        QFETCH(qreal, ratio);
        FocusedBoard board;
        QList<DesktopTheme> themes = sevenThemes();
        themes[1].stocks[1].surge = true;
        QVERIFY(board.show(3, themes, brightness));
        board.press(onRow ? QStringLiteral("Right Space Down") : QStringLiteral("Right"));
        ThemeCard *card = board.grid->focusedCard();
        const QRect around = QRect(card->mapTo(board.grid, QPoint(0, 0)), card->size())
                                 .adjusted(-8, -8, 8, 8)
                                 .intersected(board.grid->rect());
        QImage shot(around.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        board.shown.root->render(&shot, QPoint(), QRegion(around.translated(board.grid->pos())));
        QVERIFY(
            !saveTestScreenshot(shot, QStringLiteral("board_focus_%1_%2_%3")
                                          .arg(onRow ? "row" : "card")
                                          .arg(brightness == Brightness::Dark ? "dark" : "light")
                                          .arg(qRound(ratio * 10)))
                 .isEmpty());
    }
};

QTEST_MAIN(BoardKeyboardTest)
#include "test_board_keyboard.moc"
