/*
 * Paints a track and, over it, either a bar of the set fraction or a moving segment. The optional
 * value selects the mode, and a timer advances the segment's phase only while there is no value
 * and the widget is visible. followAnimation decides this again after each change of value and on
 * show.
 */
#include "linear_progress_bar.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velka::desktop {

LinearProgressBar::LinearProgressBar(QWidget *parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("진행률"));
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] {
        // The phase wraps with its remainder: 1392 + 16 = 1408 becomes 8.
        phaseMs_ = (phaseMs_ + kFrameMs) % kSweepMs;
        update();
    });
}

void LinearProgressBar::setValue(std::optional<double> fraction) {
    // The finite check comes first because clamp would let NaN through. NaN and infinity become 0,
    // and 1.7 becomes 1.
    if (fraction)
        fraction = std::clamp(std::isfinite(*fraction) ? *fraction : 0.0, 0.0, 1.0);
    if (fraction == value_)
        return;
    value_ = fraction;
    followAnimation();
    update();
}

void LinearProgressBar::paintEvent(QPaintEvent *) {
    const theme::ColorScheme &c = theme::ThemeScope::themeOf(this).colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(c.secondaryContainer);
    painter.drawRoundedRect(track, radius, radius);

    QRectF bar = track;
    if (value_) {
        bar.setWidth(track.width() * *value_);
    } else {
        // The segment enters at the left edge and leaves at the right, clipped to the track.
        const qreal segment = track.width() * kSegmentShare;
        const qreal travel = track.width() + segment;
        // On a track 200 wide the segment is 70 and the travel 270: phase 0 puts its left edge at
        // -70, just outside, and phase 700 at 65.
        const qreal left = -segment + travel * phaseMs_ / kSweepMs;
        bar = QRectF(left, track.top(), segment, track.height()).intersected(track);
    }
    // Covers a fraction of 0 and a segment still wholly outside the track.
    if (bar.width() <= 0)
        return;
    painter.setBrush(c.primary);
    painter.drawRoundedRect(bar, radius, radius);
}

void LinearProgressBar::showEvent(QShowEvent *event) {
    followAnimation();
    QWidget::showEvent(event);
}

void LinearProgressBar::hideEvent(QHideEvent *event) {
    // The phase is kept, so the sweep goes on from the same place when shown again.
    frames_.stop();
    QWidget::hideEvent(event);
}

void LinearProgressBar::followAnimation() {
    if (!value_ && isVisible())
        frames_.start();
    else
        frames_.stop();
}

} // namespace velka::desktop
