/*
 * Copies a picture one image pixel to one device pixel, after checking that the painter's
 * transform allows it.
 */
#include "device_pixel_copy.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace velka::desktop::chart {

bool drawOnDevicePixels(QPainter &painter, const QImage &picture) {
    const QTransform device = painter.deviceTransform();
    const qreal ratio = picture.devicePixelRatio();
    const auto whole = [](qreal value) { return value == std::floor(value); };
    // Types above TxScale rotate, shear or project.
    if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio ||
        !whole(device.dx()) || !whole(device.dy()))
        return false;
    // The same pixels at ratio 1, sharing the picture's memory.
    const QImage pixels(picture.constBits(), picture.width(), picture.height(),
                        picture.bytesPerLine(), picture.format());
    painter.save();
    // Cancels the painter's scale: at ratio 1.5, a picture 300 pixels wide covers 300 device
    // pixels, not 450.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    painter.drawImage(QPointF(0, 0), pixels);
    painter.restore();
    return true;
}

} // namespace velka::desktop::chart
