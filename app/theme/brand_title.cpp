/*
 * Lays out and paints the word mark from its Options, with an optional badge at the left and
 * optional text after it. The size hint, the rectangles and the painting work from the same
 * metrics and fonts, measured anew on each call, so what is drawn matches what is reported. Fonts
 * depend on the theme and text scale the widget sees, hence nothing but the options is stored. The
 * text is painted in two pieces, split at a point derived from the width of the whole.
 */
#include "brand_title.h"

#include "desktop_text_scale.h"
#include "theme_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace velka::theme {

BrandTitle::Options BrandTitle::Options::expandedSidebar() {
    return {.suffix = {}, .style = {.role = TextRole::TitleLarge}};
}

BrandTitle::Options BrandTitle::Options::collapsedSidebar() {
    return {.suffix = {}, .style = {.role = TextRole::TitleLarge}, .showText = false};
}

BrandTitle::Options BrandTitle::Options::signIn() {
    return {.suffix = QStringLiteral(" PC"),
            .style = {.role = TextRole::HeadlineSmall},
            .showBadge = false};
}

BrandTitle::BrandTitle(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
    // Reads options_, since the parameter has been moved from by now. A mark without text still
    // gets an accessible name, then without the suffix.
    setAccessibleName(options_.showText ? text() : QStringLiteral("Velka"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BrandTitle::text() const {
    return QStringLiteral("Velka") + options_.suffix;
}

QFont BrandTitle::textFont() const {
    const AppTheme &theme = ThemeScope::themeOf(this);
    TextStyle style = options_.style.resolve(theme);
    // The mark keeps its own weight whatever the text role says; just this local copy of the style
    // is changed.
    style.weight = Metrics::weight;
    return theme.font(style, DesktopTextScale::factorOf(this));
}

QFont BrandTitle::badgeFont() const {
    const AppTheme &theme = ThemeScope::themeOf(this);
    const TextStyle style{Metrics::badgeTextSize, Metrics::weight, 0, QColor(kBadgeTextColor)};
    return theme.font(style, DesktopTextScale::factorOf(this));
}

QRect BrandTitle::badgeRect() const {
    if (!options_.showBadge)
        return {};
    // Centred vertically: in a widget 40 high the badge starts at y = (40 - 34) / 2 = 3.
    return QRect(0, (height() - Metrics::badgeSize) / 2, Metrics::badgeSize, Metrics::badgeSize);
}

QRect BrandTitle::textRect() const {
    if (!options_.showText)
        return {};
    const QFontMetricsF metrics(textFont());
    // Text starts at 34 + 10 = 44 beside a badge and at 0 without one.
    const int left = options_.showBadge ? Metrics::badgeSize + Metrics::gap : 0;
    const int textHeight = qCeil(metrics.height());
    return QRect(left, (height() - textHeight) / 2, qCeil(metrics.horizontalAdvance(text())),
                 textHeight);
}

QRect BrandTitle::leadRect() const {
    QRect area = textRect();
    if (area.isEmpty())
        return area;
    const QFontMetricsF metrics(textFont());
    const QString rest = QStringLiteral("ka") + options_.suffix;
    // The same split as in paintEvent, rounded up to whole pixels: a full width of 62.4 less a
    // tail of 24.9 leaves 37.5, so the lead takes 38.
    area.setWidth(qCeil(metrics.horizontalAdvance(text()) - metrics.horizontalAdvance(rest)));
    return area;
}

// Widths add up while the height is the larger of the two, so beside a badge small text leaves it
// at 34 and large text raises it. With both parts hidden the size is 0 by 0.
QSize BrandTitle::sizeHint() const {
    int width = 0, height = 0;
    if (options_.showBadge) {
        width += Metrics::badgeSize;
        height = Metrics::badgeSize;
    }
    if (options_.showText) {
        const QFontMetricsF metrics(textFont());
        width += (options_.showBadge ? Metrics::gap : 0) + qCeil(metrics.horizontalAdvance(text()));
        height = qMax(height, qCeil(metrics.height()));
    }
    return QSize(width, height);
}

void BrandTitle::changeEvent(QEvent *event) {
    // The text scale reaches this widget as an inherited font change.
    if (event->type() == QEvent::FontChange) {
        // A new font changes the size hint, so the layout has to be told too; a repaint alone
        // would draw larger text into the old geometry.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void BrandTitle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor brand(kBrandColor);

    if (options_.showBadge) {
        const QRect badge = badgeRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(brand);
        painter.drawRoundedRect(badge, Metrics::badgeRadius, Metrics::badgeRadius);
        painter.setFont(badgeFont());
        painter.setPen(QColor(kBadgeTextColor));
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("VK"));
    }
    if (options_.showText) {
        const QRect area = textRect();
        const QFont font = textFont();
        const QFontMetricsF metrics(font);
        // Drawing at a point places the baseline there, not the top of the text, so the ascent is
        // added.
        const qreal baseline = area.top() + metrics.ascent();
        const QString lead = QStringLiteral("Vel");
        const QString rest = QStringLiteral("ka") + options_.suffix;
        painter.setFont(font);
        painter.setPen(brand);
        painter.drawText(QPointF(area.left(), baseline), lead);
        painter.setPen(options_.style.resolve(ThemeScope::themeOf(this)).color);
        // Measured as one run so the kerning between "l" and "k" is the font's own.
        const qreal restStart = metrics.horizontalAdvance(text()) - metrics.horizontalAdvance(rest);
        painter.drawText(QPointF(area.left() + restStart, baseline), rest);
    }
}

} // namespace velka::theme
