#pragma once

class QImage;
class QPainter;

namespace velka::desktop::chart {

// Draws a kept picture, painted at its device pixel ratio, at the painter's origin pixel for
// pixel: a plain copy, where drawing it at the painter's scale would take the raster engine's
// slow path for scaled images even when the scale cancels out. Only where the painter scales
// by the picture's ratio (and translates) and its origin lies on a whole device pixel; false,
// with nothing drawn, elsewhere.
bool drawOnDevicePixels(QPainter &painter, const QImage &picture);

} // namespace velka::desktop::chart
