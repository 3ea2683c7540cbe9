#pragma once

// Reading what a UI test painted: where a widget lies in a grab of its window, and how many
// pixels of exactly one colour an area holds (solid fills and the cores of text glyphs show
// their colour unblended).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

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

// The largest difference of one channel between two images of one size, and the first pixel
// where it shows; -1 when the sizes differ.
struct ChannelDifference {
    int levels = 0;
    QPoint at;
};
inline ChannelDifference largestChannelDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return {-1, {}};
    ChannelDifference largest;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int levels =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (levels > largest.levels)
                largest = {levels, QPoint(x, y)};
        }
    return largest;
}

inline int countColor(const QImage &shot, const QRect &area, const QColor &color) {
    int count = 0;
    const QRect bounded = area.intersected(shot.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y)
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            count += shot.pixelColor(x, y).rgb() == color.rgb();
    return count;
}
