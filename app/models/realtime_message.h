#pragma once

#include "models/desktop_theme.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velka::models {

// One message of the realtime feed.
struct RealtimeMessage {
    QList<DesktopTheme> themes;    // in the order given
    bool marketOpen = false;       // only the JSON literal true
    bool live = false;             // "source" exactly "live"
    std::optional<QDateTime> asOf; // local time; none when missing or unparseable

    // None unless the text is one JSON object whose "themes" is an array of valid theme
    // objects (the same strict DesktopTheme reader as the board).
    static std::optional<RealtimeMessage> fromText(const QString &text);
    static std::optional<RealtimeMessage> fromUtf8(QByteArrayView utf8);
};

} // namespace velka::models
