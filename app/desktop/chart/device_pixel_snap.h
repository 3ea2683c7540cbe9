#pragma once

#include <QRectF>
#include <QTransform>

namespace velka::desktop::chart {

// Logical shapes moved onto whole device pixels of a painter's transform (a scale and a
// translation). Filled, they cover their pixels fully: crisp at every display scale, and the
// raster engine fills them as plain rectangles instead of rasterising antialiased edges. Every
// edge moves by less than one device pixel.
class DevicePixelSnap {
public:
    explicit DevicePixelSnap(const QTransform &device);

    // Each edge on the nearest device pixel edge; at least one device pixel across in each
    // direction the rect has extent in, none in one it has not.
    [[nodiscard]] QRectF rect(const QRectF &logical) const;
    // A line of width from top to bottom centred on x: a whole number of device pixels wide,
    // at least one.
    [[nodiscard]] QRectF verticalLine(double x, double top, double bottom, double width) const;
    // A line of width from left to right centred on y.
    [[nodiscard]] QRectF horizontalLine(double left, double right, double y, double width) const;
    // A candle's body (or volume bar) of the rect's width centred on the wick: the same number
    // of device pixels on either side of it, so that the wick stays in the middle.
    [[nodiscard]] QRectF around(const QRectF &wick, const QRectF &logical) const;

private:
    // A device span of at least one pixel: [start, start + length) on one axis.
    struct Span {
        double start;
        double length;
    };
    [[nodiscard]] static Span spanOf(double from, double to, bool hasExtent);
    [[nodiscard]] static Span centred(double centre, double width);
    [[nodiscard]] QRectF logical(Span x, Span y) const;

    double sx_;
    double sy_;
    double dx_;
    double dy_;
};

} // namespace velka::desktop::chart
