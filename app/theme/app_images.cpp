#include "app_images.h"

#include <QPainter>
#include <QPixmapCache>
#include <QString>
#include <QSvgRenderer>

#include <cmath>

namespace velka::theme {

namespace {

// Rendered at the physical size rather than scaled from a fixed bitmap: no blur at 125 %.
QPixmap renderSvg(const QString &resource, int logicalSize, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = std::max(1, static_cast<int>(std::ceil(logicalSize * ratio)));
    // Screens paint their marks on every frame; the picture is drawn once per size.
    const QString key = QStringLiteral("velka-svg:%1:%2:%3").arg(resource).arg(side).arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

QPixmap appIconPixmap(int logicalSize, qreal devicePixelRatio) {
    return renderSvg(QStringLiteral(":/images/app_icon.svg"), logicalSize, devicePixelRatio);
}

QPixmap googleMarkPixmap(int logicalSize, qreal devicePixelRatio) {
    return renderSvg(QStringLiteral(":/images/google_g.svg"), logicalSize, devicePixelRatio);
}

} // namespace velka::theme
