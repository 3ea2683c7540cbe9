/*
 * Turns a method name and its argument into a call on the window placement, then into a reply.
 * "expand" and "activate" ignore the argument, while "compact" and "fit" need a map with two
 * positive sizes before the window is touched. Success means the request was passed on: expand()
 * outside compact mode changes nothing and still succeeds.
 */
#include "window_call_handler.h"

#include "window_placement.h"

#include <QVariantHash>
#include <QVariantMap>

namespace velka::host {

namespace {

bool isMap(const QVariant &value) {
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

// Only a 32-bit integer is a size; anything else (a real 800.0, text, a 64-bit value) counts
// as 0 and so is refused.
int sizeEntry(const QVariant &map, const QString &key) {
    // A missing key gives an invalid QVariant, which is not an Int and so also ends as 0.
    const QVariant entry =
        map.typeId() == QMetaType::QVariantMap ? map.toMap().value(key) : map.toHash().value(key);
    return entry.typeId() == QMetaType::Int ? entry.toInt() : 0;
}

} // namespace

channel::ChannelReply handleWindowCall(WindowPlacement &placement, const QString &method,
                                       const QVariant &argument) {
    if (method == QLatin1String("expand")) {
        placement.expand();
        return channel::ChannelReply::success();
    }
    if (method == QLatin1String("activate")) {
        placement.activate();
        return channel::ChannelReply::success();
    }
    const bool compact = method == QLatin1String("compact");
    // An argument that is no map gets the same reply as an unknown method; bad_size is kept for
    // maps with unusable entries.
    if ((!compact && method != QLatin1String("fit")) || !isMap(argument))
        return channel::ChannelReply::notImplemented();

    const int width = sizeEntry(argument, QStringLiteral("width"));
    const int height = sizeEntry(argument, QStringLiteral("height"));
    if (width <= 0 || height <= 0)
        return channel::ChannelReply::error(QStringLiteral("bad_size"),
                                            QStringLiteral("width and height are required"));
    if (compact)
        placement.compact(width, height);
    else
        placement.fitClientArea(width, height);
    return channel::ChannelReply::success();
}

} // namespace velka::host
