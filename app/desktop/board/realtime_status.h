#pragma once

#include "theme/app_colors.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace velka::desktop::board {

// The realtime board's connection status, shown beside its title.
enum class RealtimeStatus { Connecting, Live, Delayed };

// A live message counts as current for this long.
inline constexpr std::chrono::seconds kLiveFreshness{5};

// "연결 중…" without a connection; "실시간" when the latest message came from the live source
// at most five seconds ago; "지연" otherwise.
RealtimeStatus realtimeStatus(bool connected, bool live,
                              const std::optional<QDateTime> &lastMessage, const QDateTime &now);

QString realtimeStatusText(RealtimeStatus status);
QColor realtimeStatusColor(RealtimeStatus status, const theme::AppColors &colors);

// The wait before the next reconnection after one of `seconds`: doubled, within 1…30.
int nextReconnectDelay(int seconds);

} // namespace velka::desktop::board
