/*
 * Rounds shapes to whole device pixels. Each public method maps its edges through scale and
 * offset, forms one span per axis, and has logical() map both back, dividing by the scales, which
 * must therefore not be 0.
 */
#include "device_pixel_snap.h"

#include <algorithm>
#include <cmath>

namespace velka::desktop::chart {

namespace {

// Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
double nearestEdge(double device) {
    return std::floor(device + 0.5);
}

} // namespace

DevicePixelSnap::DevicePixelSnap(const QTransform &device)
    : sx_(device.m11()), sy_(device.m22()), dx_(device.dx()), dy_(device.dy()) {}

// Edges at 3.1 and 3.3 both round to 3; the minimum length of 1 keeps such a thin shape visible.
DevicePixelSnap::Span DevicePixelSnap::spanOf(double from, double to, bool hasExtent) {
    const double start = nearestEdge(from);
    const double end = nearestEdge(to);
    return {start, hasExtent ? std::max(end - start, 1.0) : 0.0};
}

// The width is rounded before the start, so a line keeps its thickness wherever it lies.
DevicePixelSnap::Span DevicePixelSnap::centred(double centre, double width) {
    const double pixels = std::max(1.0, nearestEdge(width));
    return {nearestEdge(centre - pixels / 2), pixels};
}

QRectF DevicePixelSnap::logical(Span x, Span y) const {
    return {(x.start - dx_) / sx_, (y.start - dy_) / sy_, x.length / sx_, y.length / sy_};
}

QRectF DevicePixelSnap::rect(const QRectF &logicalRect) const {
    const QRectF r = logicalRect.normalized();
    return logical(spanOf(r.left() * sx_ + dx_, r.right() * sx_ + dx_, r.width() > 0),
                   spanOf(r.top() * sy_ + dy_, r.bottom() * sy_ + dy_, r.height() > 0));
}

QRectF DevicePixelSnap::verticalLine(double x, double top, double bottom, double width) const {
    return logical(centred(x * sx_ + dx_, width * sx_),
                   spanOf(top * sy_ + dy_, bottom * sy_ + dy_, bottom > top));
}

QRectF DevicePixelSnap::horizontalLine(double left, double right, double y, double width) const {
    return logical(spanOf(left * sx_ + dx_, right * sx_ + dx_, right > left),
                   centred(y * sy_ + dy_, width * sy_));
}

// Expects a wick already snapped by verticalLine.
QRectF DevicePixelSnap::around(const QRectF &wick, const QRectF &logicalRect) const {
    const QRectF r = logicalRect.normalized();
    const double wickStart = nearestEdge(wick.left() * sx_ + dx_);
    const double wickPixels = nearestEdge(wick.right() * sx_ + dx_) - wickStart;
    const double wanted = r.width() * sx_;
    // With a wick 1 pixel wide, a wanted width of 6.4 rounds to 6, leaves 5 to split and becomes
    // 7; a wanted 5.6 also rounds to 6 but becomes 5.
    double pixels = std::max(wickPixels, nearestEdge(wanted));
    // An odd remainder cannot split evenly: one pixel more or less, whichever is nearer.
    if (std::fmod(pixels - wickPixels, 2) != 0)
        pixels += pixels < wanted || pixels - 1 < wickPixels ? 1 : -1;
    const Span x{wickStart - (pixels - wickPixels) / 2, pixels};
    return logical(x, spanOf(r.top() * sy_ + dy_, r.bottom() * sy_ + dy_, r.height() > 0));
}

} // namespace velka::desktop::chart
