#pragma once

#include "services/auth_records.h"
#include "services/service_result.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::services {

// The session on this PC and the service's authentication endpoints. Every operation is
// asynchronous: its callback runs later on the GUI thread, and not at all once `context` has
// been destroyed (the operation itself still completes, so a logout always clears the
// session it logged out). A null context always gets its callback.
class AuthService {
public:
    AuthService() = delete;

    using Done = std::function<void()>;

    // The token under "jwt_token"; none when absent or when it cannot be unprotected.
    static void getToken(QObject *context, std::function<void(std::optional<QString>)> done);
    static void saveToken(const QString &token, QObject *context, Done done = {});
    static void saveUserInfo(const UserInfo &user, QObject *context, Done done = {});
    // None when nothing is stored; a failure when the stored text is not a valid user.
    static void getUserInfo(QObject *context, ServiceCallback<std::optional<UserInfo>> done);
    // Removes "jwt_token", then "user_info".
    static void clearAuth(QObject *context, Done done = {});

    // Never fails: without a token "no_token"; when the check cannot be completed
    // "verification_failed" and the session stays stored; the service's "valid": false
    // clears the session, unless a newer sign-in has stored another token by then.
    static void verifyToken(QObject *context, std::function<void(TokenVerificationResult)> done);
    // Exchanges a Google ID token for a session and stores it. The failure's message is
    // "KAKAO_LINK_REQUIRED" (403 with that code), "ACCOUNT_LINK_REQUIRED" (409),
    // "소셜 로그인 실패: <status>", "Invalid login response" (no token), or the transport's
    // or the reader's error. When context has gone by the time the session is made (the
    // sign-in was cancelled or replaced), nothing is stored, or what was is cleared, and the
    // new session is ended on the service with a logout.
    static void socialLogin(const QString &idToken, QObject *context,
                            ServiceCallback<LoginResponse> done);
    // Tells the service when a token is stored, then clears the session whatever happened,
    // unless a newer sign-in has stored another token by then.
    static void logout(QObject *context, Done done = {});

    // How long each of the three requests may take before it counts as failed: the service
    // sets no limit of its own, and a peer that accepts the connection and never answers must
    // not hold the gate for good.
    static constexpr std::chrono::seconds kRequestDeadline{30};
};

} // namespace velka::services
