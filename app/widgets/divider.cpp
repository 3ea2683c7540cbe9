/*
 * Draws a separator by filling the whole widget, which the layout stretches along one axis and
 * holds at the size hint of 1 on the other.
 */
#include "divider.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace velka::desktop {

Divider::Divider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), orientation_(orientation) {
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize Divider::sizeHint() const {
    return QSize(1, 1);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The colour is looked up on each paint, so a repaint is enough to follow a theme change.
    painter.fillRect(rect(), theme::ThemeScope::themeOf(this).colorScheme.outlineVariant);
}

} // namespace velka::desktop
