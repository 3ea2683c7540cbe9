#pragma once

#include "net/api_client.h"

#include <QString>

#include <functional>

namespace velka::services {

// What a page calls when the service has ended the session; the gate logs out and shows the
// sign-in screen with sessionExpiredNotice().
using SessionExpiredCallback = std::function<void()>;

// A 401 from an authenticated desktop endpoint: the same account signed in on another PC, or
// the token's lifetime ran out.
bool endsSession(int httpStatus);
bool endsSession(const net::ApiResponse &response);

// Calls onExpired when the answer ends the session. True when it did, so that the page
// drops the answer instead of treating it as an ordinary failure.
bool handleSessionEnd(const net::ApiResponse &response, const SessionExpiredCallback &onExpired);

// The sign-in screen's notice after an ended session (two lines).
QString sessionExpiredNotice();

} // namespace velka::services
