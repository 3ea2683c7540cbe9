// Lines the theme cards draw from their cache: the same pixels, advance and elision as QPainter
// and QFontMetricsF give for the text each time.
#include "desktop/board/card_text_cache.h"
#include "font_loader.h"
#include "theme/font_family.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using velka::desktop::board::CardTextCache;
using velka::desktop::board::ShapedLine;

// addColumn and QFETCH pass values through QVariant, so the alignment column needs Qt::Alignment
// known to the meta-type system.
Q_DECLARE_METATYPE(Qt::Alignment)

namespace {

// Sizes are in pixels, not points, so the layout does not change with the screen's DPI. The family
// has to be registered first, which initTestCase does. Weights are on QFont's scale, where 400 is
// normal and 700 is bold.
QFont productFont(int pixelSize, int weight) {
    QFont font(QString::fromLatin1(velka::theme::kFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A card-sized surface at the device pixel ratio, painted by draw.
template <typename Draw> QImage painted(qreal ratio, const QFont &font, Draw draw) {
    // The surface is 240 by 60 logical units whatever the ratio: 360 by 90 pixels at 1.5 and 480
    // by 120 at 2.0. The ratio is set before the painter opens, so draw works in logical
    // coordinates throughout.
    QImage image(QSize(240, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has uninitialised pixels, so without the fill two images could differ where
    // nothing was drawn.
    image.fill(QColor(0xfa, 0xfb, 0xfc));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // drawText takes its font from the painter, while a ShapedLine is given the font when it is
    // built. Both have to be the same font for the images to be comparable.
    painter.setFont(font);
    painter.setPen(QColor(0xd6, 0x2d, 0x3a));
    draw(painter);
    return image;
}

} // namespace

// Each test asks Qt for the answer at run time and compares the cache with it, so the expectations
// follow the installed font engine instead of stored images. The cache is one shared instance:
// entries made by an earlier test or data row may still be there, and only the trimming test
// clears it first.
class CardTextCacheTest : public QObject {
    Q_OBJECT

private slots:
    // Without the family QFont would silently substitute another one, and the comparisons would
    // run on the wrong font.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    void drawsWhatDrawTextDraws_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::addColumn<qreal>("ratio");

        // The fractional origin makes a difference in how the two paths round positions show up as
        // different pixels.
        const QRectF row(12.3, 9.5, 180, 20);
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        QTest::newRow("name, left")
            << QStringLiteral("한화에어로스페이스") << 14 << 700 << row << left << 1.0;
        QTest::newRow("rate, right")
            << QStringLiteral("+12.34%") << 14 << 700 << row << right << 1.0;
        QTest::newRow("rate, boxed and centred")
            << QStringLiteral("+29.99%") << 14 << 700 << QRectF(120, 10.5, 62.4, 18)
            << Qt::Alignment(Qt::AlignCenter) << 1.0;
        QTest::newRow("traded value, 2x")
            << QStringLiteral("1,234억") << 13 << 700 << row << right << 2.0;
        QTest::newRow("mixed scripts, 2x")
            << QStringLiteral("· 2차전지 소재 HBM") << 12 << 400 << row << left << 2.0;
        // Taller than its box and wider than it: drawText cuts it at the box.
        QTest::newRow("overflowing box") << QStringLiteral("두산에너빌리티 원자력발전 바이오시밀러")
                                         << 14 << 700 << QRectF(12, 20, 90, 10) << left << 1.0;
        QTest::newRow("line feed starts a line")
            << QStringLiteral("반도체\nHBM") << 12 << 400 << QRectF(10, 5, 200, 50) << left << 1.0;
        QTest::newRow("top aligned, 1.5x") << QStringLiteral("관련 뉴스 없음") << 12 << 400 << row
                                           << Qt::Alignment(Qt::AlignLeft | Qt::AlignTop) << 1.5;
        // Null text has to leave the plain background and report the same advance as the font
        // metrics do.
        QTest::newRow("empty") << QString() << 14 << 700 << row << left << 1.0;
    }

    void drawsWhatDrawTextDraws() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(QRectF, box);
        QFETCH(Qt::Alignment, alignment);
        QFETCH(qreal, ratio);
        const QFont font = productFont(size, weight);

        // The reference image: the same surface, font and pen as the two below, with only the
        // drawing call exchanged.
        const QImage expected = painted(
            ratio, font, [&](QPainter &painter) { painter.drawText(box, int(alignment), text); });
        const QImage shaped = painted(ratio, font, [&](QPainter &painter) {
            ShapedLine(text, font).draw(painter, box, alignment);
        });
        // Images are compared pixel by pixel with no tolerance, so even a shift that changes only
        // the antialiased edges fails.
        QCOMPARE(shaped, expected);
        // Drawn twice from the cache: the second time from what the first laid out.
        const QImage again = painted(ratio, font, [&](QPainter &painter) {
            CardTextCache::instance().line(font, text).draw(painter, box, alignment);
            // Paints the background colour over the first drawing, so only the second remains.
            // Left in place, the first would blend with it at the antialiased edges and darken
            // them.
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(240, 60)), QColor(0xfa, 0xfb, 0xfc));
            CardTextCache::instance().line(font, text).draw(painter, box, alignment);
        });
        QCOMPARE(again, expected);
        QCOMPARE(CardTextCache::instance().line(font, text).advance(),
                 QFontMetricsF(font).horizontalAdvance(text));
    }

    void elidesAsFontMetricsDo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::newRow("fits") << QStringLiteral("삼성전자") << 120.0;
        QTest::newRow("cut") << QStringLiteral("삼성바이오로직스 우선주") << 61.5;
        QTest::newRow("no room") << QStringLiteral("LIG넥스원") << 0.0;
    }

    void elidesAsFontMetricsDo() {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        const QFont font = productFont(14, 700);
        // Qt decides what fits, also for a width of zero, so no row spells out the shortened text.
        const QString expected = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        QCOMPARE(CardTextCache::instance().elided(font, text, width), expected);
        // Another width of the same text is another entry, not the first one's answer.
        QCOMPARE(CardTextCache::instance().elided(font, text, width + 40),
                 QFontMetricsF(font).elidedText(text, Qt::ElideRight, width + 40));
    }

    // Both fonts share family, size and text and differ in weight alone, so a cache that left the
    // weight out of its key would answer the second lookup with the first line.
    void fontsAreKeptApart() {
        const QString text = QStringLiteral("+3.50%");
        const QFont regular = productFont(13, 400);
        const QFont bold = productFont(13, 700);
        QCOMPARE(CardTextCache::instance().line(regular, text).advance(),
                 QFontMetricsF(regular).horizontalAdvance(text));
        QCOMPARE(CardTextCache::instance().line(bold, text).advance(),
                 QFontMetricsF(bold).horizontalAdvance(text));
        // Guards the two checks above: if both weights had the same advance, they would pass even
        // with the fonts mixed up.
        QVERIFY(CardTextCache::instance().line(regular, text).advance() !=
                CardTextCache::instance().line(bold, text).advance());
    }

    // A feed's stream of new numbers: the lines in view, looked up at every paint, are never
    // shaped again, and what the stream left behind goes, so the cache stays bounded.
    void trimKeepsWhatIsInView() {
        CardTextCache &cache = CardTextCache::instance();
        // Starts from an empty cache, so the size limits below count only the entries made here.
        cache.clear();
        const QFont font = productFont(13, 400);
        QStringList inView;
        for (int index = 0; index < 300; ++index)
            inView << QStringLiteral("종목 %1").arg(index);
        // Remembers each line's serial from its first lookup. Getting the same serial later shows
        // that the cache returned that line and did not shape a new one.
        QHash<QString, quint64> serials;
        for (const QString &text : inView)
            serials.insert(text, cache.line(font, text).serial());
        // Read once the 300 lines exist, so the comparison at the end covers just the 400 paints
        // and their trims.
        const quint64 generation = cache.generation();
        // Each round trims first, then looks up the 300 lines in view, then adds 40 texts not seen
        // before, such as "+3.7%" for paint 3 and fresh 7. Over the loop that makes 16,000 passing
        // texts.
        for (int paint = 0; paint < 400; ++paint) {
            cache.trim();
            for (const QString &text : inView)
                QCOMPARE(cache.line(font, text).serial(), serials.value(text));
            for (int fresh = 0; fresh < 40; ++fresh)
                (void)cache.elided(font, QStringLiteral("+%1.%2%").arg(paint).arg(fresh), 60);
            // The limit allows for what may come in after the trim at the top of the round: the 40
            // fresh texts and the lines in view, on top of kMaxEntries.
            QVERIFY2(cache.size() <= CardTextCache::kMaxEntries + 40 + inView.size(),
                     qPrintable(QString::number(cache.size())));
        }
        QCOMPARE(cache.generation(), generation);
        QVERIFY(cache.size() < CardTextCache::kMaxEntries + 40 + inView.size());
    }
};

QTEST_MAIN(CardTextCacheTest)
#include "test_card_text_cache.moc"
