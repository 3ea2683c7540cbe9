/*
 * Gives a part painted by its parent a keyboard focus stop and an accessible name, and draws only
 * a ring while it has focus. Each focus change requests a repaint, and paintEvent picks the ring's
 * shape and colour from the Ring given at construction.
 */
#include "painted_part_button.h"

#include "theme/desktop_palette.h"

#include <QPainter>

namespace velka::desktop::board {

namespace {

constexpr qreal kRingWidth = 1.5;
constexpr qreal kTileRadius = 10;

} // namespace

PaintedPartButton::PaintedPartButton(const QString &objectName, Ring ring, QWidget *parent)
    : QAbstractButton(parent), ring_(ring) {
    setObjectName(objectName);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PaintedPartButton::setLabel(const QString &text) {
    setAccessibleName(text);
    setToolTip(text);
}

void PaintedPartButton::paintEvent(QPaintEvent *) {
    // Without focus nothing is drawn, so the parent's painting shows through unchanged.
    if (!hasFocus())
        return;
    const theme::DesktopPalette palette = theme::DesktopPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The pen reaches 0.75 beyond its path, so an inset of 1 keeps the whole stroke inside the
    // widget.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (ring_ == Ring::Round) {
        painter.setPen(QPen(palette.onInk, kRingWidth));
        painter.drawEllipse(ring);
    } else {
        painter.setPen(QPen(palette.textPrimary, kRingWidth));
        painter.drawRoundedRect(ring, kTileRadius, kTileRadius);
    }
}

void PaintedPartButton::focusInEvent(QFocusEvent *event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void PaintedPartButton::focusOutEvent(QFocusEvent *event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

} // namespace velka::desktop::board
