#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Where UI tests leave PNGs of what they drew, for people to look at.
inline QString saveTestScreenshot(const QImage &image, const QString &name) {
    QString dir = qEnvironmentVariable("VELKA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/velka-screenshots");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}
