#include "theme_card_renderer.h"

#include "card_text_cache.h"
#include "common/market_numbers.h"
#include "stock_day_bar.h"
#include "theme/market_colors.h"
#include "theme/material_symbols.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velka::desktop::board {

namespace {

using Metrics = CardMetrics;
using RowStatics = ThemeCardRenderer::RowStatics;

constexpr qreal kRateBoxRadius = 4;
constexpr qreal kPillRadius = 999;
constexpr qreal kHoverOpacity = 0.16;

// Text laid out in at most maxLines lines of width, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    QStringList lines;
    layout.beginLayout();
    for (int index = 0; index < maxLines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (index == maxLines - 1) {
            // The last line takes the rest of the text, cut where it no longer fits.
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                        width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The lines centred in box, lineHeight apart.
void drawLines(QPainter &painter, const QRectF &box, const QStringList &lines, const QFont &font,
               qreal lineHeight) {
    const qreal total = lines.size() * lineHeight;
    qreal top = box.top() + (box.height() - total) / 2;
    CardTextCache &texts = CardTextCache::instance();
    for (const QString &line : lines) {
        texts.line(font, line)
            .draw(painter, QRectF(box.left(), top, box.width(), lineHeight),
                  Qt::AlignLeft | Qt::AlignVCenter);
        top += lineHeight;
    }
}

QVarLengthArray<Badge, 2> badgesOf(const RowStatics &statics, const CardLook &look) {
    static const QString kNewLabel = QStringLiteral("NEW");
    static const QString kSurgeLabel = QStringLiteral("급증");
    QVarLengthArray<Badge, 2> badges;
    if (statics.isNew)
        badges.append(Badge{kNewLabel, look.primary});
    if (statics.surge)
        badges.append(Badge{kSurgeLabel, look.warning});
    return badges;
}

// Where a row's parts go, and the lines it draws.
struct RowLayout {
    RowStatics statics;
    const ShapedLine *rate = nullptr;
    QRectF rateBox;
    bool boxed = false;
    QRectF second; // the second line
    const ShapedLine *close = nullptr;
    const ShapedLine *value = nullptr;
    bool bold = false; // the traded value
    QRectF dayBar;
};

// top: the row's top within the card.
RowLayout layoutRow(const CardLook &look, QSize size, const CardRow &row, qreal top) {
    const CardFonts &fonts = look.fonts;
    const qreal scale = look.textScale;
    const qreal left = Metrics::paddingX;
    const qreal right = size.width() - Metrics::paddingX;
    CardTextCache &texts = CardTextCache::instance();
    RowLayout layout;

    // 1. Name and badges at the left, the change rate at the right.
    const QRectF first(left, top + Metrics::rowPaddingTop, right - left,
                       Metrics::rowFirstLine * scale);
    layout.rate = &texts.line(fonts.body, market::signedPercent(row.changeRate));
    layout.rateBox =
        QRectF(right - layout.rate->advance(), first.top(), layout.rate->advance(), first.height());
    layout.boxed = changeRateIsBoxed(row.changeRate);
    if (layout.boxed)
        layout.rateBox.adjust(-2 * Metrics::rateBoxPaddingX, 1, 0, -1);

    RowStatics &statics = layout.statics;
    statics.first = first;
    statics.isNew = row.isNew;
    statics.surge = row.surge;
    qreal badgesWidth = 0;
    const QVarLengthArray<Badge, 2> badges = badgesOf(statics, look);
    for (const Badge &badge : badges)
        badgesWidth += Metrics::badgeGap + badge.width(fonts.badge);
    statics.nameRoom = qMax<qreal>(0, layout.rateBox.left() - 8 - badgesWidth - left);
    statics.name = texts.elided(fonts.body, theme::oneParagraph(row.name), statics.nameRoom);

    // 2. The close, the theme label, and the traded value at the right.
    layout.second = QRectF(left, first.bottom(), right - left, Metrics::rowSecondLine * scale);
    layout.close = &texts.line(fonts.price, market::groupedWhole(row.close));
    layout.bold = tradedValueIsBold(row.amount);
    layout.value =
        &texts.line(layout.bold ? fonts.priceBold : fonts.price, tradedValueText(row.amount));
    if (row.themeLabel) {
        const qreal from = left + layout.close->advance() + 6;
        const qreal to = right - layout.value->advance() - 6;
        if (to > from) {
            statics.labelBox = QRectF(from, layout.second.top(), to - from, layout.second.height());
            statics.label = texts.elided(
                fonts.label, QStringLiteral("· ") + theme::oneParagraph(*row.themeLabel),
                to - from);
        }
    }
    layout.dayBar =
        QRectF(left, layout.second.bottom() + Metrics::beforeDayBar, right - left, kDayBarHeight);
    return layout;
}

// The stock area, within the card.
QRectF stockArea(const CardInputs &inputs, const CardSizes &card) {
    return QRectF(0, card.header + card.newsLine, inputs.size.width(),
                  card.stocksPerCard * card.stockRow);
}

// Lines of text as drawn over a background of one colour, by the line, its pen, the colour and
// where its box falls within a device pixel: the pixels drawing it left, over the smallest
// rectangle outside which it left none. Copying them where the background under that
// rectangle is that colour leaves what drawing the line there would (the raster engine draws
// text the same on any whole device pixel, as the rows' strips take too; the tests compare
// every paint with painting in place). Made at a line's second use, so that numbers seen once
// cost no more than drawing them; all dropped when the lines are (CardTextCache::generation),
// the older half when there are too many, as the lines are.
struct BlockKey {
    quint64 line = 0; // ShapedLine::serial
    QRgb pen = 0;
    QRgb background = 0;
    qreal ratio = 0;
    qreal x = 0; // the box's left and top within their device pixel
    qreal y = 0;
    qreal width = 0;
    qreal height = 0;
    int alignment = 0;
    bool operator==(const BlockKey &other) const = default;
};
size_t qHash(const BlockKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.line, key.pen, key.background, key.ratio, key.x, key.y, key.width,
                      key.height, key.alignment);
}
struct TextBlock {
    int seen = 0;
    bool made = false;
    quint64 used = 0;
    QRect ink; // device pixels, from the box's top left device pixel
    QImage pixels;
};
struct TextBlocks {
    quint64 generation = ~quint64(0);
    QHash<BlockKey, TextBlock> blocks;
    quint64 uses = 0;
    // About 4 KiB each: some 8 MiB at most, twice the lines of a board of 40 cards in view.
    static constexpr qsizetype kMaxBlocks = 2048;

    void trim() {
        if (blocks.size() <= kMaxBlocks)
            return;
        std::vector<quint64> ages;
        ages.reserve(std::size_t(blocks.size()));
        for (const TextBlock &block : std::as_const(blocks))
            ages.push_back(block.used);
        const quint64 below = olderHalfBelow(std::move(ages));
        blocks.removeIf([below](const auto &block) { return block.value().used < below; });
    }
};
TextBlocks &textBlocks() {
    static TextBlocks blocks;
    return blocks;
}

// target_ for as long as it stands.
class TargetScope {
public:
    TargetScope(QImage *&target, QImage &image) : target_(target), before_(target) {
        target_ = &image;
    }
    ~TargetScope() { target_ = before_; }
    TargetScope(const TargetScope &) = delete;
    TargetScope &operator=(const TargetScope &) = delete;

private:
    QImage *&target_;
    QImage *before_;
};

// Every row on a place of its own, a whole number of rows down: none between two places, where
// rows may overlap (mid-glide). Rows on whole places own their device pixel rows.
bool onWholePlaces(const CardInputs &inputs) {
    quint64 taken = 0;
    for (const CardRow &row : inputs.rows) {
        if (row.place != std::floor(row.place) || row.place < 0 || row.place >= 64)
            return false;
        const quint64 bit = quint64(1) << int(row.place);
        if ((taken & bit) != 0)
            return false;
        taken |= bit;
    }
    return true;
}

// The painter's device transform: its ratio, and whether the card's origin and pixels land on
// whole device pixels, where a copy of a kept image matches painting in place.
struct Target {
    qreal ratio = 1;
    bool whole = false;

    static Target of(const QPainter &painter) {
        const QTransform device = painter.deviceTransform();
        const qreal ratio = device.m11();
        const auto whole = [](qreal value) { return value == std::floor(value); };
        return {ratio, device.type() <= QTransform::TxScale && device.m22() == ratio &&
                           ratio >= 1 && whole(ratio) && whole(device.dx()) && whole(device.dy())};
    }
};

// The tallest copy Qt's raster engine makes on the painting thread alone (see drawPicture).
constexpr int kCopyBand = 64;

// The card's picture copied one pixel to one device pixel at the painter's origin (on whole
// device pixels). Outside its rounded corners it is opaque (the shape's straight edges lie on
// whole pixels): copied as it is there, and blended only in the corners.
void drawPicture(QPainter &painter, const QImage &picture, qreal ratio) {
    const int wide = picture.width();
    const int high = picture.height();
    const int corner = qCeil(CardMetrics::radius * ratio);
    if (wide <= 2 * corner || high <= 2 * corner) {
        painter.drawImage(QPointF(0, 0), picture);
        return;
    }
    const QTransform device = painter.deviceTransform();
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(qRound(device.dx()), qRound(device.dy())) *
                              device.inverted() * painter.worldTransform());
    // In bands of at most 64 lines: Qt's raster engine hands a copy of 96 lines or more to its
    // thread pool in 64-line pieces and waits for them, two thread switches a piece for work
    // one thread does as fast. Each pixel is copied alike either way.
    const auto copy = [&](const QRect &part) {
        for (int top = part.top(); top <= part.bottom(); top += kCopyBand) {
            const QRect band(part.left(), top, part.width(),
                             qMin(kCopyBand, part.bottom() + 1 - top));
            painter.drawImage(band, picture, band);
        }
    };
    copy(QRect(0, 0, corner, corner));
    copy(QRect(wide - corner, 0, corner, corner));
    copy(QRect(0, high - corner, corner, corner));
    copy(QRect(wide - corner, high - corner, corner, corner));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    copy(QRect(corner, 0, wide - 2 * corner, corner));
    copy(QRect(0, corner, wide, high - 2 * corner));
    copy(QRect(corner, high - corner, wide - 2 * corner, corner));
    painter.restore();
}

} // namespace

QPainterPath starGlyph(qreal size, bool filled) {
    // Made once per size: every card and the strip draw the same few.
    static QHash<QPair<qreal, bool>, QPainterPath> made;
    const auto key = qMakePair(size, filled);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QPainterPath path;
    if (theme::symbolFontAvailable(theme::SymbolStyle::Rounded)) {
        const char32_t glyph = theme::symbols::star;
        path.addText(QPointF(0, 0), theme::symbolFont(theme::SymbolStyle::Rounded, size),
                     QString::fromUcs4(&glyph, 1));
        if (filled) {
            // The glyph is the outline of a star; its largest contour is the star's edge.
            QPolygonF outer;
            qreal largest = -1;
            for (const QPolygonF &contour : path.toSubpathPolygons()) {
                const QRectF box = contour.boundingRect();
                if (box.width() * box.height() > largest) {
                    largest = box.width() * box.height();
                    outer = contour;
                }
            }
            path = QPainterPath();
            path.addPolygon(outer);
            path.closeSubpath();
        }
    } else {
        // Without the icon font: five points drawn the same way.
        QPolygonF points;
        for (int index = 0; index < 10; ++index) {
            const qreal radius = (index % 2 == 0 ? 0.45 : 0.19) * size;
            const qreal angle = std::numbers::pi / 5 * index - std::numbers::pi / 2;
            points << QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        path.addPolygon(points);
        path.closeSubpath();
        if (!filled) {
            QPainterPathStroker stroker;
            stroker.setWidth(size / 12);
            path = stroker.createStroke(path);
        }
    }
    path.translate(-path.boundingRect().center());
    made.insert(key, path);
    return path;
}

qreal Badge::width(const QFont &font) const {
    return CardTextCache::instance().line(font, label).advance() + 2 * kPaddingX;
}

void Badge::paint(QPainter &painter, const QFont &font, qreal x, qreal centerY) const {
    const QFontMetricsF metrics(font);
    const QRectF box(x, centerY - metrics.height() / 2, width(font), metrics.height());
    QColor fill = color;
    fill.setAlphaF(static_cast<float>(kBoxOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setPen(color);
    CardTextCache::instance().line(font, label).draw(painter, box, Qt::AlignCenter);
}

CardFonts CardFonts::of(const theme::PaintContext &context) {
    return CardFonts{.name = context.font(Metrics::nameSize, 700),
                     .pill = context.font(Metrics::badgeSize, 700),
                     .news = context.font(Metrics::newsSize),
                     .body = context.font(Metrics::bodySize, 700),
                     .price = context.font(Metrics::priceSize),
                     .priceBold = context.font(Metrics::priceSize, 700),
                     .label = context.font(Metrics::labelSize),
                     .badge = context.font(Badge::kFontSize, 700)};
}

CardRow CardRow::of(const models::DesktopStock &stock, qreal place) {
    return CardRow{.code = stock.code,
                   .name = stock.name,
                   .close = stock.close,
                   .changeRate = stock.changeRate,
                   .open = stock.open,
                   .high = stock.high,
                   .low = stock.low,
                   .amount = stock.amount,
                   .isNew = stock.isNew,
                   .surge = stock.surge,
                   .themeLabel = stock.themeLabel(),
                   .place = place};
}

ThemeCardRenderer::ThemeCardRenderer() = default;
ThemeCardRenderer::~ThemeCardRenderer() = default;

CardLook ThemeCardRenderer::lookOf(const theme::PaintContext &context, QSize logicalDpi) {
    // Every type comes from one family list and one text scale: the body type stands for all.
    const QFont body = context.font(Metrics::bodySize, 700);
    if (fontsScale_ != context.textScale || !(fonts_.body == body)) {
        fonts_ = CardFonts::of(context);
        fontsScale_ = context.textScale;
    }
    return CardLook{.palette = context.palette,
                    .warning = context.warning,
                    .primary = context.primary,
                    .surface = context.surface,
                    .textScale = context.textScale,
                    .fonts = fonts_,
                    .logicalDpi = logicalDpi};
}

double ThemeCardRenderer::averageOf(const QList<CardRow> &rows) {
    QList<double> rates;
    rates.reserve(rows.size());
    for (const CardRow &row : rows)
        rates << row.changeRate;
    return averageChangeRate(rates);
}

CardHeaderLayout ThemeCardRenderer::headerLayout(QSize size, qreal textScale, const QFont &pill,
                                                 bool withId, double average) {
    CardHeaderLayout layout;
    layout.header = QRectF(0, 0, size.width(), CardSizes(textScale, 0).header);
    const qreal middle = layout.header.center().y();
    const QFontMetricsF metrics(pill);
    const qreal pillWidth =
        CardTextCache::instance().line(pill, market::signedPercent(average)).advance() +
        2 * Metrics::badgePaddingX;
    const qreal pillHeight = metrics.height() + 4;
    layout.pill = QRectF(layout.header.right() - Metrics::paddingX - pillWidth,
                         middle - pillHeight / 2, pillWidth, pillHeight);
    layout.placeButtons(withId);
    return layout;
}

void CardHeaderLayout::placeButtons(bool withId) {
    const qreal middle = header.center().y();
    more = star = QRectF();
    if (withId) {
        more = QRectF(pill.left() - Metrics::beforeBadge - Metrics::moreButton,
                      middle - Metrics::moreButton / 2, Metrics::moreButton, Metrics::moreButton);
        star = QRectF(more.left() - Metrics::starButton, middle - Metrics::starButton / 2,
                      Metrics::starButton, Metrics::starButton);
    }
    const qreal right = withId ? star.left() : pill.left() - Metrics::beforeBadge;
    name = QRectF(Metrics::paddingX, header.top(), qMax<qreal>(0, right - Metrics::paddingX - 4),
                  header.height());
}

ThemeCardRenderer::BaseInputs ThemeCardRenderer::baseInputsOf(const CardInputs &inputs,
                                                              qreal ratio) {
    return BaseInputs{.look = inputs.look,
                      .ratio = ratio,
                      .size = inputs.size,
                      .stocksPerCard = inputs.stocksPerCard,
                      .frame = inputs.frame,
                      .pill =
                          headerLayout(inputs.size, inputs.look.textScale, inputs.look.fonts.pill,
                                       inputs.frame.withId, averageOf(inputs.rows))
                              .pill};
}

QRectF ThemeCardRenderer::pillRect(const CardInputs &inputs) {
    return headerLayout(inputs.size, inputs.look.textScale, inputs.look.fonts.pill,
                        inputs.frame.withId, averageOf(inputs.rows))
        .pill;
}

QRectF ThemeCardRenderer::rowRect(const CardInputs &inputs, int index) {
    const CardSizes card(inputs.look.textScale, inputs.stocksPerCard);
    return QRectF(0, stockArea(inputs, card).top() + inputs.rows.at(index).place * card.stockRow,
                  inputs.size.width(), card.stockRow);
}

CardChange ThemeCardRenderer::changeBetween(const CardInputs &before, const CardInputs &after,
                                            bool strips) {
    CardChange change;
    change.pictures = !(before == after);
    if (!change.pictures)
        return change;
    change.everything = !(before.look == after.look) || before.size != after.size ||
                        before.stocksPerCard != after.stocksPerCard;
    // The ratio is the painter's, the same on both sides of a change of content.
    change.base = change.everything || !(baseInputsOf(before, 1) == baseInputsOf(after, 1));
    const bool averageMoved = market::signedPercent(averageOf(before.rows)) !=
                              market::signedPercent(averageOf(after.rows));
    // Rows that come, go or stand between places (mid-glide, where they may overlap) repaint
    // the stock area; rows on whole places are matched by place, whatever their order in the
    // list: one that shows another stock or the same one changed repaints alone.
    const auto atPlace = [](const CardInputs &inputs, qreal place) -> const CardRow * {
        for (const CardRow &row : inputs.rows)
            if (row.place == place)
                return &row;
        return nullptr;
    };
    bool rowsMoved =
        before.rows.size() != after.rows.size() || !onWholePlaces(before) || !onWholePlaces(after);
    for (qsizetype index = 0; !rowsMoved && index < after.rows.size(); ++index)
        rowsMoved = atPlace(before, after.rows.at(index).place) == nullptr;
    change.whole = change.everything || rowsMoved;
    change.frame = !change.whole && change.base;
    change.average = !change.whole && !change.frame && averageMoved;

    // Strips are kept by code; a row's statics depend on its own fields, its place and the
    // card's look.
    const CardSizes card(after.look.textScale, after.stocksPerCard);
    const qreal area = stockArea(after, card).top();
    for (qsizetype index = 0; index < after.rows.size(); ++index) {
        const CardRow &row = after.rows.at(index);
        if (!change.whole && !(*atPlace(before, row.place) == row))
            change.rows << int(index);
        if (!strips)
            continue;
        const auto was = std::find_if(before.rows.cbegin(), before.rows.cend(),
                                      [&row](const CardRow &old) { return old.code == row.code; });
        if (was != before.rows.cend() && *was == row && !change.everything)
            continue;
        const bool sameStatics =
            was != before.rows.cend() && !change.everything &&
            layoutRow(before.look, before.size, *was, area + was->place * card.stockRow).statics ==
                layoutRow(after.look, after.size, row, area + row.place * card.stockRow).statics;
        if (!sameStatics)
            change.strips << row.code;
    }
    return change;
}

void ThemeCardRenderer::paint(QPainter &painter, const CardInputs &inputs, const QRect &exposed) {
    const Target target = Target::of(painter);
    // A copy matches painting in place only where it lands on whole device pixels, and only the
    // corners are left for it to keep clear when the card's fill is opaque.
    if (!target.whole || inputs.look.surface.alpha() != 255) {
        paintInPlace(painter, inputs, exposed);
        return;
    }
    drawPicture(painter, pictureFor(inputs, target.ratio, exposed).image, target.ratio);
}

ThemeCardRenderer::Picture &ThemeCardRenderer::pictureFor(const CardInputs &inputs, qreal ratio,
                                                          const QRect &exposed) {
    const auto fits = [&](const Picture &picture) {
        return picture.key.ratio == ratio && picture.key.inputs.size == inputs.size &&
               picture.key.inputs.look == inputs.look;
    };
    bool fresh = false;
    const auto found = std::find_if(pictures_.begin(), pictures_.end(), fits);
    if (found != pictures_.end()) {
        if (found != pictures_.begin())
            std::rotate(pictures_.begin(), found, found + 1);
    } else {
        // Pictures of another look or ratio will not be asked for again, nor the oldest size
        // beyond kMaxPictures: their memory is painted over.
        QImage image;
        for (qsizetype index = pictures_.size() - 1; index >= 0; --index) {
            const Picture &picture = pictures_.at(index);
            if (picture.key.ratio != ratio || !(picture.key.inputs.look == inputs.look) ||
                (image.isNull() && pictures_.size() >= kMaxPictures))
                image = pictures_.takeAt(index).image;
        }
        const QSize pixels = inputs.size * ratio;
        if (image.size() != pixels)
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // The widget's resolution: fonts then share what they resolved for it instead of being
        // resolved again at each change of type.
        image.setDotsPerMeterX(qRound(inputs.look.logicalDpi.width() / 0.0254));
        image.setDotsPerMeterY(qRound(inputs.look.logicalDpi.height() / 0.0254));
        pictures_.prepend(Picture{PictureKey{inputs, ratio}, ~quint64(0), std::move(image)});
        fresh = true;
    }
    Picture &picture = pictures_.first();

    const CardSizes card(inputs.look.textScale, inputs.stocksPerCard);
    const QRectF area = stockArea(inputs, card);
    const auto rowExposed = [&](qsizetype index) {
        const qreal top = area.top() + inputs.rows.at(index).place * card.stockRow;
        return exposed.intersects(
            QRectF(0, top - 1, inputs.size.width(), card.stockRow + 2).toAlignedRect());
    };
    // Stale rows by place (bit p for the row on place p); rows between places are painted
    // only with the whole card.
    const bool wholePlaces = onWholePlaces(inputs);
    const auto bitOf = [&inputs](qsizetype index) {
        return quint64(1) << int(inputs.rows.at(index).place);
    };
    quint64 staleShown = 0;
    if (picture.staleRows != 0) {
        for (qsizetype index = 0; index < inputs.rows.size(); ++index) {
            if (!wholePlaces)
                staleShown |= rowExposed(index) ? ~quint64(0) : 0;
            else if ((picture.staleRows & bitOf(index)) != 0 && rowExposed(index))
                staleShown |= bitOf(index);
        }
    }
    const PictureKey key{inputs, ratio};
    if (!fresh && staleShown == 0 && picture.key == key)
        return picture;

    CardTextCache::instance().trim();
    CardChange change;
    if (fresh)
        change.everything = change.base = change.whole = change.pictures = true;
    else
        change = changeBetween(picture.key.inputs, inputs);
    const QImage &base = baseFor(baseInputsOf(inputs, ratio));
    if (change.whole || !wholePlaces) {
        // The same bytes as painting the base again: the live parts go on top as they would.
        std::memcpy(picture.image.bits(), base.constBits(), size_t(base.sizeInBytes()));
        QPainter into(&picture.image);
        const TargetScope scope(target_, picture.image);
        picture.staleRows = paintLive(into, inputs, exposed, true);
        picture.key = key;
        return picture;
    }

    // Only what changed, each over the base's own pixels: the pill, and the rows by their
    // device pixel rows (a row paints nothing above its top's pixel row, and nothing from its
    // day bar's end to the next row's top).
    const auto restore = [&](const QRect &pixels) {
        const QRect part = pixels.intersected(picture.image.rect());
        for (int y = part.top(); y <= part.bottom(); ++y)
            std::memcpy(picture.image.scanLine(y) + part.left() * 4,
                        base.constScanLine(y) + part.left() * 4, size_t(part.width()) * 4);
    };
    const QRectF pill = baseInputsOf(inputs, ratio).pill;
    quint64 repaint = staleShown;
    if (change.frame) {
        // The header and the news line, down to the pixel row the first row's top shares.
        const int top = qCeil(area.top() * ratio);
        restore(QRect(0, 0, picture.image.width(), top));
        if (top != qFloor(area.top() * ratio))
            repaint |= 1;
    } else if (change.average) {
        restore(QRectF(pill.topLeft() * ratio, pill.size() * ratio)
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1));
    }
    quint64 stale = picture.staleRows;
    for (const int index : change.rows) {
        if (rowExposed(index))
            repaint |= bitOf(index);
        else
            stale |= bitOf(index);
    }
    const int wide = picture.image.width();
    for (qsizetype index = 0; index < inputs.rows.size(); ++index)
        if ((repaint & bitOf(index)) != 0) {
            const qreal top = area.top() + inputs.rows.at(index).place * card.stockRow;
            const int from = qFloor(top * ratio);
            restore(QRect(0, from, wide, qFloor((top + card.stockRow) * ratio) - from));
        }
    if (change.frame || change.average || repaint != 0) {
        QPainter into(&picture.image);
        const TargetScope scope(target_, picture.image);
        into.setRenderHint(QPainter::Antialiasing);
        if (change.frame || change.average)
            paintAverage(into, inputs);
        into.setClipRect(area, Qt::IntersectClip);
        for (qsizetype index = 0; index < inputs.rows.size(); ++index)
            if ((repaint & bitOf(index)) != 0)
                paintRow(into, inputs, int(index),
                         area.top() + inputs.rows.at(index).place * card.stockRow, true);
    }
    picture.staleRows = stale & ~repaint;
    picture.key = key;
    if (strips_.size() > inputs.rows.size())
        strips_.removeIf([&inputs](const auto &strip) {
            return std::none_of(inputs.rows.cbegin(), inputs.rows.cend(),
                                [&strip](const CardRow &row) { return row.code == strip.key(); });
        });
    return picture;
}

void ThemeCardRenderer::paintInPlace(QPainter &painter, const CardInputs &inputs,
                                     const QRect &exposed) {
    paintBase(painter, baseInputsOf(inputs, painter.deviceTransform().m11()));
    paintLive(painter, inputs, exposed, false);
}

void ThemeCardRenderer::trim(QSize size, bool inView) {
    if (!inView) {
        pictures_.clear();
        base_ = {};
        strips_.clear();
        return;
    }
    pictures_.removeIf([size](const Picture &picture) { return picture.key.inputs.size != size; });
}

const QImage &ThemeCardRenderer::baseFor(const BaseInputs &key) {
    if (base_.key == key && !base_.image.isNull())
        return base_.image;
    const QSize pixels = key.size * key.ratio;
    if (base_.image.size() != pixels)
        base_.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    base_.key = key;
    base_.image.setDevicePixelRatio(key.ratio);
    // The widget's resolution: fonts then share what they resolved for it instead of being
    // resolved again at each change of type.
    base_.image.setDotsPerMeterX(qRound(key.look.logicalDpi.width() / 0.0254));
    base_.image.setDotsPerMeterY(qRound(key.look.logicalDpi.height() / 0.0254));
    QPainter into(&base_.image);
    // The opaque shape covers all but its rounded corners.
    into.setCompositionMode(QPainter::CompositionMode_Source);
    const QSizeF corner(Metrics::radius, Metrics::radius);
    const qreal width = key.size.width();
    const qreal height = key.size.height();
    for (const QPointF &at :
         {QPointF(0, 0), QPointF(width - Metrics::radius, 0), QPointF(0, height - Metrics::radius),
          QPointF(width - Metrics::radius, height - Metrics::radius)})
        into.fillRect(QRectF(at, corner), Qt::transparent);
    into.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintBase(into, key);
    return base_.image;
}

void ThemeCardRenderer::paintBase(QPainter &painter, const BaseInputs &base) {
    CardTextCache &texts = CardTextCache::instance();
    texts.trim();
    const CardLook &look = base.look;
    const CardFonts &fonts = look.fonts;
    const theme::DesktopPalette &palette = look.palette;
    const CardSizes card(look.textScale, base.stocksPerCard);
    const QRectF rect(QPointF(0, 0), QSizeF(base.size));
    painter.setRenderHint(QPainter::Antialiasing);

    // The rounded shape is filled, not set as a clip: under a path clip every later clip (each
    // text box its line overflows) becomes a scanline intersection as tall as the device.
    QPainterPath shape;
    shape.addRoundedRect(rect, Metrics::radius, Metrics::radius);
    painter.fillPath(shape, look.surface);

    // The header: the card's top corners, as addRoundedRect draws them; the bottom edge is
    // straight.
    const QRectF header(0, 0, rect.width(), card.header);
    const qreal diameter = 2 * Metrics::radius;
    QPainterPath strip;
    strip.moveTo(header.left(), header.bottom());
    strip.arcTo(QRectF(header.left(), header.top(), diameter, diameter), 180, -90);
    strip.arcTo(QRectF(header.right() - diameter, header.top(), diameter, diameter), 90, -90);
    strip.lineTo(header.right(), header.bottom());
    strip.closeSubpath();
    painter.fillPath(strip, base.frame.withId ? palette.ink : palette.inkAlt);

    // The name, the star and the "more" button stand left of the average's pill.
    CardHeaderLayout layout;
    layout.header = header;
    layout.pill = base.pill;
    layout.placeButtons(base.frame.withId);
    const QRectF &more = layout.more;
    const QRectF &name = layout.name;
    painter.setPen(palette.onInk);
    texts
        .line(fonts.name,
              texts.elided(fonts.name, theme::oneParagraph(base.frame.name), name.width()))
        .draw(painter, name, Qt::AlignLeft | Qt::AlignVCenter);
    if (!more.isEmpty()) {
        painter.setPen(Qt::NoPen);
        QColor hover = palette.onInk;
        hover.setAlphaF(static_cast<float>(kHoverOpacity));
        if (base.frame.hoverStar) {
            painter.setBrush(hover);
            painter.drawEllipse(layout.star);
        }
        painter.setBrush(base.frame.starred ? look.warning : palette.onInk);
        painter.drawPath(
            starGlyph(Metrics::starIcon, base.frame.starred).translated(layout.star.center()));
        if (base.frame.hoverMore) {
            painter.setBrush(hover);
            painter.drawEllipse(more);
        }
        // Three dots across, as the "more" icon draws them.
        painter.setBrush(palette.onInk);
        const qreal gap = Metrics::moreDot * 1.6;
        for (int dot = -1; dot <= 1; ++dot)
            painter.drawEllipse(QPointF(more.center().x() + dot * gap, more.center().y()),
                                Metrics::moreDot / 2, Metrics::moreDot / 2);
    }

    // The news line.
    const QRectF line(0, card.header, rect.width(), card.newsLine);
    painter.fillRect(line, palette.softBackground);
    painter.setPen(base.frame.withHeadline ? palette.textPrimary : palette.textSecondary);
    const QRectF box = line.adjusted(Metrics::paddingX, 0, -Metrics::paddingX, 0);
    if (newsLines_.text != base.frame.news || newsLines_.width != box.width() ||
        newsLines_.font != fonts.news)
        newsLines_ = NewsLines{.text = base.frame.news,
                               .width = box.width(),
                               .font = fonts.news,
                               .lines = wrappedLines(base.frame.news, fonts.news, box.width(), 2)};
    drawLines(painter, box, newsLines_.lines, fonts.news,
              Metrics::newsSize * Metrics::newsLineHeight * look.textScale);

    // The outline, so that the header's corners read as the card's. The rows keep inside it
    // but for their separators, which end on it in its own colour: it may go under them, and
    // the live parts then never touch the corners a copy of the base brings.
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius, Metrics::radius);
}

void ThemeCardRenderer::drawLine(QPainter &painter, const ShapedLine &line, const QRectF &box,
                                 Qt::Alignment alignment) {
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const auto whole = [](qreal value) { return value == std::floor(value); };
    if (target_ == nullptr || painter.pen().style() == Qt::NoPen ||
        device.type() > QTransform::TxScale || device.m22() != ratio || !whole(device.dx()) ||
        !whole(device.dy()) || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1) {
        line.draw(painter, box, alignment);
        return;
    }
    // The background: the pixel under the box's middle, which must be opaque.
    const QPointF middle = device.map(box.center());
    const QPoint probe(qFloor(middle.x()), qFloor(middle.y()));
    const QRgb under = target_->rect().contains(probe) ? target_->pixel(probe) : 0;
    if (qAlpha(under) != 255) {
        line.draw(painter, box, alignment);
        return;
    }
    TextBlocks &cache = textBlocks();
    if (cache.generation != CardTextCache::instance().generation()) {
        cache.blocks.clear();
        cache.generation = CardTextCache::instance().generation();
    }
    cache.trim();
    const QPointF corner = device.map(box.topLeft());
    const QPoint anchor(qFloor(corner.x()), qFloor(corner.y()));
    const BlockKey key{.line = line.serial(),
                       .pen = painter.pen().color().rgba(),
                       .background = under,
                       .ratio = ratio,
                       .x = corner.x() - anchor.x(),
                       .y = corner.y() - anchor.y(),
                       .width = box.width(),
                       .height = box.height(),
                       .alignment = int(alignment)};
    TextBlock &block = cache.blocks[key];
    block.used = ++cache.uses;
    if (!block.made) {
        if (++block.seen < 2) {
            line.draw(painter, box, alignment);
            return;
        }
        // Drawn apart on whole device pixels, once on nothing to see what it touches, once on
        // the background for what it leaves there.
        const qreal pad = qMax<qreal>(box.height(), 16) * ratio;
        const QRect region = QRectF(corner, box.size() * ratio)
                                 .adjusted(-pad, -pad, pad, pad)
                                 .toAlignedRect()
                                 .translated(-anchor);
        const QPointF shift = QPointF(device.dx(), device.dy()) - anchor - region.topLeft();
        const auto drawn = [&](QRgb fill) {
            QImage image(region.size(), QImage::Format_ARGB32_Premultiplied);
            image.setDotsPerMeterX(target_->dotsPerMeterX());
            image.setDotsPerMeterY(target_->dotsPerMeterY());
            image.fill(fill);
            QPainter into(&image);
            into.setRenderHints(painter.renderHints());
            into.setTransform(QTransform(ratio, 0, 0, ratio, shift.x(), shift.y()));
            into.setPen(painter.pen());
            line.draw(into, box, alignment);
            return image;
        };
        const QImage touched = drawn(0);
        int left = touched.width();
        int right = -1;
        int top = touched.height();
        int bottom = -1;
        for (int y = 0; y < touched.height(); ++y) {
            const auto *pixels = reinterpret_cast<const QRgb *>(touched.constScanLine(y));
            for (int x = 0; x < touched.width(); ++x)
                if (qAlpha(pixels[x]) != 0) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        }
        block.made = true;
        if (right >= 0) {
            const QRect ink(QPoint(left, top), QPoint(right, bottom));
            block.pixels = drawn(under).copy(ink);
            block.ink = ink.translated(region.topLeft());
        }
    }
    if (block.ink.isEmpty())
        return; // it leaves no pixel
    const QRect at = block.ink.translated(anchor);
    bool copies = target_->rect().contains(at);
    if (copies && painter.hasClipping())
        copies = device.mapRect(painter.clipBoundingRect()).adjusted(1, 1, -1, -1).contains(at);
    for (int y = at.top(); copies && y <= at.bottom(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(target_->constScanLine(y)) + at.left();
        copies = std::all_of(pixels, pixels + at.width(), [under](QRgb p) { return p == under; });
    }
    if (!copies) {
        line.draw(painter, box, alignment);
        return;
    }
    for (int y = 0; y < at.height(); ++y)
        std::memcpy(target_->scanLine(at.top() + y) + at.left() * 4, block.pixels.constScanLine(y),
                    size_t(at.width()) * 4);
}

void ThemeCardRenderer::paintAverage(QPainter &painter, const CardInputs &inputs) {
    const CardLook &look = inputs.look;
    const double average = averageOf(inputs.rows);
    const QRectF pill =
        headerLayout(inputs.size, look.textScale, look.fonts.pill, inputs.frame.withId, average)
            .pill;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(theme::changePillColor(average)));
    const qreal radius = qMin(kPillRadius, pill.height() / 2);
    painter.drawRoundedRect(pill, radius, radius);
    painter.setPen(Qt::white);
    drawLine(painter,
             CardTextCache::instance().line(look.fonts.pill, market::signedPercent(average)), pill,
             Qt::AlignCenter);
}

quint64 ThemeCardRenderer::paintLive(QPainter &painter, const CardInputs &inputs,
                                     const QRect &exposed, bool withStrips) {
    CardTextCache::instance().trim();
    const CardSizes card(inputs.look.textScale, inputs.stocksPerCard);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAverage(painter, inputs);

    if (withStrips)
        strips_.removeIf([&inputs](const auto &strip) {
            return std::none_of(inputs.rows.cbegin(), inputs.rows.cend(),
                                [&strip](const CardRow &row) { return row.code == strip.key(); });
        });

    const QRectF area = stockArea(inputs, card);
    quint64 leftOut = 0;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (qsizetype index = 0; index < inputs.rows.size(); ++index) {
        // A card half out of view lays out only the rows it shows (a pixel more for the
        // separator and antialiased edges).
        const CardRow &row = inputs.rows.at(index);
        const qreal top = area.top() + row.place * card.stockRow;
        if (exposed.intersects(
                QRectF(0, top - 1, inputs.size.width(), card.stockRow + 2).toAlignedRect()))
            // A row on its way to a new place draws its statics itself: their strip would be
            // made again at every frame.
            paintRow(painter, inputs, int(index), top,
                     withStrips && row.place == std::floor(row.place));
        else if (row.place == std::floor(row.place) && row.place >= 0 && row.place < 64)
            leftOut |= quint64(1) << int(row.place);
        else
            leftOut = ~quint64(0); // painted whole when next shown
    }
    painter.restore();
    return leftOut;
}

void ThemeCardRenderer::paintRow(QPainter &painter, const CardInputs &inputs, int index, qreal top,
                                 bool withStrips) {
    const CardRow &row = inputs.rows.at(index);
    const CardLook &look = inputs.look;
    const theme::DesktopPalette &palette = look.palette;
    const qreal width = inputs.size.width();
    const RowLayout layout = layoutRow(look, inputs.size, row, top);

    painter.fillRect(QRectF(0, top, width, 1), palette.border);
    // What stays from one message to the next is copied when a row is at rest; the rate, the
    // prices and the bar are painted over it, on pixels the copy leaves as the card's fill.
    if (withStrips)
        paintRowStatics(painter, look, row.code, layout.statics,
                        QRectF(1, top + 1, width - 2, layout.dayBar.top() - top - 1));

    if (layout.boxed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.rise);
        painter.drawRoundedRect(layout.rateBox, kRateBoxRadius, kRateBoxRadius);
        painter.setPen(Qt::white);
        drawLine(painter, *layout.rate, layout.rateBox, Qt::AlignCenter);
    } else {
        painter.setPen(row.changeRate > 0   ? palette.rise
                       : row.changeRate < 0 ? palette.fall
                                            : palette.textSecondary);
        drawLine(painter, *layout.rate, layout.rateBox, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (!withStrips)
        drawNameAndBadges(painter, look, layout.statics);

    painter.setPen(palette.textSecondary);
    drawLine(painter, *layout.close, layout.second, Qt::AlignLeft | Qt::AlignVCenter);
    painter.setPen(layout.bold ? palette.textPrimary : palette.textSecondary);
    drawLine(painter, *layout.value, layout.second, Qt::AlignRight | Qt::AlignVCenter);
    if (!withStrips)
        drawLabel(painter, look, layout.statics);

    // 3. The day bar.
    paintDayBar(painter, layout.dayBar,
                DayPrices{.close = row.close,
                          .changeRate = row.changeRate,
                          .open = row.open,
                          .high = row.high,
                          .low = row.low},
                palette);
}

void ThemeCardRenderer::drawNameAndBadges(QPainter &painter, const CardLook &look,
                                          const RowStatics &statics) {
    const ShapedLine &name = CardTextCache::instance().line(look.fonts.body, statics.name);
    painter.setPen(look.palette.textPrimary);
    drawLine(
        painter, name,
        QRectF(statics.first.left(), statics.first.top(), statics.nameRoom, statics.first.height()),
        Qt::AlignLeft | Qt::AlignVCenter);
    qreal x = statics.first.left() + name.advance();
    const QVarLengthArray<Badge, 2> badges = badgesOf(statics, look);
    for (const Badge &badge : badges) {
        x += Metrics::badgeGap;
        badge.paint(painter, look.fonts.badge, x, statics.first.center().y());
        x += badge.width(look.fonts.badge);
    }
}

void ThemeCardRenderer::drawLabel(QPainter &painter, const CardLook &look,
                                  const RowStatics &statics) {
    if (statics.labelBox.isEmpty())
        return;
    painter.setPen(look.palette.textSecondary);
    drawLine(painter, CardTextCache::instance().line(look.fonts.label, statics.label),
             statics.labelBox, Qt::AlignLeft | Qt::AlignVCenter);
}

void ThemeCardRenderer::paintRowStatics(QPainter &painter, const CardLook &look,
                                        const QString &code, const RowStatics &statics,
                                        const QRectF &band) {
    // The band in whole device pixels inside it, so that the copy lands where painting in
    // place would have put each pixel, and touches nothing outside it.
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const QPoint origin(qRound(device.dx()), qRound(device.dy()));
    const QRect pixels(QPoint(qCeil(band.left() * ratio), qCeil(band.top() * ratio)),
                       QPoint(qFloor(band.right() * ratio) - 1, qFloor(band.bottom() * ratio) - 1));
    if (pixels.isEmpty())
        return;
    RowStrip &strip = strips_[code];
    const StripInputs key{.look = look, .ratio = ratio, .pixels = pixels, .statics = statics};
    if (strip.image.isNull() || !(strip.key == key)) {
        strip.key = key;
        if (strip.image.size() != pixels.size())
            strip.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        strip.image.setDotsPerMeterX(qRound(look.logicalDpi.width() / 0.0254));
        strip.image.setDotsPerMeterY(qRound(look.logicalDpi.height() / 0.0254));
        strip.image.fill(look.surface);
        QPainter into(&strip.image);
        into.setRenderHint(QPainter::Antialiasing);
        into.setTransform(QTransform(ratio, 0, 0, ratio, -pixels.left(), -pixels.top()));
        const TargetScope scope(target_, strip.image);
        drawNameAndBadges(into, look, statics);
        drawLabel(into, look, statics);
    }
    // Drawn one image pixel to one device pixel: into our own picture, where it lies inside
    // the painter's clip, its rows copied (it is opaque), as drawing it would leave them.
    const QRect at = pixels.translated(origin);
    if (target_ != nullptr && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
        painter.opacity() == 1 && target_->rect().contains(at) &&
        (!painter.hasClipping() ||
         device.mapRect(painter.clipBoundingRect()).adjusted(1, 1, -1, -1).contains(at))) {
        for (int y = 0; y < at.height(); ++y)
            std::memcpy(target_->scanLine(at.top() + y) + at.left() * 4,
                        strip.image.constScanLine(y), size_t(at.width()) * 4);
        return;
    }
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                              device.inverted() * painter.worldTransform());
    painter.drawImage(pixels.topLeft(), strip.image);
    painter.restore();
}

} // namespace velka::desktop::board
