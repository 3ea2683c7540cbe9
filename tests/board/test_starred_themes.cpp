// Starred themes: the stored list and what it ignores, the board's order with starred themes
// first, and the star on a card as the pointer, the keyboard and assistive tools use it.
#include "board_test_data.h"
#include "desktop/board/starred_order.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/preferences_store.h"
#include "providers/starred_themes.h"
#include "screenshot_dir.h"
#include "services/theme_news.h"
#include "theme/desktop_palette.h"
#include "theme/paint_context.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using board_test::ShownRoot;
using velka::desktop::board::starredFirst;
using velka::desktop::board::starredOffBoard;
using velka::desktop::board::ThemeCard;
using velka::desktop::board::ThemeGrid;
using velka::models::DesktopTheme;
using velka::providers::StarredTheme;
using velka::providers::StarredThemes;

namespace {

QList<qint64> idsOf(const QList<ThemeCard *> &cards) {
    QList<qint64> ids;
    for (const ThemeCard *card : cards)
        ids << card->theme().themeId.value_or(-1);
    return ids;
}

// A board of themes by id, -1 for the one without an id.
QList<DesktopTheme> boardOf(const QList<qint64> &ids) {
    QList<DesktopTheme> board;
    for (const qint64 id : ids)
        board << board_test::theme(id < 0 ? std::nullopt : std::optional<qint64>(id),
                                   QStringLiteral("테마%1").arg(id), {5, 3, 1});
    return board;
}

QList<qint64> idsOf(const QList<DesktopTheme> &board) {
    QList<qint64> ids;
    for (const DesktopTheme &theme : board)
        ids << theme.themeId.value_or(-1);
    return ids;
}

QString entries(int count, int from = 1) {
    QStringList list;
    for (int id = from; id < from + count; ++id)
        list << QStringLiteral(R"({"id":%1,"name":"t%1"})").arg(id);
    return u'[' + list.join(u',') + u']';
}

QVariant stored(const char *utf8) {
    return QVariant(QString::fromUtf8(utf8));
}

QList<qint64> range(int count, int from = 1) {
    QList<qint64> ids;
    for (int id = from; id < from + count; ++id)
        ids << id;
    return ids;
}

} // namespace

class StarredThemesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;

    static QSettings settings() { return velka::providers::openPreferences(); }

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // What a new run reads from the store: a good list as written, and from a bad one what is
    // good in it; nothing at all from a value of another kind.
    void storedValues_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QList<qint64>>("ids");
        using Ids = QList<qint64>;
        QTest::newRow("nothing stored") << QVariant() << Ids{};
        QTest::newRow("two, in starred order")
            << stored(R"([{"id":205,"name":"조선"},{"id":101,"name":"HBM"}])") << Ids{205, 101};
        QTest::newRow("a number") << QVariant(101) << Ids{};
        QTest::newRow("a list of texts")
            << QVariant(QStringList{QStringLiteral("101"), QStringLiteral("205")}) << Ids{};
        QTest::newRow("not JSON") << stored("[{\"id\":101,") << Ids{};
        QTest::newRow("an object") << stored(R"({"id":101,"name":"HBM"})") << Ids{};
        QTest::newRow("junk entries")
            << stored(R"([7, "101", null, {"id":"102","name":"a"}, {"id":0,"name":"b"},
                           {"id":-3,"name":"c"}, {"id":1.5,"name":"d"}, {"id":103},
                           {"id":104,"name":5}, {"id":1e300,"name":"e"}, {"id":105,"name":"f"}])")
            << Ids{105};
        QTest::newRow("duplicates keep the first")
            << stored(R"([{"id":3,"name":"a"},{"id":4,"name":"b"},{"id":3,"name":"c"}])")
            << Ids{3, 4};
        QTest::newRow("too many: the first 30") << QVariant(entries(45)) << range(30);
        QTest::newRow("absurd length") << QVariant(QStringLiteral(R"([{"id":1,"name":")") +
                                                   QString(20000, u'가') + QStringLiteral(R"("}])"))
                                       << Ids{};
    }
    void storedValues() {
        QFETCH(QVariant, stored);
        QFETCH(QList<qint64>, ids);
        if (stored.isValid()) {
            QSettings store = settings();
            store.setValue(QLatin1String(StarredThemes::kKey), stored);
            store.sync();
            QCOMPARE(store.status(), QSettings::NoError);
        }
        const StarredThemes starred;
        QCOMPARE(starred.ids(), ids);
    }

    // A store that is not an INI file at all loads as nothing starred.
    void brokenStoreFile() {
        const QString path = settings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\xff[[[desktop_starred_themes=\xfe\n=\x01", 31));
        file.close();
        const StarredThemes starred;
        QVERIFY(starred.ids().isEmpty());
    }

    // Star, unstar, a new name, the limits: each change notifies once and is stored at once,
    // so that a new run (another object over the same store) reads the same list.
    void starAndUnstarSurviveARestart() {
        StarredThemes starred;
        QSignalSpy changed(&starred, &StarredThemes::changed);
        QVERIFY(starred.setStarred(101, QStringLiteral("HBM"), true));
        QVERIFY(starred.setStarred(205, QStringLiteral("조선"), true));
        QVERIFY(starred.toggle(307, QStringLiteral("로봇")));
        QCOMPARE(changed.size(), 3);
        QVERIFY(starred.setStarred(205, QStringLiteral("조선"), true)); // already, same name
        QVERIFY(starred.setStarred(999, QString(), false));             // never starred
        QCOMPARE(changed.size(), 3);
        QVERIFY(starred.toggle(101, QString()));
        QVERIFY(starred.setStarred(205, QStringLiteral("조선·해운"), true));
        QCOMPARE(changed.size(), 5);
        QVERIFY(!starred.setStarred(0, QStringLiteral("없음"), true));
        QVERIFY(!starred.setStarred(-4, QStringLiteral("음수"), true));
        QCOMPARE(changed.size(), 5);

        const StarredThemes again;
        QCOMPARE(again.themes(), (QList<StarredTheme>{{205, QStringLiteral("조선·해운")},
                                                      {307, QStringLiteral("로봇")}}));
        QCOMPARE(again.idSet(), (QSet<qint64>{205, 307}));
        QVERIFY(again.contains(307));
        QVERIFY(!again.contains(101));
        QCOMPARE(again.nameOf(205), QStringLiteral("조선·해운"));

        // Full: one more is refused until one goes.
        StarredThemes full;
        for (qint64 id = 1000; full.themes().size() < StarredThemes::kMaxThemes; ++id)
            QVERIFY(full.setStarred(id, QStringLiteral("t"), true));
        QVERIFY(!full.setStarred(5000, QStringLiteral("넘침"), true));
        QVERIFY(full.setStarred(205, QString(), false));
        QVERIFY(full.setStarred(5000, QStringLiteral("넘침"), true));
        QCOMPARE(StarredThemes().ids().last(), 5000);
    }

    // The board's order: starred themes on the board first, each part in rank order; the
    // theme without an id is never first for being starred. And which starred themes the board
    // lacks, in starred order.
    void order_data() {
        QTest::addColumn<QList<qint64>>("board");
        QTest::addColumn<QList<qint64>>("starred");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::addColumn<QList<qint64>>("offBoard");
        using Ids = QList<qint64>;
        QTest::newRow("none starred") << Ids{1, 2, 3} << Ids{} << Ids{1, 2, 3} << Ids{};
        QTest::newRow("one from the end") << Ids{1, 2, 3, 4} << Ids{4} << Ids{4, 1, 2, 3} << Ids{};
        QTest::newRow("rank order, not starred order")
            << Ids{1, 2, 3, 4, 5} << Ids{5, 2} << Ids{2, 5, 1, 3, 4} << Ids{};
        QTest::newRow("all starred") << Ids{3, 1, 2} << Ids{1, 2, 3} << Ids{3, 1, 2} << Ids{};
        QTest::newRow("off the board") << Ids{1, 2, 3} << Ids{9, 3, 7} << Ids{3, 1, 2} << Ids{9, 7};
        QTest::newRow("without an id stays in place")
            << Ids{1, -1, 2} << Ids{2} << Ids{2, 1, -1} << Ids{};
        QTest::newRow("empty board") << Ids{} << Ids{4, 5} << Ids{} << Ids{4, 5};
    }
    void order() {
        QFETCH(QList<qint64>, board);
        QFETCH(QList<qint64>, starred);
        QFETCH(QList<qint64>, shown);
        QFETCH(QList<qint64>, offBoard);
        const QList<DesktopTheme> themes = boardOf(board);
        QCOMPARE(idsOf(starredFirst(themes, QSet<qint64>(starred.cbegin(), starred.cend()))),
                 shown);
        QCOMPARE(starredOffBoard(themes, starred), offBoard);
    }

    // A card's star: a click stars the theme and its card moves first, the star filled in the
    // warning colour; its tip and accessible name say what it does next; Space on the focused
    // star unstars it. The theme without an id has no star, and a click there stars nothing.
    void cardStar() {
        ShownRoot shown;
        QVERIFY(shown.show(QSize(2 * 300 + 10 + 16, 760)));
        auto *news = new velka::services::ThemeNews(nullptr, shown.root.get());
        auto *grid = new ThemeGrid(news, shown.root.get());
        grid->setGeometry(shown.root->rect());
        grid->setGlidesEnabled(false);
        grid->show();
        grid->raise();
        grid->setThemes(boardOf({11, 12, -1, 13}));
        QCOMPARE(idsOf(grid->cards()), (QList<qint64>{11, 12, -1, 13}));
        StarredThemes *starred = shown.root->starredThemes();
        QVERIFY(starred->ids().isEmpty());

        ThemeCard *card = grid->cards().at(3);
        QVERIFY(!card->starRect().isEmpty());
        QVERIFY(card->starRect().right() <= card->moreButtonRect().left());
        QVERIFY(card->nameRect().right() <= card->starRect().left());
        const auto tipAt = [](ThemeCard *at, const QPointF &point) {
            QHelpEvent help(QEvent::ToolTip, point.toPoint(), at->mapToGlobal(point.toPoint()));
            QCoreApplication::sendEvent(at, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const auto accessibleName = [](QWidget *widget) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            return face != nullptr ? face->text(QAccessible::Name) : QString();
        };
        QCOMPARE(tipAt(card, card->starRect().center()), QStringLiteral("관심 테마로 표시"));
        QCOMPARE(accessibleName(card->starButton()), QStringLiteral("관심 테마로 표시"));
        const QColor warning = velka::theme::PaintContext::of(card).warning;
        const auto warningPixels = [&](ThemeCard *at) {
            const QImage shot = shown.root->grab().toImage();
            return countColor(shot, inWindow(at, at->starRect().toAlignedRect()), warning);
        };
        QCOMPARE(warningPixels(card), 0);

        QTest::mouseClick(card, Qt::LeftButton, {}, card->starRect().center().toPoint());
        QCOMPARE(starred->ids(), QList<qint64>{13});
        QCOMPARE(idsOf(grid->cards()), (QList<qint64>{13, 11, 12, -1}));
        QCOMPARE(grid->cards().at(0), card); // the same card, moved
        QVERIFY(card->starred());
        QVERIFY(!grid->cards().at(1)->starred());
        QTRY_VERIFY(warningPixels(card) > 20);
        QCOMPARE(tipAt(card, card->starRect().center()), QStringLiteral("관심 테마에서 빼기"));
        QCOMPARE(accessibleName(card->starButton()), QStringLiteral("관심 테마에서 빼기"));
        QVERIFY(card->starButton()->isChecked());

        // A second star comes after the first in rank order, whatever the order of starring.
        ThemeCard *first = grid->cards().at(1);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->starRect().center().toPoint());
        QCOMPARE(idsOf(grid->cards()), (QList<qint64>{11, 13, 12, -1}));

        card->starButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card->starButton()->hasFocus());
        saveTestScreenshot(renderedAt(card, 1.5), QStringLiteral("starred_card_star_focus_1_5"));
        QTest::keyClick(card->starButton(), Qt::Key_Space);
        QCOMPARE(starred->ids(), QList<qint64>{11});
        QCOMPARE(idsOf(grid->cards()), (QList<qint64>{11, 12, -1, 13}));
        QVERIFY(!card->starred());
        QCOMPARE(tipAt(card, card->starRect().center()), QStringLiteral("관심 테마로 표시"));

        ThemeCard *loose = grid->cards().at(2);
        QVERIFY(!loose->theme().themeId);
        QVERIFY(loose->starRect().isEmpty());
        QVERIFY(loose->starButton() == nullptr);
        // Where a card with an id has its star, the loose card has only its name.
        QTest::mouseClick(loose, Qt::LeftButton, {}, card->starRect().center().toPoint());
        QCOMPARE(starred->ids(), QList<qint64>{11});
        QToolTip::hideText();
    }
};

QTEST_MAIN(StarredThemesTest)
#include "test_starred_themes.moc"
