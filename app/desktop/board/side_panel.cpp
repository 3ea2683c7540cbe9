/*
 * Draws the frame of a slide-in panel and holds its body below a painted header. The title and
 * subtitle are painted, while the close button is a child widget placed by hand; the layout holds
 * just the body. headerHeight() is the one measure the layout margin, the button and the painting
 * share, so they stay aligned when the font or the size changes. Closing goes through
 * closeRequested, which open() connects to the overlay route.
 */
#include "side_panel.h"

#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "widgets/close_button.h"
#include "widgets/overlay_host.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velka::desktop::board {

namespace {

constexpr qreal kSubtitleOpacity = 0.7;

// A panel reads as a dialog named by its title, its subtitle as the description.
QAccessibleInterface *panelAccessible(const QString &, QObject *object) {
    // Qt asks installed factories about objects of other classes too; null leaves those to the
    // next factory.
    if (auto *panel = qobject_cast<SidePanel *>(object))
        return new QAccessibleWidget(panel, QAccessible::Dialog);
    return nullptr;
}

} // namespace

SidePanel::SidePanel(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), title_(title), subtitle_(subtitle),
      close_(createCloseButton(this, Metrics::closeIcon, Metrics::closeButton)),
      layout_(new QVBoxLayout(this)) {
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A function static runs its initialiser once, so the factory is installed with the first
    // panel and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("sidePanel"));
    setAccessibleName(theme::oneParagraph(title));
    setAccessibleDescription(subtitle);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    close_->setObjectName(QStringLiteral("panelClose"));
    // Over the ink header; the style reads the colour as it paints, so it follows the theme.
    close_->setProperty(theme::AppStyle::kIconColorProperty,
                        theme::AppStyle::iconColor(theme::AppStyle::IconColor::OnInk));
    connect(close_, &QToolButton::clicked, this, &SidePanel::closeRequested);
    updateHeaderHeight();
}

// The taller of the two text lines and the close button, with padding above and below. While the
// text is under 36 high the button decides: 36 + 2 * 14 = 64.
int SidePanel::headerHeight() const {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const qreal text = QFontMetricsF(context.font(Metrics::titleSize, 700)).height() +
                       Metrics::titleGap +
                       QFontMetricsF(context.font(Metrics::subtitleSize)).height();
    return qCeil(qMax<qreal>(text, Metrics::closeButton) + 2 * Metrics::headerPaddingY);
}

void SidePanel::updateHeaderHeight() {
    const int header = headerHeight();
    // The top margin keeps the body clear of the painted header, which the layout knows nothing
    // about.
    layout_->setContentsMargins(0, header, 0, 0);
    // The button's right edge stays 10 pixels from the panel's. In a 440 wide panel a 36 wide
    // button lands at 440 - 10 - 36 = 394.
    close_->move(width() - Metrics::headerPaddingX / 2 - close_->width(),
                 (header - close_->height()) / 2);
}

void SidePanel::setBody(QWidget *body) {
    if (body_ != nullptr) {
        layout_->removeWidget(body_);
        // Deferred until control is back in the event loop, so a body may be replaced from one of
        // its own signals.
        body_->deleteLater();
    }
    body_ = body;
    // Stretch 1 gives the body all the height left under the header.
    layout_->addWidget(body, 1);
}

void SidePanel::resizeEvent(QResizeEvent *event) {
    updateHeaderHeight();
    QWidget::resizeEvent(event);
}

void SidePanel::changeEvent(QEvent *event) {
    // The text scale reaches the panel as a font change; the header grows with it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateHeaderHeight();
    QWidget::changeEvent(event);
}

void SidePanel::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    QPainter painter(this);
    const QColor background = context.brightness == theme::Brightness::Light
                                  ? QColor::fromRgba(kLightBackground)
                                  : context.pageBackground;
    painter.fillRect(rect(), background);

    const int header = headerHeight();
    painter.fillRect(QRect(0, 0, width(), header), context.palette.ink);

    const QFont titleFont = context.font(Metrics::titleSize, 700);
    const QFont subtitleFont = context.font(Metrics::subtitleSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // The text stops 10 pixels short of the button: with the button at 394 that leaves 394 - 20 -
    // 10 = 364. A very narrow panel gives 0 and not a negative width.
    const qreal textWidth =
        qMax<qreal>(0, close_->x() - Metrics::headerPaddingX - Metrics::headerPaddingX / 2);
    const qreal textHeight = titleMetrics.height() + Metrics::titleGap + subtitleMetrics.height();
    // Both lines are centred as one block; top then moves down from the title to the subtitle.
    qreal top = (header - textHeight) / 2;

    painter.setFont(titleFont);
    painter.setPen(context.palette.onInk);
    painter.drawText(
        QRectF(Metrics::headerPaddingX, top, textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(theme::oneParagraph(title_), Qt::ElideRight, textWidth));
    top += titleMetrics.height() + Metrics::titleGap;

    painter.setFont(subtitleFont);
    QColor subtitle(Qt::white);
    subtitle.setAlphaF(kSubtitleOpacity);
    painter.setPen(subtitle);
    painter.drawText(QRectF(Metrics::headerPaddingX, top, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, textWidth));
}

OverlayRoute *SidePanel::open(QWidget *context, SidePanel *panel) {
    OverlayHost *host = OverlayHost::of(context);
    if (host == nullptr) {
        // open() takes the panel over even when it fails: without a host the panel is deleted
        // here, so after a null result the caller must not touch it.
        delete panel;
        return nullptr;
    }
    OverlayRoute *route = host->open(panel, OverlayOptions::sidePanel(Metrics::width), context);
    // With the route as context object the connection ends when the route is destroyed, and the
    // lambda can't reach a dead route.
    connect(panel, &SidePanel::closeRequested, route, [route] { route->close(); });
    return route;
}

} // namespace velka::desktop::board
