#pragma once

#include "net/api_client.h"
#include "services/theme_board_service.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::services {

// Whether the signed-in account may use the realtime feed, and where the feed is.
class RealtimeAccess {
public:
    RealtimeAccess() = delete;

    static constexpr std::chrono::seconds kDeadline{15};
    static inline const QString kPath = QStringLiteral("/desktop/realtime/access");
    static inline const QString kFeedPath = QStringLiteral("/desktop/realtime");

    // The feed's address: the base URL with "wss" for "https" and "ws" for anything else, and
    // its path replaced by the feed's; host, port and query stay.
    static QUrl feedUrl(const QString &baseUrl);

    // GET the access answer with the session token; done gets the answer as it came (a
    // transport failure without a stored token). Runs once, unless context goes first.
    static void requestAccess(const TokenSource &token, QObject *context,
                              std::function<void(const net::ApiResponse &)> done);

    // What an answer says: true or false for status 200 with a JSON object ("allowed" counts
    // only as the literal true); none for anything else.
    static std::optional<bool> allowedFrom(const net::ApiResponse &response);

    // requestAccess read through allowedFrom.
    static void isAllowed(const TokenSource &token, QObject *context,
                          std::function<void(std::optional<bool>)> done);
};

} // namespace velka::services
