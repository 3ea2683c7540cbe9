#pragma once

// Reading what a UI test painted: where a widget lies in a grab of its window, and how many
// pixels of exactly one colour an area holds (solid fills and the cores of text glyphs show
// their colour unblended).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

inline QRect inWindow(const QWidget *widget, const QRect &local) {
    return QRect(widget->mapTo(widget->window(), local.topLeft()), local.size());
}
inline QRect inWindow(const QWidget *widget) {
    return inWindow(widget, widget->rect());
}

// The widget painted on its own at a device pixel ratio, fractional ones included.
inline QImage renderedAt(QWidget *widget, qreal ratio) {
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

inline int countColor(const QImage &shot, const QRect &area, const QColor &color) {
    int count = 0;
    const QRect bounded = area.intersected(shot.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y)
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            count += shot.pixelColor(x, y).rgb() == color.rgb();
    return count;
}
