/*
 * Recognises the answer that ends a session and tells the page's callback. Only an answered 401
 * counts, so a time-out or dropped connection never signs the user out.
 */
#include "services/session_expiry.h"

namespace velka::services {

bool endsSession(int httpStatus) {
    return httpStatus == 401;
}

bool endsSession(const net::ApiResponse &response) {
    return response.answered() && endsSession(response.status);
}

bool handleSessionEnd(const net::ApiResponse &response, const SessionExpiredCallback &onExpired) {
    if (!endsSession(response))
        return false;
    // Without a callback the result is still true.
    if (onExpired)
        onExpired();
    return true;
}

QString sessionExpiredNotice() {
    return QStringLiteral("로그인이 해제되었습니다.\n다른 PC에서 로그인했거나 로그인 기간이 "
                          "지났을 수 있습니다. 다시 로그인해 주세요.");
}

} // namespace velka::services
