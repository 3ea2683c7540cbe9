/*
 * Reduces the feed's connection and the age of its last message to one of three statuses, gives
 * each a text and a colour, and works out the growing reconnection wait. Nothing is kept between
 * calls: the caller passes in the time and the last wait.
 */
#include "realtime_status.h"

#include <algorithm>

namespace velka::desktop::board {

RealtimeStatus realtimeStatus(bool connected, bool live,
                              const std::optional<QDateTime> &lastMessage, const QDateTime &now) {
    if (!connected)
        return RealtimeStatus::Connecting;
    // Microseconds would be the finest step; milliseconds are what QDateTime keeps.
    if (live && lastMessage && lastMessage->msecsTo(now) <= qint64(kLiveFreshness.count()) * 1000)
        return RealtimeStatus::Live;
    // Also reached with no message yet. 5000 ms is still live, 5001 ms is delayed.
    return RealtimeStatus::Delayed;
}

QString realtimeStatusText(RealtimeStatus status) {
    switch (status) {
    case RealtimeStatus::Connecting:
        return QStringLiteral("연결 중…");
    case RealtimeStatus::Live:
        return QStringLiteral("실시간");
    case RealtimeStatus::Delayed:
        break;
    }
    return QStringLiteral("지연");
}

QColor realtimeStatusColor(RealtimeStatus status, const theme::AppColors &colors) {
    switch (status) {
    case RealtimeStatus::Connecting:
        return colors.neutral;
    case RealtimeStatus::Live:
        return colors.rise;
    case RealtimeStatus::Delayed:
        break;
    }
    return colors.warning;
}

// From 1 the waits run 2, 4, 8, 16, 30 and stay at 30; zero or less gives 1.
int nextReconnectDelay(int seconds) {
    return std::clamp(seconds * 2, 1, 30);
}

} // namespace velka::desktop::board
