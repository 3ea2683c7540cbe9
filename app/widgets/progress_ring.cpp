/*
 * Draws a 270-degree arc and turns it with a repeating timer that moves the start angle and asks
 * for a repaint. The timer runs only between the show and hide events.
 */
#include "progress_ring.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPen>

namespace velka::desktop {

namespace {

constexpr int kSweep = 270 * 16;
constexpr int kStep = 6 * 16;

} // namespace

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent) {
    setFixedSize(kDiameter, kDiameter);
    setAccessibleName(QStringLiteral("불러오는 중"));
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] {
        // The angle falls, which turns the arc clockwise. % keeps the sign: -5664 - 96 is -5760,
        // which wraps to 0.
        angle_ = (angle_ - kStep) % (360 * 16);
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::ThemeScope::themeOf(this).colorScheme.primary, kStroke,
                        Qt::SolidLine, Qt::RoundCap));
    // The pen is centred on the arc, so half the stroke lies outside it.
    const qreal inset = kStroke / 2 + 1;
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), angle_, kSweep);
}

void ProgressRing::showEvent(QShowEvent *event) {
    frames_.start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent *event) {
    frames_.stop();
    QWidget::hideEvent(event);
}

} // namespace velka::desktop
