// The theme grid and its cards as a user sees them: slots, texts, colours, clicks, and cards
// and rows that keep their identity and glide when the ranking changes.
#include "board_test_data.h"
#include "desktop/board/chart_request.h"
#include "desktop/board/column_presets.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "font_loader.h"
#include "method_channel.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "services/theme_news.h"
#include "theme/desktop_palette.h"
#include "theme/outside_text.h"

#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using board_test::ShownRoot;
using velka::desktop::OverlayRoute;
using velka::desktop::board::SidePanel;
using velka::desktop::board::ThemeCard;
using velka::desktop::board::ThemeGrid;
using velka::models::DesktopTheme;
using velka::models::NewsData;
using velka::services::ThemeNews;
using velka::theme::Brightness;
using velka::theme::DesktopPalette;

Q_DECLARE_METATYPE(Brightness)

namespace {

// A grid filling a root whose viewport leaves `available` pixels for cards.
struct ShownGrid {
    ShownRoot shown;
    ThemeNews *news = nullptr;
    ThemeGrid *grid = nullptr;

    bool show(int available, Brightness brightness = Brightness::Light, qreal textScale = 1.0,
              int height = 700) {
        if (!shown.show(QSize(available + 2 * ThemeGrid::kPadding, height), brightness, textScale))
            return false;
        news = new ThemeNews(nullptr, shown.root.get());
        grid = new ThemeGrid(news, shown.root.get());
        grid->setGeometry(shown.root->rect());
        grid->setGlidesEnabled(false);
        grid->show();
        grid->raise();
        QCoreApplication::processEvents();
        return true;
    }

    QImage grab() const { return shown.root->grab().toImage(); }
    QRect cardInWindow(const ThemeCard *card, const QRectF &part) const {
        return inWindow(card, part.toAlignedRect());
    }
};

NewsData headline(const QString &title) {
    NewsData item;
    item.id = 1;
    item.title = title;
    item.url = QStringLiteral("https://news.example/1");
    return item;
}

// The most common colour of an area: the fill under whatever is drawn on it.
QColor dominant(const QImage &shot, const QRect &area) {
    QHash<QRgb, int> counts;
    const QRect bounded = area.intersected(shot.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y)
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// Counts the paint events that reach the given widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QList<ThemeCard *> &cards) {
        for (ThemeCard *card : cards)
            card->installEventFilter(this);
    }
    int of(const QObject *card) const { return counts_.value(card); }
    // What the paints since the last call covered.
    QRegion takeRegionOf(const QObject *card) { return regions_.take(card); }
    int total() const {
        int sum = 0;
        for (const int count : counts_)
            sum += count;
        return sum;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++counts_[watched];
            regions_[watched] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QHash<const QObject *, int> counts_;
    QHash<const QObject *, QRegion> regions_;
};

int colorDistance(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class ThemeBoardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void cleanup() { velka::desktop::board::setChartOpener({}); }

    // The widths of the grid rules, placed as real cards in a real scroll view.
    void cardsFillTheirSlots_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("600: two of 295") << 600 << 1.0 << 2 << 295;
        QTest::newRow("2000: four of 360, left") << 2000 << 1.0 << 4 << 360;
        QTest::newRow("250: one as wide") << 250 << 1.0 << 1 << 250;
        QTest::newRow("1.25 widens") << 1000 << 1.25 << 3 << 327;
    }
    void cardsFillTheirSlots() {
        QFETCH(int, available);
        QFETCH(qreal, textScale);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        ShownGrid shown;
        QVERIFY(shown.show(available, Brightness::Light, textScale));
        shown.grid->setThemes(board_test::busyBoard(9));
        const QList<ThemeCard *> cards = shown.grid->cards();
        QCOMPARE(cards.size(), 9);
        QCOMPARE(shown.grid->layoutNow().columns, columns);
        const int height = qRound(velka::desktop::board::CardSizes(textScale, 4).cardHeight());
        for (int index = 0; index < cards.size(); ++index) {
            const QRect geometry = cards.at(index)->geometry();
            QVERIFY2(qAbs(geometry.width() - cardWidth) <= 1, qPrintable(QString::number(index)));
            QVERIFY(qAbs(geometry.height() - height) <= 1);
            const qreal left = ThemeGrid::kPadding + (index % columns) * (cardWidth + 10.0);
            const qreal top = ThemeGrid::kPadding + (index / columns) * (height + 10.0);
            QVERIFY(qAbs(geometry.left() - left) <= 1);
            QVERIFY(qAbs(geometry.top() - top) <= 1);
        }
        // The scroll bar floats over the cards: whole columns whether or not the board scrolls.
        QCOMPARE(shown.grid->viewport()->width(), shown.grid->width());
        // The canvas is as tall as the rows with their gaps, and scrolls when taller.
        const int rows = (9 + columns - 1) / columns;
        QVERIFY(qAbs(shown.grid->canvas()->height() -
                     (rows * (height + 10) + 2 * ThemeGrid::kPadding)) <= 1);
    }

    // What each card's news line reads, and whether it opens the news. A headline is one
    // paragraph, and no more of it is laid out than two lines can show.
    void newsLine_data() {
        QTest::addColumn<bool>("withId");
        QTest::addColumn<int>(
            "news"); // 0 nothing known, 1 headline, 2 entry without news, 3 failed
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        const QString title = QStringLiteral("  &quot;HBM&quot; &amp; 반도체 ");
        QTest::newRow("no id") << false << 0 << title << ThemeCard::kNoIdNews << false;
        QTest::newRow("loading") << true << 0 << title << ThemeCard::kNewsLoading << false;
        QTest::newRow("headline, entities decoded")
            << true << 1 << title << QStringLiteral("\"HBM\" & 반도체") << true;
        QTest::newRow("headline over lines")
            << true << 1 << QStringLiteral("HBM&#10;증설\r\n소식\n")
            << QStringLiteral("HBM 증설 소식") << true;
        QTest::newRow("hostile length")
            << true << 1 << QString(300'000, u'가')
            << QString(velka::theme::kMaxShownLength, u'가') + QChar(0x2026) << true;
        QTest::newRow("no news") << true << 2 << title << ThemeCard::kNoNews << false;
        QTest::newRow("failed") << true << 3 << title << ThemeCard::kNewsFailed << false;
    }
    void newsLine() {
        QFETCH(bool, withId);
        QFETCH(int, news);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        ShownGrid shown;
        QVERIFY(shown.show(600));
        DesktopTheme theme = board_test::theme(withId ? std::optional<qint64>(7) : std::nullopt,
                                               QStringLiteral("HBM"), {3, 2});
        std::optional<NewsData> item;
        if (news == 1)
            item = headline(title);
        const QString fallback = news == 2   ? ThemeCard::kNoNews
                                 : news == 3 ? ThemeCard::kNewsFailed
                                             : QString();
        ThemeCard card(4, theme, item,
                       withId ? (fallback.isEmpty() ? ThemeCard::kNewsLoading : fallback)
                              : ThemeCard::kNoIdNews);
        QCOMPARE(card.newsText(), text);
        QCOMPARE(card.newsOpensPanel(), opens);

        // The grid derives the same fallbacks from the headline loader's maps.
        if (withId && news != 1) {
            QCOMPARE(velka::desktop::board::newsFallback(theme, shown.news),
                     ThemeCard::kNewsLoading);
        }
        if (!withId)
            QCOMPARE(velka::desktop::board::newsFallback(theme, shown.news), ThemeCard::kNoIdNews);
    }

    // Header in ink (inkAlt without an id), the pill's three colours, the boxed rate, the
    // news line's background, and the day bar pinned at the right end at +35 %.
    void paintedCard_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void paintedCard() {
        QFETCH(Brightness, brightness);
        ShownGrid shown;
        QVERIFY(shown.show(4 * 300 + 30, brightness));
        const DesktopPalette &palette =
            brightness == Brightness::Dark ? DesktopPalette::dark() : DesktopPalette::light();
        QList<DesktopTheme> themes = {
            board_test::theme(1, QStringLiteral("상승 테마"), {29.99, 29.49, 3}),
            board_test::theme(2, QStringLiteral("하락 테마"), {-2, -1}),
            board_test::theme(3, QStringLiteral("보합 테마"), {0, 0}),
            board_test::theme(std::nullopt, QStringLiteral("테마 외 급등주"), {35, 12}),
        };
        themes[3].stocks[0].close = 13500; // +35 % over a previous close of 10,000
        themes[3].stocks[0].open = 13000;
        themes[3].stocks[0].high = 13500;
        themes[3].stocks[0].low = 12000;
        shown.grid->setThemes(themes);
        const QImage shot = shown.grab();
        saveTestScreenshot(shot, QStringLiteral("theme_cards_colours_%1")
                                     .arg(brightness == Brightness::Dark ? "dark" : "light"));
        const QList<ThemeCard *> cards = shown.grid->cards();

        for (ThemeCard *card : cards) {
            const QRect header = shown.cardInWindow(card, card->headerRect().adjusted(0, 2, 0, -2));
            const QColor expected = card->theme().themeId ? palette.ink : palette.inkAlt;
            QCOMPARE(dominant(shot, header), expected);
            QVERIFY(countColor(shot, header, palette.onInk) > 10); // the name
            const QRect news = shown.cardInWindow(card, card->newsLineRect().adjusted(0, 1, 0, -1));
            QCOMPARE(dominant(shot, news), palette.softBackground);
        }
        const QRgb pills[] = {0xFFE5323F, 0xFF1B6FE0, 0xFF6B7684, 0xFFE5323F};
        for (int index = 0; index < 4; ++index) {
            const QRect pill =
                shown.cardInWindow(cards.at(index), cards.at(index)->averageBadgeRect());
            QCOMPARE(dominant(shot, pill).rgb(), pills[index]);
            QVERIFY(countColor(shot, pill, Qt::white) > 5);
        }
        QVERIFY(!cards.at(0)->moreButtonRect().isEmpty());
        QVERIFY(cards.at(3)->moreButtonRect().isEmpty());

        // +29.99 % white on a box of rise; +29.49 % as rise text on the card.
        ThemeCard *rising = cards.at(0);
        const QRectF first = rising->rowRect(0);
        const QRect rateArea = shown.cardInWindow(
            rising, QRectF(first.right() - 80, first.top() + 9, 68, first.height() / 2 - 9));
        QVERIFY(countColor(shot, rateArea, palette.rise) > 150); // a filled box
        QVERIFY(countColor(shot, rateArea, Qt::white) > 5);
        const QRectF second = rising->rowRect(1);
        const QRect textArea = shown.cardInWindow(
            rising, QRectF(second.right() - 80, second.top() + 9, 68, second.height() / 2 - 9));
        const int riseText = countColor(shot, textArea, palette.rise);
        QVERIFY(riseText > 5 && riseText < 150); // glyphs, not a box

        // The day bar of the +35 % stock: the body reaches the bar's right end; the
        // previous-close marker sits in the middle.
        ThemeCard *outside = cards.at(3);
        const QRectF row = outside->rowRect(0);
        const qreal barTop = row.bottom() - 9 - 6;
        const QRect barEnd =
            shown.cardInWindow(outside, QRectF(row.right() - 12 - 3, barTop + 1, 2, 4));
        QVERIFY(countColor(shot, barEnd, palette.rise) >= 4);
        // 1.5 pixels wide on a half-pixel grid: its columns are blends, nearer muted than track.
        const QRect middle =
            shown.cardInWindow(outside, QRectF(row.center().x() - 1, barTop + 1, 2, 4));
        int nearMuted = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                nearMuted += colorDistance(shot.pixelColor(x, y), palette.muted) <
                             colorDistance(shot.pixelColor(x, y), palette.track);
        QVERIFY(nearMuted >= 4);
    }

    // A reordered board keeps each theme's card and glides it to its new slot; a new count
    // of stocks builds new cards.
    void cardsKeepTheirIdentity() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        QList<DesktopTheme> themes = board_test::busyBoard(4);
        shown.grid->setThemes(themes);
        const QList<ThemeCard *> before = shown.grid->cards();

        shown.grid->setGlidesEnabled(true);
        std::swap(themes[0], themes[3]);
        shown.grid->setThemes(themes);
        const QList<ThemeCard *> after = shown.grid->cards();
        QCOMPARE(after.at(0), before.at(3));
        QCOMPARE(after.at(3), before.at(0));
        QCOMPARE(after.at(1), before.at(1));
        QVERIFY(shown.grid->glide() != nullptr);
        QCOMPARE(shown.grid->glide()->state(), QAbstractAnimation::Running);
        QCOMPARE(shown.grid->glide()->duration(), 600);
        QCOMPARE(shown.grid->glide()->easingCurve().type(), QEasingCurve::InOutCubic);
        // Half way, the card that rises is between its old and its new slot.
        const QRectF from = shown.grid->layoutNow().slot(3);
        const QRectF to = shown.grid->layoutNow().slot(0);
        shown.grid->glide()->setCurrentTime(300);
        const QPoint mid = after.at(0)->pos();
        QVERIFY(mid.y() < from.top() + ThemeGrid::kPadding && mid.y() > to.top());
        shown.grid->glide()->setCurrentTime(600);
        QCOMPARE(after.at(0)->pos(), to.topLeft().toPoint() + QPoint(8, 8));

        QPointer<ThemeCard> old = after.at(0);
        shown.shown.root->cardSettings()->setStocksPerCard(5);
        QVERIFY(old.isNull());
        QCOMPARE(shown.grid->cards().size(), 4);
        QCOMPARE(shown.grid->cards().at(0)->stocksPerCard(), 5);
    }

    // The feed repeats its board between trades: an equal board leaves every card as it
    // stands, unpainted and mid-glide; a new price repaints its own card and no other.
    void equalBoardTouchesNothing() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        QList<DesktopTheme> themes = board_test::busyBoard(4);
        shown.grid->setThemes(themes);
        shown.grid->setGlidesEnabled(true);
        std::swap(themes[0], themes[3]);
        shown.grid->setThemes(themes);
        QVariantAnimation *glide = shown.grid->glide();
        QVERIFY(glide != nullptr);
        glide->pause();
        glide->setCurrentTime(300);
        const QList<ThemeCard *> cards = shown.grid->cards();
        const QPoint midway = cards.at(0)->pos();
        QCoreApplication::processEvents();

        PaintCounter painted(cards);
        shown.grid->setThemes(QList<DesktopTheme>(themes.cbegin(), themes.cend()));
        QCoreApplication::processEvents();
        QCOMPARE(shown.grid->cards(), cards);
        QCOMPARE(glide->state(), QAbstractAnimation::Paused);
        QCOMPARE(glide->currentTime(), 300);
        QCOMPARE(cards.at(0)->pos(), midway);
        QCOMPARE(painted.total(), 0);

        glide->setCurrentTime(600);
        QCoreApplication::processEvents();
        PaintCounter repainted(cards);
        themes[2].stocks[0].close += 100;
        shown.grid->setThemes(themes);
        QCoreApplication::processEvents();
        QCOMPARE(shown.grid->cards(), cards);
        QVERIFY(repainted.of(cards.at(2)) > 0);
        QCOMPARE(repainted.total(), repainted.of(cards.at(2)));
    }

    // A card given what it shows already neither repaints nor restarts its rows' glide.
    void sameContentKeepsTheCard() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        DesktopTheme theme = board_test::theme(5, QStringLiteral("로봇"), {9, 7, 5, 3});
        const NewsData news = headline(QStringLiteral("로봇주 강세"));
        ThemeCard card(4, theme, news, ThemeCard::kNoNews, shown.shown.root.get());
        card.resize(295, 300);
        card.show();
        std::swap(theme.stocks[0], theme.stocks[1]);
        card.setContent(theme, news, ThemeCard::kNoNews);
        QVERIFY(card.rowGlide() != nullptr);
        card.rowGlide()->pause();
        card.rowGlide()->setCurrentTime(200);
        QCoreApplication::processEvents();

        PaintCounter painted({&card});
        NewsData sameTitle = news;
        sameTitle.id = 2; // nothing of it but the title is shown
        card.setContent(theme, sameTitle, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        QCOMPARE(painted.of(&card), 0);
        QCOMPARE(card.rowGlide()->state(), QAbstractAnimation::Paused);
        QCOMPARE(card.rowGlide()->currentTime(), 200);

        card.setContent(theme, headline(QStringLiteral("로봇주 약세")), ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        QVERIFY(painted.of(&card) > 0);
        QCOMPARE(card.newsText(), QStringLiteral("로봇주 약세"));
    }

    // A card given new content paints what a card built with it paints, whatever it keeps of
    // its earlier pictures: moved prices, a wider average that narrows the name, a renamed
    // theme, a headline that arrives.
    void newContentPaintsAsAFreshCard_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<bool>("withHeadline");
        QTest::addColumn<Brightness>("brightness");
        const QString name = QStringLiteral("반도체 장비 소재 부품 대표주 모음");
        QTest::newRow("prices move")
            << name << QList<double>{3.6, 2.1, 1.1} << false << Brightness::Light;
        QTest::newRow("wider average, dark")
            << name << QList<double>{-12.25, -10.5, -9} << false << Brightness::Dark;
        QTest::newRow("renamed") << QStringLiteral("HBM") << QList<double>{3.5, 2, 1} << false
                                 << Brightness::Light;
        QTest::newRow("headline arrives")
            << name << QList<double>{3.5, 2, 1} << true << Brightness::Light;
    }
    void newContentPaintsAsAFreshCard() {
        QFETCH(QString, name);
        QFETCH(QList<double>, rates);
        QFETCH(bool, withHeadline);
        QFETCH(Brightness, brightness);
        ShownGrid shown;
        QVERIFY(shown.show(600, brightness));
        const DesktopTheme before =
            board_test::theme(7, QStringLiteral("반도체 장비 소재 부품 대표주 모음"), {3.5, 2, 1});
        const DesktopTheme after = board_test::theme(7, name, rates);
        const std::optional<NewsData> news =
            withHeadline ? std::optional(headline(QStringLiteral("반도체 장비 수주 급증")))
                         : std::nullopt;

        ThemeCard updated(4, before, std::nullopt, ThemeCard::kNoNews, shown.shown.root.get());
        updated.setGlidesEnabled(false);
        updated.setGeometry(10, 10, 295, 300);
        updated.show();
        (void)updated.grab();
        updated.setContent(after, news, ThemeCard::kNoNews);
        // Painted straight away, then again from the picture the second paint keeps.
        const QImage first = updated.grab().toImage();
        const QImage second = updated.grab().toImage();

        ThemeCard fresh(4, after, news, ThemeCard::kNoNews, shown.shown.root.get());
        fresh.setGeometry(10, 320, 295, 300);
        fresh.show();
        const QImage expected = fresh.grab().toImage();
        saveTestScreenshot(first, QStringLiteral("theme_card_updated_%1")
                                      .arg(QString::fromLatin1(QTest::currentDataTag())
                                               .toLower()
                                               .replace(QRegularExpression("[^a-z]+"), "_")));
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
    }

    // A message that moves one stock's close repaints that row alone, one that swaps two rows
    // (without a glide) those two, one that moves the average its pill too; a wider average or
    // a new name repaints the header and the news line.
    void movedPriceRepaintsItsRow() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        DesktopTheme theme = board_test::theme(5, QStringLiteral("로봇"), {9, 7, 5, 3});
        ThemeCard card(4, theme, std::nullopt, ThemeCard::kNoNews, shown.shown.root.get());
        card.setGlidesEnabled(false);
        card.resize(295, 300);
        card.show();
        QCoreApplication::processEvents();
        PaintCounter painted({&card});
        const QRect whole = card.rect();

        theme.stocks[2].close += 50;
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        QVERIFY(painted.of(&card) > 0);
        const QRect row = card.rowRect(2).toAlignedRect().adjusted(0, -1, 0, 1);
        const QRegion moved = painted.takeRegionOf(&card);
        QVERIFY2(row.contains(moved.boundingRect()),
                 qPrintable(QString::number(moved.rectCount())));

        // The average moves with it, its pill as wide: the pill and the row.
        theme.stocks[2].changeRate += 1.5;
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        const QRegion rated = painted.takeRegionOf(&card);
        QVERIFY(rated.contains(card.averageBadgeRect().toAlignedRect()));
        QVERIFY(rated.contains(card.rowRect(2).toAlignedRect()));
        QVERIFY(!rated.intersects(card.rowRect(0).toAlignedRect().adjusted(0, 2, 0, -2)));
        QVERIFY(!rated.intersects(card.newsLineRect().toAlignedRect()));
        QVERIFY(!rated.intersects(card.nameRect().toAlignedRect()));

        // A wider pill moves the name and the "more" button: the header and the news line,
        // and the row that changed.
        const QRect frame = card.headerRect().united(card.newsLineRect()).toAlignedRect();
        theme.stocks[0].changeRate += 20;
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        const QRegion widened = painted.takeRegionOf(&card);
        QVERIFY(widened.contains(frame));
        QVERIFY(widened.contains(card.rowRect(0).toAlignedRect()));
        QVERIFY(!widened.intersects(card.rowRect(2).toAlignedRect().adjusted(0, 2, 0, -2)));

        // A new name: the header and the news line alone.
        theme.themeName = QStringLiteral("로봇 부품");
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        const QRegion renamed = painted.takeRegionOf(&card);
        QVERIFY(renamed.contains(frame));
        QVERIFY(!renamed.intersects(card.rowRect(0).toAlignedRect().adjusted(0, 2, 0, -2)));
        Q_UNUSED(whole);

        std::swap(theme.stocks[0], theme.stocks[3]);
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QCoreApplication::processEvents();
        const QRegion swapped = painted.takeRegionOf(&card);
        QVERIFY(swapped.intersects(card.rowRect(0).toAlignedRect()));
        QVERIFY(swapped.intersects(card.rowRect(3).toAlignedRect()));
        QVERIFY(!swapped.intersects(card.headerRect().toAlignedRect()));
        QVERIFY(!swapped.intersects(card.rowRect(1).toAlignedRect().adjusted(0, 2, 0, -2)));
    }

    // Rows keep their identity by code: a new order glides them to their places.
    void rowsGlideByCode() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        DesktopTheme theme = board_test::theme(5, QStringLiteral("로봇"), {9, 7, 5, 3});
        ThemeCard card(4, theme, std::nullopt, ThemeCard::kNewsLoading, shown.shown.root.get());
        card.resize(295, 300);
        card.show();
        const QString first = theme.stocks.at(0).code;
        const QString last = theme.stocks.at(3).code;
        const QRectF firstBefore = card.rowRect(first);
        const QRectF lastBefore = card.rowRect(last);

        std::swap(theme.stocks[0], theme.stocks[3]);
        card.setContent(theme, std::nullopt, ThemeCard::kNewsLoading);
        QVERIFY(card.rowGlide() != nullptr);
        QCOMPARE(card.rowGlide()->state(), QAbstractAnimation::Running);
        QCOMPARE(card.rowRect(first), firstBefore); // not moved yet
        card.rowGlide()->setCurrentTime(300);
        QVERIFY(card.rowRect(first).top() > firstBefore.top());
        QVERIFY(card.rowRect(first).top() < lastBefore.top());
        card.rowGlide()->setCurrentTime(600);
        QCOMPARE(card.rowRect(first), lastBefore);
        QCOMPARE(card.rowRect(last), firstBefore);
    }

    // A glide of two rows repaints no more than the span they travel, and each of its frames
    // on the screen is what a whole paint of the card at that moment shows there.
    void rowGlideRepaintsTheRowsItCrosses() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        QWidget *window = shown.shown.root->window();
        DesktopTheme theme = board_test::theme(5, QStringLiteral("로봇"), {9, 7, 5, 3});
        ThemeCard card(4, theme, std::nullopt, ThemeCard::kNoNews, shown.shown.root.get());
        card.setGeometry(10, 10, 295, 360);
        card.show();
        card.raise();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        PaintCounter painted({&card});
        std::swap(theme.stocks[1], theme.stocks[2]);
        card.setContent(theme, std::nullopt, ThemeCard::kNoNews);
        QVERIFY(card.rowGlide() != nullptr);
        card.rowGlide()->pause();
        QCoreApplication::processEvents();
        (void)painted.takeRegionOf(&card);
        const auto onScreen = [&] {
            return window->screen()->grabWindow(window->winId()).toImage().copy(inWindow(&card));
        };

        const QRect span = card.rowRect(1).united(card.rowRect(2)).toAlignedRect();
        for (const int time : {150, 300, 450, 600}) {
            card.rowGlide()->setCurrentTime(time);
            QCoreApplication::processEvents();
            const QRegion region = painted.takeRegionOf(&card);
            QVERIFY2(!region.isEmpty(), qPrintable(QString::number(time)));
            QVERIFY(span.adjusted(0, -1, 0, 1).contains(region.boundingRect()));
            QVERIFY(!region.intersects(card.headerRect().united(card.newsLineRect()).toRect()));
            QVERIFY(!region.intersects(card.rowRect(0).toAlignedRect().adjusted(0, 2, 0, -2)));
            QVERIFY(!region.intersects(card.rowRect(3).toAlignedRect().adjusted(0, 2, 0, -2)));

            const QImage narrow = onScreen();
            card.update();
            QCoreApplication::processEvents();
            const ChannelDifference difference = largestChannelDifference(narrow, onScreen());
            QVERIFY2(difference.levels == 0, qPrintable(QStringLiteral("%1 ms: %2 levels at %3,%4")
                                                            .arg(time)
                                                            .arg(difference.levels)
                                                            .arg(difference.at.x())
                                                            .arg(difference.at.y())));
            (void)painted.takeRegionOf(&card);
        }
    }

    // A theme with two stocks and room for four: two rows stay empty; the badge is their mean.
    void fewerStocksThanRows() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        shown.grid->setThemes({board_test::theme(8, QStringLiteral("조선"), {4, 2})});
        ThemeCard *card = shown.grid->cards().at(0);
        QCOMPARE(card->shownStocks().size(), 2);
        QCOMPARE(card->averageRate(), 3.0);
        QVERIFY(card->rowRect(2).isNull());
        QCOMPARE(card->height(), qRound(velka::desktop::board::CardSizes(1.0, 4).cardHeight()));
    }

    // Clicks: a row opens the chart with its stock, the "more" button the theme's stocks,
    // the news line the theme's news; the card without an id opens neither panel.
    void clicksOpenWhatTheySay() {
        ShownGrid shown;
        QVERIFY(shown.show(900));
        DesktopTheme theme = board_test::theme(11, QStringLiteral("방산"), {6, 4, 2, 1, 0.5});
        shown.grid->setThemes(
            {theme, board_test::theme(std::nullopt, QStringLiteral("기타"), {11})});
        ThemeCard *card = shown.grid->cards().at(0);
        ThemeCard *loose = shown.grid->cards().at(1);

        QStringList opened;
        velka::desktop::board::setChartOpener(
            [&](QWidget *, const QString &code, const QString &name, double rate, double close) {
                opened << QStringLiteral("%1 %2 %3 %4").arg(code, name).arg(rate).arg(close);
            });
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rowRect(1).center().toPoint());
        const auto &second = theme.stocks.at(1);
        QCOMPARE(opened, QStringList{QStringLiteral("%1 %2 %3 %4")
                                         .arg(second.code, second.name)
                                         .arg(second.changeRate)
                                         .arg(second.close)});

        auto *host = shown.shown.root->overlayHost();
        QTest::mouseClick(loose, Qt::LeftButton, {}, loose->newsLineRect().center().toPoint());
        QVERIFY(host->openRoutes().isEmpty());
        QTest::mouseClick(card, Qt::LeftButton, {}, card->newsLineRect().center().toPoint());
        QVERIFY(host->openRoutes().isEmpty()); // no headline yet

        QTest::mouseClick(card, Qt::LeftButton, {}, card->moreButtonRect().center().toPoint());
        QCOMPARE(host->openRoutes().size(), 1);
        auto *panel = qobject_cast<SidePanel *>(host->openRoutes().at(0)->content());
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("방산"));
        host->openRoutes().at(0)->close();

        card->setContent(theme, headline(QStringLiteral("방산 수출 계약")), QString());
        QTest::mouseClick(card, Qt::LeftButton, {}, card->newsLineRect().center().toPoint());
        QCOMPARE(host->openRoutes().size(), 1);
        panel = qobject_cast<SidePanel *>(host->openRoutes().at(0)->content());
        QVERIFY(panel);
        QCOMPARE(panel->title(), QStringLiteral("방산"));
        host->openRoutes().at(0)->close();
    }

    // Hovering tells what is cut or drawn as an icon: the full name, the button, the themes.
    // Names come from outside: a tip shows them as written, never as markup, one theme a line.
    void tooltips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("themes");
        QTest::newRow("plain") << QStringLiteral("아주 긴 이름의 테마가 카드 폭을 넘는 경우")
                               << QStringList{QStringLiteral("반도체"), QStringLiteral("HBM")};
        QTest::newRow("bold markup")
            << QStringLiteral("<b>굵게</b> 테마 & 반도체")
            << QStringList{QStringLiteral("<i>로봇</i>"), QStringLiteral("HBM")};
        QTest::newRow("image markup")
            << QStringLiteral("<img src=\"file:///etc/hostname\">테마")
            << QStringList{QStringLiteral("<font color=red>원전</font>"), QStringLiteral("a < b")};
    }
    void tooltips() {
        QFETCH(QString, name);
        QFETCH(QStringList, themes);
        ShownGrid shown;
        QVERIFY(shown.show(600));
        DesktopTheme theme = board_test::theme(12, name, {3, 2});
        theme.stocks[0].registeredThemes = themes;
        theme.stocks[1].registeredThemes = QStringList{};
        shown.grid->setThemes({theme});
        ThemeCard *card = shown.grid->cards().at(0);
        QCOMPARE(card->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
        // What the tip's label reads: rich text as a document renders it, plain text as is.
        const auto tipAt = [card](const QPointF &at) {
            QHelpEvent help(QEvent::ToolTip, at.toPoint(), card->mapToGlobal(at.toPoint()));
            QCoreApplication::sendEvent(card, &help);
            if (!QToolTip::isVisible())
                return QString();
            const QString text = QToolTip::text();
            if (!Qt::mightBeRichText(text))
                return text;
            QTextDocument document;
            document.setHtml(text);
            return document.toPlainText();
        };
        QCOMPARE(tipAt(card->nameRect().center()), theme.themeName);
        QCOMPARE(tipAt(card->moreButtonRect().center()), QStringLiteral("테마 종목 더보기"));
        // The theme label sits after the close on the row's second line.
        const auto labelPoint = [card](int row) {
            const QRectF rect = card->rowRect(row);
            return QPointF(rect.left() + 90, rect.top() + 9 + 20 + 9);
        };
        QCOMPARE(tipAt(labelPoint(0)), themes.join(u'\n'));
        QCOMPARE(tipAt(labelPoint(1)), QStringLiteral("등록된 테마가 없습니다"));
        QToolTip::hideText();
    }

    // A name, a theme label or a headline over several lines is drawn as one, as if its line
    // breaks were spaces: at whole and at fractional device pixel ratios.
    void lineBreaksReadAsSpaces_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.25, 1.5}) {
            QTest::addRow("line feed, %.2f", ratio) << QStringLiteral("\n") << ratio;
            QTest::addRow("CR LF, %.2f", ratio) << QStringLiteral("\r\n") << ratio;
        }
        QTest::newRow("carriage return") << QStringLiteral("\r") << 1.25;
        QTest::newRow("line separator") << QStringLiteral("\u2028") << 1.5;
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029") << 1.0;
    }
    void lineBreaksReadAsSpaces() {
        QFETCH(QString, lineBreak);
        QFETCH(qreal, ratio);
        ShownGrid shown;
        QVERIFY(shown.show(2 * 300 + 10));
        const auto themeWith = [](qint64 id, const QString &gap) {
            DesktopTheme theme = board_test::theme(
                id, QStringLiteral("반도체") + gap + QStringLiteral("장비"), {3, -2});
            theme.stocks[0].name = QStringLiteral("삼성") + gap + QStringLiteral("전자");
            theme.stocks[0].registeredThemes =
                QStringList{QStringLiteral("2차") + gap + QStringLiteral("전지")};
            return theme;
        };
        shown.grid->setThemes({themeWith(1, lineBreak), themeWith(2, QStringLiteral(" "))});
        const QList<ThemeCard *> cards = shown.grid->cards();
        QCOMPARE(cards.size(), 2);
        const QString title =
            QStringLiteral("[속보]  HBM") + lineBreak + QStringLiteral("증설 소식");
        cards.at(0)->setContent(cards.at(0)->theme(), headline(title), QString());
        cards.at(1)->setContent(cards.at(1)->theme(),
                                headline(QStringLiteral("[속보]  HBM 증설 소식")), QString());
        QCOMPARE(cards.at(0)->newsText(), cards.at(1)->newsText());
        QCOMPARE(cards.at(0)->size(), cards.at(1)->size());

        const QImage broken = renderedAt(cards.at(0), ratio);
        saveTestScreenshot(broken, QStringLiteral("theme_card_line_breaks_%1")
                                       .arg(QString::fromLatin1(QTest::currentDataTag())
                                                .toLower()
                                                .replace(QRegularExpression("[^a-z0-9]+"), "_")));
        QCOMPARE(broken, renderedAt(cards.at(1), ratio));
    }

    // A preset asks the host for the window that shows exactly that many 300-pixel columns.
    void presetsFitTheWindow() {
        ShownGrid shown;
        QVERIFY(shown.show(600));
        QList<QPair<QString, QVariant>> calls;
        const QString channel = QString::fromLatin1(velka::channel::kWindowChannel);
        velka::channel::setHandler(channel, [&](const QString &method, const QVariant &argument) {
            calls.append({method, argument});
            return velka::channel::ChannelReply::success();
        });
        velka::desktop::board::ColumnPresets presets(shown.grid);
        QCOMPARE(presets.button(3)->text(), QStringLiteral("3열"));
        presets.button(3)->click();
        QTRY_COMPARE(calls.size(), 1);
        velka::channel::setHandler(channel, {});
        QCOMPARE(calls.at(0).first, QStringLiteral("fit"));
        const QVariantMap size = calls.at(0).second.toMap();
        const qreal ratio = shown.grid->devicePixelRatioF();
        // 3 × 300 + 2 × 10 + 16 wide; the page is already taller than one row of cards.
        QCOMPARE(size.value("width").toInt(), qCeil(936 * ratio));
        QCOMPARE(size.value("height").toInt(), qCeil(shown.shown.root->height() * ratio));
    }

    // The board at one to four columns, light and dark, and at text scales 0.9 and 1.25.
    void screenshots_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<qreal>("textScale");
        for (int columns = 1; columns <= 4; ++columns)
            for (Brightness brightness : {Brightness::Light, Brightness::Dark})
                QTest::addRow("%d columns %s", columns,
                              brightness == Brightness::Dark ? "dark" : "light")
                    << columns << brightness << 1.0;
        QTest::newRow("text 0.9") << 3 << Brightness::Light << 0.9;
        QTest::newRow("text 1.25") << 3 << Brightness::Dark << 1.25;
    }
    void screenshots() {
        QFETCH(int, columns);
        QFETCH(Brightness, brightness);
        QFETCH(qreal, textScale);
        const qreal w = textScale > 1 ? textScale : 1;
        const int available = qRound(columns * 300 * w + 10 * (columns - 1));
        ShownGrid shown;
        QVERIFY(shown.show(available, brightness, textScale, 760));
        QList<DesktopTheme> themes = board_test::busyBoard(7);
        themes[0].stocks[0].changeRate = 29.99;
        themes[0].stocks[0].isNew = true;
        themes[0].stocks[1].surge = true;
        themes[0].stocks[1].amount = 1.2e11;
        themes[1].stocks[2].registeredThemes = QStringList{};
        themes[2].themeName = QStringLiteral("아주 긴 이름의 테마가 카드 폭을 넘어서는 경우");
        themes << board_test::theme(std::nullopt, QStringLiteral("테마 외 급등주"), {24, 15});
        themes.last().stocks[0].registeredThemes.reset();
        shown.grid->setThemes(themes);
        ThemeNews *news = shown.news;
        Q_UNUSED(news);
        shown.grid->cards().at(0)->setContent(
            themes.at(0),
            headline(QStringLiteral("[특징주] 2차전지 소재 강세, 외국인 순매수 &amp; "
                                    "기관 동반 매수세 이어져 신고가 경신")),
            QString());
        QCOMPARE(shown.grid->layoutNow().columns, columns);
        saveTestScreenshot(shown.grab(), QStringLiteral("theme_board_%1col_%2_t%3")
                                             .arg(columns)
                                             .arg(brightness == Brightness::Dark ? "dark" : "light")
                                             .arg(qRound(textScale * 100)));
    }
};

QTEST_MAIN(ThemeBoardTest)
#include "test_theme_board.moc"
