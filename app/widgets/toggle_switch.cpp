/*
 * Paints a switch over the checked state that QAbstractButton keeps, with colours read from the
 * theme at each paint. The only state held here is keyboardFocus_, set when focus arrives and read
 * when painting. Enter is turned into click(); other keys go to the base class.
 */
#include "toggle_switch.h"

#include "theme/app_style.h"
#include "theme/theme_scope.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace velka::desktop {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    const theme::ColorScheme &c = theme::ThemeScope::themeOf(this).colorScheme;
    const bool on = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the track's edge, so half of it is inset to stay inside the
    // widget: 52 by 32 leaves a track of 50 by 30.
    const QRectF track = QRectF(rect()).adjusted(Metrics::outline / 2.0, Metrics::outline / 2.0,
                                                 -Metrics::outline / 2.0, -Metrics::outline / 2.0);
    const qreal radius = track.height() / 2;
    QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
    QColor handle = on ? c.onPrimary : c.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(0.38f);
        handle.setAlphaF(0.38f);
    }
    painter.setPen(on ? QPen(Qt::NoPen) : QPen(handle, Metrics::outline));
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, radius, radius);

    // While pressed, an off handle already grows to the on size.
    const qreal across = on || isDown() ? Metrics::handleOn : Metrics::handleOff;
    // The handle sits half the height from its end: at 52 by 32, x is 16 when off and 36 when on.
    const qreal centreX = on ? width() - height() / 2.0 : height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(handle);
    painter.drawEllipse(QPointF(centreX, height() / 2.0), across / 2, across / 2);

    if (hasFocus() && keyboardFocus_) {
        painter.setPen(QPen(c.primary, theme::ControlMetrics::focusRing));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

void ToggleSwitch::keyPressEvent(QKeyEvent *event) {
    // Enter flips it as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ToggleSwitch::focusInEvent(QFocusEvent *event) {
    // Focus gained in another way, such as by a mouse click, clears the flag and so hides the
    // ring.
    keyboardFocus_ =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

} // namespace velka::desktop
