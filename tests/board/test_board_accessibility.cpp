// The board as assistive tools read it: the grid's cards as named groups, their star and their
// painted rows as named children, the focused one marked, and a focus event for each move.
#include "board_focus_fixture.h"
#include "font_loader.h"
#include "screen_reader_bus.h"

#include <QAccessible>
#include <QTest>

using board_test::FocusedBoard;
using velka::desktop::board::ThemeCard;
using velka::models::DesktopTheme;

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

// Two themes with ids and the board's collection of stocks without one, on three columns.
QList<DesktopTheme> fixedBoard() {
    DesktopTheme defence = board_test::theme(11, QStringLiteral("방산"), {3.21, -1.5, 0});
    defence.stocks[0].name = QStringLiteral("삼성전자");
    defence.stocks[0].amount = 1.234e11;
    defence.stocks[0].surge = true;
    defence.stocks[1].amount = 5e10;
    defence.stocks[2].amount = 3e9;
    defence.stocks[2].isNew = true;
    DesktopTheme loose = board_test::theme(std::nullopt, QStringLiteral("테마 외 급등주"), {24});
    loose.stocks[0].amount = 2.5e11;
    DesktopTheme robots = board_test::theme(12, QStringLiteral("로봇\n협동"), {-2, -4});
    return {defence, loose, robots};
}

// The interface at a path of child indexes below the board.
QAccessibleInterface *at(QAccessibleInterface *board, const QList<int> &path) {
    QAccessibleInterface *node = board;
    for (const int index : path)
        node = node != nullptr ? node->child(index) : nullptr;
    return node;
}

// What the update handler sees of the focus events of cards and rows, by the names of what took
// the focus, and the name of the last focus event of any widget (the board's own, another
// control's): only where the platform has assistive tools switched on (not offscreen).
QStringList focusedNames;
QString lastFocused;
void recordFocus(QAccessibleEvent *event) {
    if (event->type() != QAccessible::Focus)
        return;
    QAccessibleInterface *target = event->accessibleInterface();
    lastFocused = target != nullptr ? target->text(QAccessible::Name) : QStringLiteral("?");
    if (qobject_cast<ThemeCard *>(event->object()) != nullptr)
        focusedNames << lastFocused;
}

} // namespace

class BoardAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        QAccessible::setActive(true);
        previous_ = QAccessible::installUpdateHandler(recordFocus);
        VELKA_REQUIRE_SCREEN_READER_BUS();
    }
    void cleanupTestCase() { QAccessible::installUpdateHandler(previous_); }

    // A fixed board read back: every card, its star and its rows, by path below the board,
    // with the focus on the second row of the first card.
    void tree_data() {
        QTest::addColumn<QList<int>>("path");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focused");
        QTest::newRow("card") << QList<int>{0} << QAccessible::Grouping
                              << "1위 방산, 평균 +0.57%, 뉴스 불러오는 중…" << false;
        QTest::newRow("star") << QList<int>{0, 0} << QAccessible::CheckBox << "관심 테마로 표시"
                              << false;
        QTest::newRow("row, surging") << QList<int>{0, 1} << QAccessible::ListItem
                                      << "삼성전자 +3.21% 1,234억, 급증" << false;
        QTest::newRow("row, focused")
            << QList<int>{0, 2} << QAccessible::ListItem << "방산2 -1.50% 500억" << true;
        QTest::newRow("row, new, flat")
            << QList<int>{0, 3} << QAccessible::ListItem << "방산3 0.00% 30억, 신규" << false;
        QTest::newRow("card without an id")
            << QList<int>{1} << QAccessible::Grouping
            << "2위 테마 외 급등주, 평균 +24.00%, 테마 카드에 없는 급등 종목" << false;
        QTest::newRow("its row, no star before it") << QList<int>{1, 0} << QAccessible::ListItem
                                                    << "테마 외 급등주1 +24.00% 2,500억" << false;
        QTest::newRow("name on two lines read as one")
            << QList<int>{2} << QAccessible::Grouping
            << "3위 로봇 협동, 평균 -3.00%, 뉴스 불러오는 중…" << false;
    }
    void tree() {
        QFETCH(QList<int>, path);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(bool, focused);
        FocusedBoard board;
        QVERIFY(board.show(3, fixedBoard()));
        board.press(QStringLiteral("Space Down"));
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(board.grid);
        QVERIFY(root != nullptr);
        QCOMPARE(root->text(QAccessible::Name), QStringLiteral("테마 보드"));
        QAccessibleInterface *node = at(root, path);
        QVERIFY(node != nullptr && node->isValid());
        QCOMPARE(node->role(), role);
        QCOMPARE(node->text(QAccessible::Name), name);
        QCOMPARE(bool(node->state().focused), focused);
        QVERIFY(node->state().focusable);
        // The way back up leads to the same place.
        QAccessibleInterface *parent = node->parent();
        QCOMPARE(parent, at(root, path.mid(0, path.size() - 1)));
        QCOMPARE(parent->indexOfChild(node), path.last());
        // Where it is on screen is where it is painted.
        const QRect area = node->rect();
        QVERIFY(!area.isEmpty());
        QCOMPARE(root->childAt(area.center().x(), area.center().y()), at(root, path.mid(0, 1)));
    }

    // The board tells its focus to assistive tools: the card or row each key moves to, once.
    void focusEvents_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("names");
        const QString defence = QStringLiteral("1위 방산, 평균 +0.57%, 뉴스 불러오는 중…");
        const QString loose =
            QStringLiteral("2위 테마 외 급등주, 평균 +24.00%, 테마 카드에 없는 급등 종목");
        QTest::newRow("right") << "Right" << QStringList{loose};
        QTest::newRow("right at the end stays")
            << "Right Right Right"
            << QStringList{loose, QStringLiteral("3위 로봇 협동, 평균 "
                                                 "-3.00%, 뉴스 불러오는 "
                                                 "중…")};
        QTest::newRow("into the rows")
            << "Space Down"
            << QStringList{QStringLiteral("삼성전자 +3.21% 1,234억, 급증"),
                           QStringLiteral("방산2 -1.50% 500억")};
        QTest::newRow("out of the rows")
            << "Space Escape"
            << QStringList{QStringLiteral("삼성전자 +3.21% 1,234억, 급증"), defence};
        QTest::newRow("a new ranking moves nothing") << "rerank" << QStringList{};
        QTest::newRow("back in by Tab") << "Right tab" << QStringList{loose, loose};
    }
    void focusEvents() {
        QFETCH(QString, keys);
        QFETCH(QStringList, names);
        FocusedBoard board;
        QList<DesktopTheme> themes = fixedBoard();
        QVERIFY(board.show(3, themes));
        focusedNames.clear();
        lastFocused.clear();
        QStringList told;
        connect(board.grid, &velka::desktop::board::ThemeGrid::focusMoved, this,
                [&](ThemeCard *card, int row) {
                    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(card);
                    QAccessibleInterface *target =
                        row < 0 ? group
                                : group->child(group->childCount() -
                                               int(card->shownStocks().size()) + row);
                    told << target->text(QAccessible::Name);
                    QVERIFY(target->state().focused);
                });
        if (keys == QLatin1String("rerank")) {
            std::reverse(themes.begin(), themes.end());
            board.grid->setThemes(themes);
        } else if (keys.endsWith(QLatin1String(" tab"))) {
            // Away to another control and back: the card it held is told again.
            board.press(keys.section(u' ', 0, 0));
            QWidget other(board.shown.root.get());
            other.setFocusPolicy(Qt::StrongFocus);
            other.show();
            other.setFocus(Qt::TabFocusReason);
            board.grid->setFocus(Qt::BacktabFocusReason);
            QTRY_COMPARE(told.size(), names.size());
        } else {
            board.press(keys);
        }
        QCOMPARE(told, names);
        if (QAccessible::isActive()) {
            QCOMPARE(focusedNames, names);
            // After the board's own event on the way in: the card is what a reader says last.
            if (!names.isEmpty())
                QCOMPARE(lastFocused, names.last());
        }
        // What the board says holds the focus is what the last event named.
        QAccessibleInterface *focus =
            QAccessible::queryAccessibleInterface(board.grid)->focusChild();
        QVERIFY(focus != nullptr);
        QVERIFY(focus->state().focused);
        if (!names.isEmpty())
            QCOMPARE(focus->text(QAccessible::Name), names.last());
    }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

QTEST_MAIN(BoardAccessibilityTest)
#include "test_board_accessibility.moc"
