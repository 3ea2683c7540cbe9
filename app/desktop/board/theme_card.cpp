#include "theme_card.h"

#include "card_text_cache.h"
#include "chart_request.h"
#include "common/market_numbers.h"
#include "news_panel.h"
#include "news_rows.h"
#include "stock_day_bar.h"
#include "theme/desktop_text_scale.h"
#include "theme/market_colors.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme_stocks_panel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextLayout>
#include <QToolTip>
#include <QVarLengthArray>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velka::desktop::board {

namespace {

using Metrics = ThemeCard::Metrics;

constexpr qreal kRateBoxRadius = 4;
constexpr qreal kPillRadius = 999;
constexpr qreal kHoverOpacity = 0.16;

QString themeListTooltip(const models::DesktopStock &stock) {
    if (!stock.registeredThemes || stock.registeredThemes->isEmpty())
        return ThemeCard::kNoThemesTooltip;
    return theme::plainToolTip(stock.registeredThemes->join(u'\n'));
}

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

} // namespace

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

ThemeCard::ThemeCard(int stocksPerCard, const models::DesktopTheme &theme,
                     const std::optional<models::NewsData> &headline, const QString &fallback,
                     QWidget *parent)
    : QWidget(parent), stocksPerCard_(stocksPerCard), token_(services::storedSessionToken()) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    setContent(theme, headline, fallback);
}

ThemeCard::~ThemeCard() = default;

void ThemeCard::setContent(const models::DesktopTheme &theme,
                           const std::optional<models::NewsData> &headline,
                           const QString &fallback) {
    // The card shows of its headline only whether there is one and its title.
    const bool sameHeadline = headline.has_value() == headline_.has_value() &&
                              (!headline || headline->title == headline_->title);
    if (sameHeadline && fallback == fallback_ && theme == theme_)
        return;
    const bool sameFrame = sameHeadline && fallback == fallback_ &&
                           theme.themeName == theme_.themeName && theme.themeId == theme_.themeId;
    const QList<StockRow> before = rows_;
    const QString averageBefore = market::signedPercent(averageRate());
    theme_ = theme;
    headline_ = headline;
    fallback_ = fallback;
    headlineText_ = headline ? theme::oneParagraph(newsTitleText(headline->title)) : QString();
    paintedOnce_.reset();
    // The latest image is kept to be painted over: a board answer changes most cards.
    if (!pictures_.isEmpty()) {
        pictures_.resize(1);
        pictures_.first().key = PictureKey{};
    }
    placeRows(glides_ && isVisible());

    // A message that moves a few prices repaints only their rows: the header, the news line
    // and the other rows stay on screen as they are.
    if (!sameFrame || rowProgress_ != 1 || before.size() != rows_.size() ||
        averageBefore != market::signedPercent(averageRate())) {
        update();
        return;
    }
    for (qsizetype index = 0; index < rows_.size(); ++index)
        if (!(before.at(index).stock == rows_.at(index).stock))
            update(rowRect(int(index)).toAlignedRect().adjusted(0, -1, 0, 1));
}

QList<models::DesktopStock> ThemeCard::shownStocks() const {
    return theme_.stocks.mid(0, stocksPerCard_);
}

double ThemeCard::averageRate() const {
    QList<double> rates;
    for (const StockRow &row : rows_)
        rates << row.stock.changeRate;
    return averageChangeRate(rates);
}

QString ThemeCard::newsText() const {
    return headline_ ? headlineText_ : fallback_;
}

bool ThemeCard::newsOpensPanel() const {
    return headline_.has_value() && theme_.themeId.has_value();
}

CardSizes ThemeCard::sizes() const {
    return sizesAt(theme::DesktopTextScale::factorOf(this));
}

CardSizes ThemeCard::sizesAt(qreal textScale) const {
    return CardSizes(textScale, stocksPerCard_);
}

void ThemeCard::placeRows(bool glide) {
    const qreal rowHeight = sizes().stockRow;
    QHash<QString, qreal> standing;
    for (const StockRow &row : std::as_const(rows_))
        standing.insert(row.stock.code, rowTop(row));

    QList<StockRow> rows;
    bool moving = false;
    const QList<models::DesktopStock> shown = shownStocks();
    rows.reserve(shown.size());
    for (qsizetype index = 0; index < shown.size(); ++index) {
        StockRow row;
        row.stock = shown.at(index);
        row.toTop = index * rowHeight;
        row.fromTop = standing.value(row.stock.code, row.toTop);
        moving = moving || row.fromTop != row.toTop;
        rows << row;
    }
    rows_ = std::move(rows);
    strips_.removeIf([this](const auto &strip) {
        return std::none_of(rows_.cbegin(), rows_.cend(), [&strip](const StockRow &row) {
            return row.stock.code == strip.key();
        });
    });

    if (!glide || !moving) {
        if (rowGlide_ != nullptr)
            rowGlide_->stop();
        for (StockRow &row : rows_)
            row.fromTop = row.toTop;
        rowProgress_ = 1;
        return;
    }
    if (rowGlide_ == nullptr) {
        rowGlide_ = new QVariantAnimation(this);
        rowGlide_->setStartValue(0.0);
        rowGlide_->setEndValue(1.0);
        rowGlide_->setDuration(Metrics::glideMs);
        rowGlide_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(rowGlide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            rowProgress_ = value.toDouble();
            update();
        });
    }
    rowGlide_->stop();
    rowProgress_ = 0;
    rowGlide_->start();
}

qreal ThemeCard::rowTop(const StockRow &row) const {
    return row.topAt(rowProgress_);
}

QRectF ThemeCard::headerRect() const {
    return QRectF(0, 0, width(), sizes().header);
}

ThemeCard::HeaderLayout ThemeCard::headerLayout(const CardSizes &card, const QFont &pill) const {
    HeaderLayout layout;
    layout.header = QRectF(0, 0, width(), card.header);
    const qreal middle = layout.header.center().y();
    const QFontMetricsF metrics(pill);
    const qreal pillWidth =
        CardTextCache::instance().line(pill, market::signedPercent(averageRate())).advance() +
        2 * Metrics::badgePaddingX;
    const qreal pillHeight = metrics.height() + 4;
    layout.pill = QRectF(layout.header.right() - Metrics::paddingX - pillWidth,
                         middle - pillHeight / 2, pillWidth, pillHeight);
    if (theme_.themeId)
        layout.more =
            QRectF(layout.pill.left() - Metrics::beforeBadge - Metrics::moreButton,
                   middle - Metrics::moreButton / 2, Metrics::moreButton, Metrics::moreButton);
    const qreal right =
        layout.more.isEmpty() ? layout.pill.left() - Metrics::beforeBadge : layout.more.left();
    layout.name = QRectF(Metrics::paddingX, layout.header.top(),
                         qMax<qreal>(0, right - Metrics::paddingX - 4), layout.header.height());
    return layout;
}

ThemeCard::HeaderLayout ThemeCard::headerLayoutNow() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    return headerLayout(sizesAt(context.textScale), context.font(Metrics::badgeSize, 700));
}

QRectF ThemeCard::averageBadgeRect() const {
    return headerLayoutNow().pill;
}

QRectF ThemeCard::moreButtonRect() const {
    return headerLayoutNow().more;
}

QRectF ThemeCard::nameRect() const {
    return headerLayoutNow().name;
}

QRectF ThemeCard::newsLineRect() const {
    const CardSizes card = sizes();
    return QRectF(0, card.header, width(), card.newsLine);
}

QRectF ThemeCard::rowRect(int index) const {
    if (index < 0 || index >= rows_.size())
        return {};
    const CardSizes card = sizes();
    return QRectF(0, card.header + card.newsLine + rowTop(rows_.at(index)), width(), card.stockRow);
}

QRectF ThemeCard::rowRect(const QString &code) const {
    for (qsizetype index = 0; index < rows_.size(); ++index)
        if (rows_.at(index).stock.code == code)
            return rowRect(int(index));
    return {};
}

QRectF ThemeCard::labelRect(int index, const theme::PaintContext &context) const {
    const QRectF row = rowRect(index);
    if (row.isEmpty() || !rows_.at(index).stock.themeLabel())
        return {};
    const models::DesktopStock &stock = rows_.at(index).stock;
    const qreal scale = context.textScale;
    const QFontMetricsF price(context.font(Metrics::priceSize));
    const QFontMetricsF value(
        context.font(Metrics::priceSize, tradedValueIsBold(stock.amount) ? 700 : 400));
    const qreal top = row.top() + Metrics::rowPaddingTop + Metrics::rowFirstLine * scale;
    const qreal left =
        Metrics::paddingX + price.horizontalAdvance(market::groupedWhole(stock.close)) + 6;
    const qreal right = row.right() - Metrics::paddingX -
                        value.horizontalAdvance(tradedValueText(stock.amount)) - 6;
    return QRectF(left, top, qMax<qreal>(0, right - left), Metrics::rowSecondLine * scale);
}

ThemeCard::Hit ThemeCard::hitAt(const QPointF &point) const {
    if (moreButtonRect().contains(point))
        return {Target::More, -1};
    if (newsLineRect().contains(point))
        return newsOpensPanel() ? Hit{Target::News, -1} : Hit{};
    for (int index = 0; index < rows_.size(); ++index)
        if (rowRect(index).contains(point))
            return {Target::Row, index};
    return {};
}

void ThemeCard::activate(const Hit &hit) {
    switch (hit.target) {
    case Target::More: {
        QSet<QString> codes;
        for (const StockRow &row : std::as_const(rows_))
            codes.insert(row.stock.code);
        showThemeStocksPanel(this, codes, *theme_.themeId, theme_.themeName, token_);
        break;
    }
    case Target::News: {
        // Every stock of the theme, not only the shown ones: a headline may name any of them.
        QList<NewsStockRef> stocks;
        for (const models::DesktopStock &stock : std::as_const(theme_.stocks))
            stocks << NewsStockRef{stock.changeRate, stock.name};
        showNewsPanel(this, stocks, *theme_.themeId, theme_.themeName);
        break;
    }
    case Target::Row: {
        const models::DesktopStock &stock = rows_.at(hit.row).stock;
        showChartPanel(this, stock.code, stock.name, stock.changeRate, stock.close);
        break;
    }
    case Target::None:
        break;
    }
}

bool ThemeCard::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPointF at = help->pos();
        QString text;
        if (moreButtonRect().contains(at)) {
            text = kMoreTooltip;
        } else if (nameRect().contains(at)) {
            text = theme::plainToolTip(theme_.themeName);
        } else {
            const theme::PaintContext context = theme::PaintContext::of(this);
            for (int index = 0; index < rows_.size(); ++index)
                if (labelRect(index, context).contains(at))
                    text = themeListTooltip(rows_.at(index).stock);
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void ThemeCard::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit{};
    event->accept();
}

void ThemeCard::mouseReleaseEvent(QMouseEvent *event) {
    const Hit pressed = pressed_;
    pressed_ = {};
    if (event->button() != Qt::LeftButton || pressed.target == Target::None)
        return;
    if (hitAt(event->position()) == pressed)
        activate(pressed);
}

void ThemeCard::mouseMoveEvent(QMouseEvent *event) {
    const Hit hit = hitAt(event->position());
    setCursor(hit.target == Target::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const bool overMore = hit.target == Target::More;
    if (overMore != hoverMore_) {
        hoverMore_ = overMore;
        update(moreButtonRect().toAlignedRect());
    }
}

void ThemeCard::leaveEvent(QEvent *event) {
    if (hoverMore_) {
        hoverMore_ = false;
        update();
    }
    QWidget::leaveEvent(event);
}

const ThemeCard::Fonts &ThemeCard::fontsFor(const theme::PaintContext &context) {
    // Every type comes from one family list and one text scale: the body type stands for all.
    const QFont body = context.font(Metrics::bodySize, 700);
    if (fonts_.textScale == context.textScale && fonts_.body == body)
        return fonts_;
    fonts_ = Fonts{.textScale = context.textScale,
                   .name = context.font(Metrics::nameSize, 700),
                   .pill = context.font(Metrics::badgeSize, 700),
                   .news = context.font(Metrics::newsSize),
                   .body = body,
                   .price = context.font(Metrics::priceSize),
                   .priceBold = context.font(Metrics::priceSize, 700),
                   .label = context.font(Metrics::labelSize),
                   .badge = context.font(Badge::kFontSize, 700)};
    return fonts_;
}

bool ThemeCard::picturePaintable(const QPainter &painter,
                                 const theme::PaintContext &context) const {
    // A copy matches painting in place only where it lands on whole device pixels, and only the
    // corners are left for it to keep clear when the card's fill is opaque.
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const auto whole = [](qreal value) { return value == std::floor(value); };
    return device.type() <= QTransform::TxScale && device.m22() == ratio && ratio >= 1 &&
           whole(ratio) && whole(device.dx()) && whole(device.dy()) &&
           context.surface.alpha() == 255;
}

void ThemeCard::paintEvent(QPaintEvent *event) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    if (!picturePaintable(painter, context)) {
        paintCard(painter, context, event->rect());
        return;
    }
    const qreal ratio = painter.deviceTransform().m11();
    const PictureKey key{.size = size(),
                         .devicePixelRatio = ratio,
                         .textScale = context.textScale,
                         .palette = context.palette,
                         .warning = context.warning,
                         .primary = context.primary,
                         .surface = context.surface,
                         .font = fontsFor(context).body,
                         .hoverMore = hoverMore_};
    const auto kept = std::find_if(pictures_.begin(), pictures_.end(),
                                   [&key](const Picture &picture) { return picture.key == key; });
    if (kept != pictures_.end() && rowProgress_ == 1) {
        painter.drawImage(QPointF(0, 0), kept->image);
        return;
    }
    // Rows that glide change every frame, and a feed message repaints each card once: a
    // picture pays only from the second paint of the same card (a glide of the grid, a scroll).
    if (rowProgress_ != 1 || paintedOnce_ != key) {
        paintedOnce_ = key;
        drawBase(painter, baseFor(key, context), context);
        paintLive(painter, context, event->rect(), &key);
        return;
    }

    // Pictures of another look will not be asked for again; their memory is painted over.
    QImage image;
    for (qsizetype index = pictures_.size() - 1; index >= 0; --index) {
        if (!pictures_.at(index).key.sameLook(key) ||
            (image.isNull() && pictures_.size() >= kMaxPictures))
            image = pictures_.takeAt(index).image;
    }
    const QSize pixels = size() * ratio;
    if (image.size() != pixels)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    Picture picture{key, std::move(image)};
    picture.image.setDevicePixelRatio(ratio);
    // The widget's resolution: fonts then share what they resolved for it instead of being
    // resolved again at each change of type.
    picture.image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    picture.image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    const QImage &base = baseFor(key, context);
    // The same bytes as painting the base again: the live parts go on top as they would.
    std::memcpy(picture.image.bits(), base.constBits(), size_t(base.sizeInBytes()));
    {
        QPainter into(&picture.image);
        paintLive(into, context, rect(), &key);
    }
    painter.drawImage(QPointF(0, 0), picture.image);
    pictures_.prepend(std::move(picture));
}

void ThemeCard::trimPictures(bool inView) {
    if (!inView) {
        pictures_.clear();
        base_ = {};
        strips_.clear();
        return;
    }
    pictures_.removeIf([this](const Picture &picture) { return picture.key.size != size(); });
}

ThemeCard::BaseContent ThemeCard::baseContent(const theme::PaintContext &context) const {
    return BaseContent{.name = theme_.themeName,
                       .withId = theme_.themeId.has_value(),
                       .news = newsText(),
                       .withHeadline = headline_.has_value(),
                       .average = headerLayout(sizesAt(context.textScale), fonts_.pill).pill};
}

const QImage &ThemeCard::baseFor(const PictureKey &key, const theme::PaintContext &context) {
    BaseContent content = baseContent(context);
    if (base_.key == key && base_.content == content && !base_.image.isNull())
        return base_.image;
    const QSize pixels = key.size * key.devicePixelRatio;
    if (base_.image.size() != pixels)
        base_.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    base_.key = key;
    base_.content = std::move(content);
    base_.image.setDevicePixelRatio(key.devicePixelRatio);
    // The widget's resolution: fonts then share what they resolved for it instead of being
    // resolved again at each change of type.
    base_.image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    base_.image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    QPainter into(&base_.image);
    // The opaque shape covers all but its rounded corners.
    into.setCompositionMode(QPainter::CompositionMode_Source);
    const QSizeF corner(Metrics::radius, Metrics::radius);
    for (const QPointF &at : {QPointF(0, 0), QPointF(width() - Metrics::radius, 0),
                              QPointF(0, height() - Metrics::radius),
                              QPointF(width() - Metrics::radius, height() - Metrics::radius)})
        into.fillRect(QRectF(at, corner), Qt::transparent);
    into.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintBase(into, context);
    return base_.image;
}

void ThemeCard::drawBase(QPainter &painter, const QImage &base,
                         const theme::PaintContext &context) const {
    // Under the rows the base is the card's opaque fill between the outline's sides: a plain
    // fill there, and only the header, the news line and the outline copied and blended.
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const CardSizes card = sizesAt(context.textScale);
    const int wide = base.width();
    const int high = base.height();
    const int top = qCeil((card.header + card.newsLine) * ratio);
    const int bottom = qFloor((height() - Metrics::radius) * ratio) - 1;
    const int side = qCeil(ratio);
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(qRound(device.dx()), qRound(device.dy())) *
                              device.inverted() * painter.worldTransform());
    const auto copy = [&](const QRect &part) { painter.drawImage(part, base, part); };
    if (bottom <= top) {
        copy(base.rect());
    } else {
        copy(QRect(0, 0, wide, top));
        copy(QRect(0, bottom, wide, high - bottom));
        copy(QRect(0, top, side, bottom - top));
        copy(QRect(wide - side, top, side, bottom - top));
        painter.fillRect(QRect(side, top, wide - 2 * side, bottom - top), context.surface);
    }
    painter.restore();
}

void ThemeCard::paintCard(QPainter &painter, const theme::PaintContext &context,
                          const QRect &exposed) {
    paintBase(painter, context);
    paintLive(painter, context, exposed, nullptr);
}

void ThemeCard::paintBase(QPainter &painter, const theme::PaintContext &context) {
    fontsFor(context); // the types below paint with, in fonts_
    CardTextCache::instance().trim();
    const CardSizes card = sizesAt(context.textScale);
    painter.setRenderHint(QPainter::Antialiasing);

    // The rounded shape is filled, not set as a clip: under a path clip every later clip (each
    // text box its line overflows) becomes a scanline intersection as tall as the device.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
    painter.fillPath(shape, context.surface);

    paintHeader(painter, context, card);
    paintNews(painter, context, card);

    // The outline, so that the header's corners read as the card's. The rows keep inside it
    // but for their separators, which end on it in its own colour: it may go under them, and
    // the live parts then never touch the corners a copy of the base brings.
    painter.setPen(QPen(context.palette.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius,
                            Metrics::radius);
}

void ThemeCard::paintLive(QPainter &painter, const theme::PaintContext &context,
                          const QRect &exposed, const PictureKey *look) {
    fontsFor(context);
    CardTextCache::instance().trim();
    const CardSizes card = sizesAt(context.textScale);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAverage(painter, card);

    const QRectF area(0, card.header + card.newsLine, width(), card.stocksPerCard * card.stockRow);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (const StockRow &row : std::as_const(rows_)) {
        // A card half out of view lays out only the rows it shows (a pixel more for the
        // separator and antialiased edges).
        const qreal top = area.top() + rowTop(row);
        if (exposed.intersects(QRectF(0, top - 1, width(), card.stockRow + 2).toAlignedRect()))
            paintRow(painter, context, row, top, rowProgress_ == 1 ? look : nullptr);
    }
    painter.restore();
}

void ThemeCard::paintHeader(QPainter &painter, const theme::PaintContext &context,
                            const CardSizes &card) {
    const HeaderLayout layout = headerLayout(card, fonts_.pill);
    // The card's top corners, as addRoundedRect draws them; the bottom edge is straight.
    const QRectF header = layout.header;
    const qreal diameter = 2 * Metrics::radius;
    QPainterPath strip;
    strip.moveTo(header.left(), header.bottom());
    strip.arcTo(QRectF(header.left(), header.top(), diameter, diameter), 180, -90);
    strip.arcTo(QRectF(header.right() - diameter, header.top(), diameter, diameter), 90, -90);
    strip.lineTo(header.right(), header.bottom());
    strip.closeSubpath();
    painter.fillPath(strip, theme_.themeId ? context.palette.ink : context.palette.inkAlt);

    CardTextCache &texts = CardTextCache::instance();
    const QRectF name = layout.name;
    painter.setPen(context.palette.onInk);
    texts
        .line(fonts_.name,
              texts.elided(fonts_.name, theme::oneParagraph(theme_.themeName), name.width()))
        .draw(painter, name, Qt::AlignLeft | Qt::AlignVCenter);

    const QRectF more = layout.more;
    if (!more.isEmpty()) {
        painter.setPen(Qt::NoPen);
        if (hoverMore_) {
            QColor hover = context.palette.onInk;
            hover.setAlphaF(static_cast<float>(kHoverOpacity));
            painter.setBrush(hover);
            painter.drawEllipse(more);
        }
        // Three dots across, as the "more" icon draws them.
        painter.setBrush(context.palette.onInk);
        const qreal gap = Metrics::moreDot * 1.6;
        for (int dot = -1; dot <= 1; ++dot)
            painter.drawEllipse(QPointF(more.center().x() + dot * gap, more.center().y()),
                                Metrics::moreDot / 2, Metrics::moreDot / 2);
    }
}

void ThemeCard::paintAverage(QPainter &painter, const CardSizes &card) {
    const HeaderLayout layout = headerLayout(card, fonts_.pill);
    const double average = averageRate();
    const QRectF pill = layout.pill;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(theme::changePillColor(average)));
    const qreal radius = qMin(kPillRadius, pill.height() / 2);
    painter.drawRoundedRect(pill, radius, radius);
    painter.setPen(Qt::white);
    CardTextCache::instance()
        .line(fonts_.pill, market::signedPercent(average))
        .draw(painter, pill, Qt::AlignCenter);
}

void ThemeCard::paintNews(QPainter &painter, const theme::PaintContext &context,
                          const CardSizes &card) {
    const QRectF line(0, card.header, width(), card.newsLine);
    painter.fillRect(line, context.palette.softBackground);
    painter.setPen(headline_ ? context.palette.textPrimary : context.palette.textSecondary);
    const QRectF box = line.adjusted(Metrics::paddingX, 0, -Metrics::paddingX, 0);
    const QString text = newsText();
    if (newsLines_.text != text || newsLines_.width != box.width() ||
        newsLines_.font != fonts_.news)
        newsLines_ = NewsLines{.text = text,
                               .width = box.width(),
                               .font = fonts_.news,
                               .lines = wrappedLines(text, fonts_.news, box.width(), 2)};
    drawLines(painter, box, newsLines_.lines, fonts_.news,
              Metrics::newsSize * Metrics::newsLineHeight * context.textScale);
}

void ThemeCard::paintRow(QPainter &painter, const theme::PaintContext &context, const StockRow &row,
                         qreal top, const PictureKey *look) {
    const models::DesktopStock &stock = row.stock;
    const qreal scale = context.textScale;
    const qreal left = Metrics::paddingX;
    const qreal right = width() - Metrics::paddingX;
    CardTextCache &texts = CardTextCache::instance();

    painter.fillRect(QRectF(0, top, width(), 1), context.palette.border);

    // 1. Name and badges at the left, the change rate at the right.
    const QRectF first(left, top + Metrics::rowPaddingTop, right - left,
                       Metrics::rowFirstLine * scale);
    const ShapedLine &rate = texts.line(fonts_.body, market::signedPercent(stock.changeRate));
    QRectF rateBox(right - rate.advance(), first.top(), rate.advance(), first.height());
    const bool boxed = changeRateIsBoxed(stock.changeRate);
    if (boxed)
        rateBox.adjust(-2 * Metrics::rateBoxPaddingX, 1, 0, -1);

    RowStatics statics;
    statics.first = first;
    statics.isNew = stock.isNew;
    statics.surge = stock.surge;
    qreal badgesWidth = 0;
    const QVarLengthArray<Badge, 2> badges = badgesOf(statics, context);
    for (const Badge &badge : badges)
        badgesWidth += Metrics::badgeGap + badge.width(fonts_.badge);
    statics.nameRoom = qMax<qreal>(0, rateBox.left() - 8 - badgesWidth - left);
    statics.name = texts.elided(fonts_.body, theme::oneParagraph(stock.name), statics.nameRoom);

    // 2. The close, the theme label, and the traded value at the right.
    const QRectF second(left, first.bottom(), right - left, Metrics::rowSecondLine * scale);
    const ShapedLine &close = texts.line(fonts_.price, market::groupedWhole(stock.close));
    const bool bold = tradedValueIsBold(stock.amount);
    const ShapedLine &value =
        texts.line(bold ? fonts_.priceBold : fonts_.price, tradedValueText(stock.amount));
    if (const std::optional<QString> label = stock.themeLabel()) {
        const qreal from = left + close.advance() + 6;
        const qreal to = right - value.advance() - 6;
        if (to > from) {
            statics.labelBox = QRectF(from, second.top(), to - from, second.height());
            statics.label = texts.elided(
                fonts_.label, QStringLiteral("· ") + theme::oneParagraph(*label), to - from);
        }
    }
    const QRectF dayBar(left, second.bottom() + Metrics::beforeDayBar, right - left, kDayBarHeight);

    // What stays from one message to the next is copied when a row is at rest; the rate, the
    // prices and the bar are painted over it, on pixels the copy leaves as the card's fill.
    if (look != nullptr)
        paintRowStatics(painter, context, *look, row.stock.code, statics,
                        QRectF(1, top + 1, width() - 2, dayBar.top() - top - 1));

    if (boxed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(context.palette.rise);
        painter.drawRoundedRect(rateBox, kRateBoxRadius, kRateBoxRadius);
        painter.setPen(Qt::white);
        rate.draw(painter, rateBox, Qt::AlignCenter);
    } else {
        painter.setPen(stock.changeRate > 0   ? context.palette.rise
                       : stock.changeRate < 0 ? context.palette.fall
                                              : context.palette.textSecondary);
        rate.draw(painter, rateBox, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (look == nullptr)
        drawNameAndBadges(painter, context, statics);

    painter.setPen(context.palette.textSecondary);
    close.draw(painter, second, Qt::AlignLeft | Qt::AlignVCenter);
    painter.setPen(bold ? context.palette.textPrimary : context.palette.textSecondary);
    value.draw(painter, second, Qt::AlignRight | Qt::AlignVCenter);
    if (look == nullptr)
        drawLabel(painter, context, statics);

    // 3. The day bar.
    paintDayBar(painter, dayBar, dayPricesOf(stock), context.palette);
}

QVarLengthArray<Badge, 2> ThemeCard::badgesOf(const RowStatics &statics,
                                              const theme::PaintContext &context) {
    static const QString kNewLabel = QStringLiteral("NEW");
    static const QString kSurgeLabel = QStringLiteral("급증");
    QVarLengthArray<Badge, 2> badges;
    if (statics.isNew)
        badges.append(Badge{kNewLabel, context.primary});
    if (statics.surge)
        badges.append(Badge{kSurgeLabel, context.warning});
    return badges;
}

void ThemeCard::drawNameAndBadges(QPainter &painter, const theme::PaintContext &context,
                                  const RowStatics &statics) const {
    const ShapedLine &name = CardTextCache::instance().line(fonts_.body, statics.name);
    painter.setPen(context.palette.textPrimary);
    name.draw(
        painter,
        QRectF(statics.first.left(), statics.first.top(), statics.nameRoom, statics.first.height()),
        Qt::AlignLeft | Qt::AlignVCenter);
    qreal x = statics.first.left() + name.advance();
    const QVarLengthArray<Badge, 2> badges = badgesOf(statics, context);
    for (const Badge &badge : badges) {
        x += Metrics::badgeGap;
        badge.paint(painter, fonts_.badge, x, statics.first.center().y());
        x += badge.width(fonts_.badge);
    }
}

void ThemeCard::drawLabel(QPainter &painter, const theme::PaintContext &context,
                          const RowStatics &statics) const {
    if (statics.labelBox.isEmpty())
        return;
    painter.setPen(context.palette.textSecondary);
    CardTextCache::instance()
        .line(fonts_.label, statics.label)
        .draw(painter, statics.labelBox, Qt::AlignLeft | Qt::AlignVCenter);
}

void ThemeCard::paintRowStatics(QPainter &painter, const theme::PaintContext &context,
                                const PictureKey &look, const QString &code,
                                const RowStatics &statics, const QRectF &band) {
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
    if (strip.image.isNull() || strip.pixels != pixels || !(strip.statics == statics) ||
        !(strip.look == look)) {
        strip.pixels = pixels;
        strip.statics = statics;
        strip.look = look;
        if (strip.image.size() != pixels.size())
            strip.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        strip.image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        strip.image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
        strip.image.fill(context.surface);
        QPainter into(&strip.image);
        into.setRenderHint(QPainter::Antialiasing);
        into.setTransform(QTransform(ratio, 0, 0, ratio, -pixels.left(), -pixels.top()));
        drawNameAndBadges(into, context, statics);
        drawLabel(into, context, statics);
    }
    // Drawn one image pixel to one device pixel.
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                              device.inverted() * painter.worldTransform());
    painter.drawImage(pixels.topLeft(), strip.image);
    painter.restore();
}

} // namespace velka::desktop::board
