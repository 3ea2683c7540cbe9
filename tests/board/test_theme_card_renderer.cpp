// The theme card's renderer against painting in place: after a change of any one paint input,
// with pictures, a base and strips kept from before, a card paints exactly what a new renderer
// painting straight paints; and its kept pictures match painting in place at every display
// scale, after a move, a resize and a change of text size.
#include "board_test_data.h"
#include "desktop/board/card_text_cache.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_card_renderer.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "theme/paint_context.h"

#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>

using velka::desktop::board::CardChange;
using velka::desktop::board::CardInputs;
using velka::desktop::board::CardLook;
using velka::desktop::board::CardRow;
using velka::desktop::board::CardTextCache;
using velka::desktop::board::ThemeCard;
using velka::desktop::board::ThemeCardRenderer;
using velka::models::DesktopTheme;
using velka::theme::Brightness;

namespace {

// As the grid sizes a card of four stocks at text scale 1: the rows never reach its bottom
// corners.
const QSize kCardSize(295, qCeil(velka::desktop::board::CardSizes(1.0, 4).cardHeight()));

// The card's height for its text scale, as the grid gives it.
int cardHeightAt(qreal textScale) {
    return qCeil(velka::desktop::board::CardSizes(textScale, 4).cardHeight());
}

// A card with a bit of everything: badges, a boxed rate, a bold traded value, labels, a
// headline, an average that moves, a long name that is cut.
DesktopTheme sampleTheme() {
    DesktopTheme theme = board_test::theme(7, QStringLiteral("반도체 장비 소재 부품 대표주 모음"),
                                           {29.8, 8.25, -3.1, 0});
    theme.stocks[0].isNew = true;
    theme.stocks[1].surge = true;
    theme.stocks[1].amount = 1.2e11;
    theme.stocks[2].registeredThemes = QStringList{QStringLiteral("로봇")};
    theme.stocks[3].registeredThemes = QStringList{};
    return theme;
}

// A root of one brightness holding a card, whose paint inputs the tests start from.
struct ShownCard {
    board_test::ShownRoot shown;
    std::unique_ptr<ThemeCard> card;

    bool show(Brightness brightness) {
        if (!shown.show(QSize(700, 700), brightness))
            return false;
        card = std::make_unique<ThemeCard>(4, sampleTheme(), std::nullopt, ThemeCard::kNoNews,
                                           shown.root.get());
        card->setGlidesEnabled(false);
        card->setGeometry(QRect(QPoint(10, 10), kCardSize));
        card->show();
        return true;
    }
    [[nodiscard]] CardInputs inputs() const { return card->paintInputs(); }
    // The look at another text scale, fonts and all.
    [[nodiscard]] CardLook lookAt(qreal textScale) const {
        velka::theme::PaintContext context = velka::theme::PaintContext::of(card.get());
        context.textScale = textScale;
        ThemeCardRenderer renderer;
        return renderer.lookOf(context, QSize(card->logicalDpiX(), card->logicalDpiY()));
    }
};

// The card painted on a canvas at a device pixel ratio, its origin at `at` (logical pixels).
// inPlace: straight, nothing kept or copied.
QImage paintOn(ThemeCardRenderer &renderer, const CardInputs &inputs, qreal ratio, QPointF at = {},
               QSize canvas = {}, bool inPlace = false,
               const QColor &background = Qt::transparent) {
    if (canvas.isEmpty())
        canvas = inputs.size;
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(at);
    const QRect all(QPoint(0, 0), inputs.size);
    if (inPlace)
        renderer.paintInPlace(painter, inputs, all);
    else
        renderer.paint(painter, inputs, all);
    return image;
}

QImage paintInPlace(const CardInputs &inputs, qreal ratio, QPointF at = {}, QSize canvas = {},
                    const QColor &background = Qt::transparent) {
    ThemeCardRenderer fresh;
    return paintOn(fresh, inputs, ratio, at, canvas, true, background);
}

QString describe(const ChannelDifference &difference) {
    return QStringLiteral("%1 levels at %2,%3")
        .arg(difference.levels)
        .arg(difference.at.x())
        .arg(difference.at.y());
}

// One paint input changed: what it changes, and what the decision function must say of it.
struct InputChange {
    const char *name;
    std::function<void(CardInputs &, const ShownCard &dark, const ShownCard &light)> apply;
    qreal ratioAfter; // the painter's ratio after the change (from 1)
    // What changeBetween reports: "everything" (every kept image goes), "whole" (the card is
    // painted again), "frame" (a new base: the header and news line, the pill, and the rows
    // that changed), "average" (the pill and some rows), "rows" (some rows alone), "same" (new
    // inputs, the same pixels), "none"; and whether a strip is made again.
    const char *expected;
    bool strip;
};

const QList<InputChange> &inputChanges() {
    using Shown = const ShownCard &;
    static const QList<InputChange> changes = {
        {"theme dark", [](CardInputs &in, Shown dark, Shown) { in.look = dark.inputs().look; }, 1,
         "everything", true},
        {"text size",
         [](CardInputs &in, Shown, Shown light) {
             in.look = light.lookAt(1.25);
             in.size.setHeight(cardHeightAt(1.25));
         },
         1, "everything", true},
        {"device pixel ratio", [](CardInputs &, Shown, Shown) {}, 2, "none", false},
        {"surface colour",
         [](CardInputs &in, Shown, Shown) { in.look.surface = QColor(0xFA, 0xFB, 0xFC); }, 1,
         "everything", true},
        {"primary colour",
         [](CardInputs &in, Shown, Shown) { in.look.primary = QColor(0x12, 0x80, 0x40); }, 1,
         "everything", true},
        {"warning colour",
         [](CardInputs &in, Shown, Shown) { in.look.warning = QColor(0xC0, 0x40, 0x10); }, 1,
         "everything", true},
        {"card width", [](CardInputs &in, Shown, Shown) { in.size.rwidth() += 7; }, 1, "everything",
         true},
        {"stocks per card", [](CardInputs &in, Shown, Shown) { in.stocksPerCard = 3; }, 1,
         "everything", true},
        {"hover over more", [](CardInputs &in, Shown, Shown) { in.frame.hoverMore = true; }, 1,
         "frame", false},
        {"starred", [](CardInputs &in, Shown, Shown) { in.frame.starred = true; }, 1, "frame",
         false},
        {"hover over the star", [](CardInputs &in, Shown, Shown) { in.frame.hoverStar = true; }, 1,
         "frame", false},
        {"header name",
         [](CardInputs &in, Shown, Shown) { in.frame.name = QStringLiteral("HBM 장비"); }, 1,
         "frame", false},
        {"without an id", [](CardInputs &in, Shown, Shown) { in.frame.withId = false; }, 1, "frame",
         false},
        {"news line",
         [](CardInputs &in, Shown, Shown) {
             in.frame.news = QStringLiteral("반도체 장비 수주 급증, 외국인 순매수 이어지며 관련 "
                                            "종목 신고가 경신");
         },
         1, "frame", false},
        {"headline arrives",
         [](CardInputs &in, Shown, Shown) {
             in.frame.news = QStringLiteral("반도체 장비 수주 급증");
             in.frame.withHeadline = true;
         },
         1, "frame", false},
        {"average wider",
         [](CardInputs &in, Shown, Shown) {
             for (auto &row : in.rows)
                 row.changeRate -= 12;
         },
         1, "frame", true},
        {"average text only", [](CardInputs &in, Shown, Shown) { in.rows[3].changeRate = 0.4; }, 1,
         "average", true},
        {"row name",
         [](CardInputs &in, Shown, Shown) { in.rows[2].name = QStringLiteral("한미반도체"); }, 1,
         "rows", true},
        {"row name, long",
         [](CardInputs &in, Shown, Shown) {
             in.rows[1].name = QStringLiteral("아주 긴 이름의 종목이 이름 칸을 넘는 경우");
         },
         1, "rows", true},
        {"close", [](CardInputs &in, Shown, Shown) { in.rows[1].close += 150; }, 1, "rows", false},
        {"close, longer label cut",
         [](CardInputs &in, Shown, Shown) { in.rows[2].close = 1234567; }, 1, "rows", true},
        {"rate, average kept",
         [](CardInputs &in, Shown, Shown) {
             in.rows[1].changeRate += 0.001;
             in.rows[2].changeRate -= 0.001;
         },
         1, "rows", false},
        {"rate boxed",
         [](CardInputs &in, Shown, Shown) {
             in.rows[1].changeRate = 29.9;
             in.rows[0].changeRate = 8.15;
         },
         1, "rows", true},
        {"rate sign", [](CardInputs &in, Shown, Shown) { in.rows[3].changeRate = -0.0001; }, 1,
         "rows", true},
        {"traded value bold", [](CardInputs &in, Shown, Shown) { in.rows[2].amount = 2.5e11; }, 1,
         "rows", true},
        {"traded value", [](CardInputs &in, Shown, Shown) { in.rows[2].amount = 6.1e10; }, 1,
         "rows", false},
        {"day open", [](CardInputs &in, Shown, Shown) { in.rows[1].open *= 0.97; }, 1, "rows",
         false},
        {"day high", [](CardInputs &in, Shown, Shown) { in.rows[1].high *= 1.05; }, 1, "rows",
         false},
        {"day low", [](CardInputs &in, Shown, Shown) { in.rows[1].low *= 0.9; }, 1, "rows", false},
        {"isNew badge only", [](CardInputs &in, Shown, Shown) { in.rows[2].isNew = true; }, 1,
         "rows", true},
        {"surge badge only", [](CardInputs &in, Shown, Shown) { in.rows[1].surge = false; }, 1,
         "rows", true},
        {"theme label only",
         [](CardInputs &in, Shown, Shown) { in.rows[2].themeLabel = QStringLiteral("원전 외 3"); },
         1, "rows", true},
        {"theme label gone", [](CardInputs &in, Shown, Shown) { in.rows[0].themeLabel.reset(); }, 1,
         "rows", true},
        {"another stock in place",
         [](CardInputs &in, Shown, Shown) {
             in.rows[3].code = QStringLiteral("000660");
             in.rows[3].name = QStringLiteral("SK하이닉스");
         },
         1, "rows", true},
        {"rows swap",
         [](CardInputs &in, Shown, Shown) {
             std::swap(in.rows[0].place, in.rows[2].place);
             std::swap(in.rows[0], in.rows[2]);
         },
         1, "rows", true},
        {"list order only, places kept",
         [](CardInputs &in, Shown, Shown) { std::swap(in.rows[0], in.rows[1]); }, 1, "same", false},
        {"row gone", [](CardInputs &in, Shown, Shown) { in.rows.removeLast(); }, 1, "whole", false},
        {"rows gliding",
         [](CardInputs &in, Shown, Shown) {
             in.rows[0].place += 0.35;
             in.rows[1].place -= 0.35;
         },
         1, "whole", true},
        {"content replaced",
         [](CardInputs &in, Shown, Shown light) {
             velka::models::NewsData headline;
             headline.id = 3;
             headline.title = QStringLiteral("조선주 수주 소식에 일제히 강세");
             ThemeCard other(4, board_test::theme(8, QStringLiteral("조선"), {4, 2, 1.5, -0.5}),
                             headline, QString(), light.shown.root.get());
             other.resize(in.size);
             const CardInputs replaced = other.paintInputs();
             in.frame = replaced.frame;
             in.rows = replaced.rows;
         },
         1, "frame", true},
    };
    return changes;
}

} // namespace

class ThemeCardRendererTest : public QObject {
    Q_OBJECT

private:
    ShownCard light_;
    ShownCard dark_;

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        QVERIFY(light_.show(Brightness::Light));
        QVERIFY(dark_.show(Brightness::Dark));
    }
    void cleanupTestCase() {
        light_.card.reset();
        dark_.card.reset();
    }

    // The widget paints its inputs: what ThemeCard shows is the renderer's paint of
    // paintInputs(), painted straight, then over its kept base and strips, then from a kept
    // picture. Over the window's background the rounded corners, copied from an image that is
    // transparent there, blend up to two levels away from painting in place; every other pixel
    // is exact.
    void widgetPaintsItsInputs() {
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            for (int paint = 1; paint <= 3; ++paint) {
                const QImage shown = renderedAt(light_.card.get(), ratio);
                // Over the background that rendering the widget draws.
                const QImage inPlace = paintInPlace(light_.inputs(), ratio, {}, {},
                                                    light_.card->palette().window().color());
                QCOMPARE(shown.size(), inPlace.size());
                const int corner = qCeil(velka::desktop::board::CardMetrics::radius * ratio);
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x) {
                        const bool inCorner = (x < corner || x >= shown.width() - corner) &&
                                              (y < corner || y >= shown.height() - corner);
                        const QRgb a = shown.pixel(x, y);
                        const QRgb b = inPlace.pixel(x, y);
                        const int levels =
                            std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
                        if (levels > (inCorner ? 2 : 0))
                            QFAIL(
                                qPrintable(QStringLiteral("ratio %1, paint %2: %3 levels at %4,%5")
                                               .arg(ratio)
                                               .arg(paint)
                                               .arg(levels)
                                               .arg(x)
                                               .arg(y)));
                    }
            }
        }
    }

    // One row per paint input: painted twice before the change, so that a picture, a base and
    // strips are kept, then three times after it (straight over the kept base and strips, into
    // a new picture, from the picture); every paint is exactly a new renderer's paint in place.
    // The decision function says what the change drops.
    void eachInputRepaints_data() {
        QTest::addColumn<int>("change");
        for (int index = 0; index < inputChanges().size(); ++index)
            QTest::newRow(inputChanges().at(index).name) << index;
    }
    void eachInputRepaints() {
        QFETCH(int, change);
        const InputChange &row = inputChanges().at(change);
        const CardInputs before = light_.inputs();
        CardInputs after = before;
        row.apply(after, dark_, light_);
        QVERIFY(after != before || row.ratioAfter != 1);

        ThemeCardRenderer renderer;
        QCOMPARE(paintOn(renderer, before, 1), paintInPlace(before, 1));
        QCOMPARE(paintOn(renderer, before, 1), paintInPlace(before, 1));
        QCOMPARE(renderer.keptPictures(), 1);
        QCOMPARE(renderer.keptStrips(), before.rows.size());

        const QImage expected = paintInPlace(after, row.ratioAfter);
        for (int paint = 1; paint <= 3; ++paint) {
            const QImage painted = paintOn(renderer, after, row.ratioAfter);
            if (paint == 1 && QTest::currentDataTag() == QByteArray("content replaced"))
                saveTestScreenshot(painted, QStringLiteral("theme_card_renderer_replaced"));
            QVERIFY2(painted == expected,
                     qPrintable(QStringLiteral("paint %1 after the change: %2")
                                    .arg(paint)
                                    .arg(describe(largestChannelDifference(painted, expected)))));
        }
        QVERIFY(renderer.keptPictures() >= 1);

        const CardChange decided = ThemeCardRenderer::changeBetween(before, after, true);
        const QByteArray kind = row.expected;
        QCOMPARE(decided.pictures, kind != "none");
        QCOMPARE(decided.everything, kind == "everything");
        QCOMPARE(decided.whole, kind == "everything" || kind == "whole");
        QCOMPARE(decided.frame, kind == "frame");
        if (kind != "whole")
            QCOMPARE(decided.base, kind == "everything" || kind == "frame");
        QCOMPARE(decided.average, kind == "average");
        if (kind == "rows" || kind == "average")
            QVERIFY(!decided.rows.isEmpty());
        if (kind == "everything" || kind == "whole" || kind == "none" || kind == "same")
            QVERIFY(decided.rows.isEmpty());
        QCOMPARE(!decided.strips.isEmpty(), row.strip);
    }

    // Kept pictures against painting in place at every display scale: the second and third
    // paint, then after a move of the card (a glide of the grid), a resize and a change of text
    // size. Within one level per channel.
    void picturesMatchPaintInPlace_data() {
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
            QTest::addRow("%.2f", ratio) << ratio;
    }
    void picturesMatchPaintInPlace() {
        QFETCH(qreal, ratio);
        const QSize canvas(360, 460);
        CardInputs inputs = light_.inputs();
        ThemeCardRenderer renderer;
        // Places in the grid: on whole device pixels at 1.5 (8 → 12), off them (13 → 19.5),
        // then back.
        const QList<QPointF> places = {QPointF(8, 8), QPointF(13, 8), QPointF(8, 13),
                                       QPointF(8, 8)};
        // The first paint that strays more than a level, or nothing.
        const auto check = [&](const QString &when) {
            for (const QPointF &at : places)
                for (int paint = 1; paint <= 3; ++paint) {
                    const QImage painted = paintOn(renderer, inputs, ratio, at, canvas);
                    const QImage expected = paintInPlace(inputs, ratio, at, canvas);
                    const ChannelDifference difference =
                        largestChannelDifference(painted, expected);
                    if (difference.levels < 0 || difference.levels > 1)
                        return QStringLiteral("%1, at %2,%3, paint %4: %5")
                            .arg(when)
                            .arg(at.x())
                            .arg(at.y())
                            .arg(paint)
                            .arg(describe(difference));
                }
            return QString();
        };
        QCOMPARE(check(QStringLiteral("first look")), QString());
        if (ratio == std::floor(ratio))
            QVERIFY(renderer.keptPictures() >= 1);

        inputs.size = QSize(inputs.size.width() + 1, inputs.size.height() + 1);
        QCOMPARE(check(QStringLiteral("resized")), QString());

        // A feed message: a close alone, then a rate that moves the average, each repainted in
        // the kept picture over the base's own pixels.
        // The average's text moves, its width kept (the digits are as wide as each other).
        const auto feedMessage = [&inputs](double step) {
            const CardInputs before = inputs;
            inputs.rows[1].close += 150 * step;
            inputs.rows[2].changeRate += 0.04 * step;
            inputs.rows[3].low *= 1 - 0.01 * step;
            const CardChange change = ThemeCardRenderer::changeBetween(before, inputs);
            return !change.whole && change.average && change.rows.size() == 3;
        };
        QVERIFY(feedMessage(1));
        QCOMPARE(check(QStringLiteral("feed message")), QString());

        // Text sizes whose rows stand on fractions of a pixel, each with feed messages.
        for (const qreal textScale : {1.25, 0.9, 1.1}) {
            inputs.look = light_.lookAt(textScale);
            inputs.size.setHeight(cardHeightAt(textScale) + 1);
            QCOMPARE(check(QStringLiteral("text scale %1").arg(textScale)), QString());
            QVERIFY(feedMessage(2));
            QCOMPARE(check(QStringLiteral("text scale %1, feed message").arg(textScale)),
                     QString());
            QVERIFY(feedMessage(-1));
            QCOMPARE(check(QStringLiteral("text scale %1, second feed message").arg(textScale)),
                     QString());
            // A new base over the kept rows: the header and news line are copied from it.
            inputs.frame.hoverMore = !inputs.frame.hoverMore;
            inputs.frame.starred = !inputs.frame.starred;
            inputs.frame.news = QStringLiteral("조선주 수주 소식에 일제히 강세 %1").arg(textScale);
            QCOMPARE(check(QStringLiteral("text scale %1, new frame").arg(textScale)), QString());
        }

        // For people to look at: a card at 1.5, kept and in place.
        if (ratio == 1.5) {
            inputs = light_.inputs();
            (void)paintOn(renderer, inputs, ratio);
            saveTestScreenshot(paintOn(renderer, inputs, ratio),
                               QStringLiteral("theme_card_renderer_1_5_kept"));
            saveTestScreenshot(paintInPlace(inputs, ratio),
                               QStringLiteral("theme_card_renderer_1_5_in_place"));
            CardInputs darkInputs = dark_.inputs();
            darkInputs.frame.hoverMore = true;
            saveTestScreenshot(paintOn(renderer, darkInputs, ratio),
                               QStringLiteral("theme_card_renderer_1_5_dark_hover"));
            darkInputs.frame.hoverMore = false;
            darkInputs.frame.starred = true;
            darkInputs.frame.hoverStar = true;
            saveTestScreenshot(paintOn(renderer, darkInputs, ratio),
                               QStringLiteral("theme_card_renderer_1_5_dark_starred"));
            inputs.frame.starred = true;
            saveTestScreenshot(paintInPlace(inputs, ratio),
                               QStringLiteral("theme_card_renderer_1_5_starred_in_place"));
        }
    }

    // A card out of view keeps nothing; one in view keeps only its present size.
    void trimKeepsThePresentSize() {
        const CardInputs inputs = light_.inputs();
        ThemeCardRenderer renderer;
        CardInputs wider = inputs;
        wider.size.rwidth() += 1;
        for (const CardInputs &each : {inputs, inputs, wider, wider})
            (void)paintOn(renderer, each, 1);
        QCOMPARE(renderer.keptPictures(), 2);
        renderer.trim(inputs.size, true);
        QCOMPARE(renderer.keptPictures(), 1);
        QCOMPARE(paintOn(renderer, inputs, 1), paintInPlace(inputs, 1));
        renderer.trim(inputs.size, false);
        QCOMPARE(renderer.keptPictures(), 0);
        QCOMPARE(renderer.keptStrips(), 0);
        QCOMPARE(paintOn(renderer, inputs, 1), paintInPlace(inputs, 1));
    }

    // A long feed: ever new numbers on two cards (the second copies the pixels the first one's
    // line left, kept at a line's second use), far past what the kept lines and pixels may
    // hold, so the older half of both goes again and again. Every paint still shows its own
    // numbers, never pixels kept for a line that has gone (whose memory a new line may take).
    void longFeedPaintsItsOwnNumbers() {
        CardTextCache::instance().clear();
        ThemeCardRenderer renderer;
        ThemeCardRenderer other;
        CardInputs inputs = light_.inputs();
        QVERIFY(!inputs.rows.isEmpty());
        for (int step = 0; step < 1600; ++step) {
            for (int index = 0; index < inputs.rows.size(); ++index) {
                CardRow &row = inputs.rows[index];
                row.changeRate = double((step * 7 + index * 131) % 2950) / 100;
                row.close = 1000 + step * 10 + index;
                row.amount = 1e8 * (step + 1) + index;
            }
            const QImage first = paintOn(renderer, inputs, 1);
            const QImage second = paintOn(other, inputs, 1);
            const QImage expected = paintInPlace(inputs, 1);
            QVERIFY2(first == expected, qPrintable(QString::number(step)));
            QVERIFY2(second == expected, qPrintable(QString::number(step)));
        }
    }
};

QTEST_MAIN(ThemeCardRendererTest)
#include "test_theme_card_renderer.moc"
