#include "theme_card.h"

#include "chart_request.h"
#include "news_panel.h"
#include "news_rows.h"
#include "stock_day_bar.h"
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
#include <QVariantAnimation>

#include <cmath>

namespace velka::desktop::board {

namespace {

using Metrics = ThemeCard::Metrics;

constexpr qreal kRateBoxRadius = 4;
constexpr qreal kPillRadius = 999;
constexpr qreal kHoverOpacity = 0.16;

QString themeListTooltip(const models::DesktopStock &stock) {
    if (!stock.registeredThemes || stock.registeredThemes->isEmpty())
        return ThemeCard::kNoThemesTooltip;
    return stock.registeredThemes->join(u'\n');
}

// Text laid out in at most maxLines lines of width, the last one cut with an ellipsis.
void drawWrapped(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                 qreal lineHeight, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    QList<QString> lines;
    layout.beginLayout();
    for (int index = 0; index < maxLines; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        if (index == maxLines - 1) {
            // The last line takes the rest of the text, cut where it no longer fits.
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                        box.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();

    const qreal total = lines.size() * lineHeight;
    qreal top = box.top() + (box.height() - total) / 2;
    painter.setFont(font);
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left(), top, box.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += lineHeight;
    }
}

} // namespace

qreal Badge::width(const theme::PaintContext &context) const {
    return QFontMetricsF(context.font(kFontSize, 700)).horizontalAdvance(label) + 2 * kPaddingX;
}

void Badge::paint(QPainter &painter, const theme::PaintContext &context, qreal x,
                  qreal centerY) const {
    const QFont font = context.font(kFontSize, 700);
    const QFontMetricsF metrics(font);
    const QRectF box(x, centerY - metrics.height() / 2, width(context), metrics.height());
    QColor fill = color;
    fill.setAlphaF(static_cast<float>(kBoxOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, label);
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
    theme_ = theme;
    headline_ = headline;
    fallback_ = fallback;
    headlineText_ = headline ? decodeEntities(headline->title).trimmed() : QString();
    placeRows(glides_ && isVisible());
    update();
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
    return CardSizes(theme::PaintContext::of(this).textScale, stocksPerCard_);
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

QRectF ThemeCard::averageBadgeRect() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const QFontMetricsF metrics(context.font(Metrics::badgeSize, 700));
    const qreal pillWidth =
        metrics.horizontalAdvance(signedPercent(averageRate())) + 2 * Metrics::badgePaddingX;
    const qreal pillHeight = metrics.height() + 4;
    const QRectF header = headerRect();
    return QRectF(header.right() - Metrics::paddingX - pillWidth,
                  header.center().y() - pillHeight / 2, pillWidth, pillHeight);
}

QRectF ThemeCard::moreButtonRect() const {
    if (!theme_.themeId)
        return {};
    const QRectF badge = averageBadgeRect();
    return QRectF(badge.left() - Metrics::beforeBadge - Metrics::moreButton,
                  headerRect().center().y() - Metrics::moreButton / 2, Metrics::moreButton,
                  Metrics::moreButton);
}

QRectF ThemeCard::nameRect() const {
    const QRectF header = headerRect();
    const QRectF more = moreButtonRect();
    const qreal right =
        more.isEmpty() ? averageBadgeRect().left() - Metrics::beforeBadge : more.left();
    return QRectF(Metrics::paddingX, header.top(), qMax<qreal>(0, right - Metrics::paddingX - 4),
                  header.height());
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
    const qreal left = Metrics::paddingX + price.horizontalAdvance(number(stock.close)) + 6;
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
            text = theme_.themeName;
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

void ThemeCard::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
    painter.setClipPath(shape);
    painter.fillRect(rect(), context.surface);

    paintHeader(painter, context);
    paintNews(painter, context);

    const CardSizes card = sizes();
    const QRectF area(0, card.header + card.newsLine, width(), card.stocksPerCard * card.stockRow);
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (const StockRow &row : std::as_const(rows_))
        paintRow(painter, context, row, area.top() + rowTop(row));
    painter.restore();

    // The outline, over everything, so that the header's corners read as the card's.
    painter.setClipping(false);
    painter.setPen(QPen(context.palette.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius,
                            Metrics::radius);
}

void ThemeCard::paintHeader(QPainter &painter, const theme::PaintContext &context) {
    const QRectF header = headerRect();
    painter.fillRect(header, theme_.themeId ? context.palette.ink : context.palette.inkAlt);

    const QRectF name = nameRect();
    const QFont nameFont = context.font(Metrics::nameSize, 700);
    painter.setFont(nameFont);
    painter.setPen(context.palette.onInk);
    painter.drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont).elidedText(theme_.themeName, Qt::ElideRight, name.width()));

    const QRectF more = moreButtonRect();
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

    const double average = averageRate();
    const QRectF pill = averageBadgeRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(averageBadgeColor(average)));
    const qreal radius = qMin(kPillRadius, pill.height() / 2);
    painter.drawRoundedRect(pill, radius, radius);
    painter.setFont(context.font(Metrics::badgeSize, 700));
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, signedPercent(average));
}

void ThemeCard::paintNews(QPainter &painter, const theme::PaintContext &context) {
    const QRectF line = newsLineRect();
    painter.fillRect(line, context.palette.softBackground);
    painter.setPen(headline_ ? context.palette.textPrimary : context.palette.textSecondary);
    const QFont font = context.font(Metrics::newsSize);
    drawWrapped(painter, line.adjusted(Metrics::paddingX, 0, -Metrics::paddingX, 0), newsText(),
                font, Metrics::newsSize * Metrics::newsLineHeight * context.textScale, 2);
}

void ThemeCard::paintRow(QPainter &painter, const theme::PaintContext &context, const StockRow &row,
                         qreal top) {
    const models::DesktopStock &stock = row.stock;
    const qreal scale = context.textScale;
    const qreal left = Metrics::paddingX;
    const qreal right = width() - Metrics::paddingX;

    painter.fillRect(QRectF(0, top, width(), 1), context.palette.border);

    // 1. Name and badges at the left, the change rate at the right.
    const QRectF first(left, top + Metrics::rowPaddingTop, right - left,
                       Metrics::rowFirstLine * scale);
    const QFont rateFont = context.font(Metrics::bodySize, 700);
    const QFontMetricsF rateMetrics(rateFont);
    const QString rate = signedPercent(stock.changeRate);
    const qreal rateWidth = rateMetrics.horizontalAdvance(rate);
    QRectF rateBox(right - rateWidth, first.top(), rateWidth, first.height());
    painter.setFont(rateFont);
    if (changeRateIsBoxed(stock.changeRate)) {
        rateBox.adjust(-2 * Metrics::rateBoxPaddingX, 1, 0, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(context.palette.rise);
        painter.drawRoundedRect(rateBox, kRateBoxRadius, kRateBoxRadius);
        painter.setPen(Qt::white);
        painter.drawText(rateBox, Qt::AlignCenter, rate);
    } else {
        painter.setPen(stock.changeRate > 0   ? context.palette.rise
                       : stock.changeRate < 0 ? context.palette.fall
                                              : context.palette.textSecondary);
        painter.drawText(rateBox, Qt::AlignRight | Qt::AlignVCenter, rate);
    }

    QList<Badge> badges;
    if (stock.isNew)
        badges << Badge{QStringLiteral("NEW"), context.primary};
    if (stock.surge)
        badges << Badge{QStringLiteral("급증"), context.warning};
    qreal badgesWidth = 0;
    for (const Badge &badge : std::as_const(badges))
        badgesWidth += Metrics::badgeGap + badge.width(context);

    const QFont nameFont = context.font(Metrics::bodySize, 700);
    const QFontMetricsF nameMetrics(nameFont);
    const qreal nameRoom = qMax<qreal>(0, rateBox.left() - 8 - badgesWidth - left);
    const QString name = nameMetrics.elidedText(stock.name, Qt::ElideRight, nameRoom);
    painter.setFont(nameFont);
    painter.setPen(context.palette.textPrimary);
    painter.drawText(QRectF(left, first.top(), nameRoom, first.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    qreal x = left + nameMetrics.horizontalAdvance(name);
    for (const Badge &badge : std::as_const(badges)) {
        x += Metrics::badgeGap;
        badge.paint(painter, context, x, first.center().y());
        x += badge.width(context);
    }

    // 2. The close, the theme label, and the traded value at the right.
    const QRectF second(left, first.bottom(), right - left, Metrics::rowSecondLine * scale);
    const QFont priceFont = context.font(Metrics::priceSize);
    const QString close = number(stock.close);
    painter.setFont(priceFont);
    painter.setPen(context.palette.textSecondary);
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, close);

    const bool bold = tradedValueIsBold(stock.amount);
    const QFont valueFont = context.font(Metrics::priceSize, bold ? 700 : 400);
    const QString value = tradedValueText(stock.amount);
    painter.setFont(valueFont);
    painter.setPen(bold ? context.palette.textPrimary : context.palette.textSecondary);
    painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter, value);

    if (const std::optional<QString> label = stock.themeLabel()) {
        const qreal from = left + QFontMetricsF(priceFont).horizontalAdvance(close) + 6;
        const qreal to = right - QFontMetricsF(valueFont).horizontalAdvance(value) - 6;
        if (to > from) {
            const QFont labelFont = context.font(Metrics::labelSize);
            painter.setFont(labelFont);
            painter.setPen(context.palette.textSecondary);
            painter.drawText(QRectF(from, second.top(), to - from, second.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(labelFont).elidedText(QStringLiteral("· ") + *label,
                                                                 Qt::ElideRight, to - from));
        }
    }

    // 3. The day bar.
    paintDayBar(painter,
                QRectF(left, second.bottom() + Metrics::beforeDayBar, right - left, kDayBarHeight),
                dayPricesOf(stock), context.palette);
}

} // namespace velka::desktop::board
