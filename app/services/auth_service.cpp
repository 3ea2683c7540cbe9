/*
 * Signs in, checks and ends the session by combining the shared session store with requests to the
 * service. The work is asynchronous: a store read or an HTTP answer continues in a callback, and
 * the caller's own callback is wrapped by guarded so that it is not run for a context that is
 * gone. The store is held through a QPointer and tested again when an answer arrives. Since a
 * newer sign-in can replace the token while a request is under way, verifyToken and logout
 * remember the token they sent and clear the store only if it still holds that one.
 */
#include "services/auth_service.h"

#include "console_log.h"
#include "net/api_client.h"
#include "net/context_guard.h"
#include "net/json_text.h"
#include "services/session_store.h"

#include <QPointer>

#include <exception>

namespace velka::services {

namespace {

using net::ApiClient;
using net::ApiRequest;
using net::ApiResponse;

// The caller's callback, dropped once its context is gone.
template <typename... Args>
std::function<void(Args...)> guarded(QObject *context, std::function<void(Args...)> done) {
    // The guard is asked at the moment of the call, not when the wrapper is made. An empty
    // callback is accepted and does nothing.
    return [guard = net::ContextGuard(context), done = std::move(done)](Args... args) {
        if (done && guard.alive())
            done(std::move(args)...);
    };
}

// The shape shared by the verify, sign-in and logout requests. The body is asked for as text,
// which bodyJson then parses.
ApiRequest authRequest(const QString &path, net::HeaderMap headers, QByteArray body) {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.deadline = AuthService::kRequestDeadline;
    request.reading = net::BodyReading::CharsetText;
    return request;
}

std::optional<nlohmann::json> bodyJson(const ApiResponse &response) {
    // A response without text is treated like one whose text is not JSON.
    if (!response.text)
        return std::nullopt;
    return net::parseJson(*response.text);
}

bool isSuccess(int status) {
    return status == 200 || status == 201;
}

TokenVerificationResult verificationFailed() {
    return TokenVerificationResult::invalid(TokenVerificationResult::verificationFailedReason);
}

// POST "/auth/logout" with token; answered runs whatever the outcome.
void sendLogout(SessionStore *store, const QString &token, ApiClient::Callback answered) {
    const auto build = [token] {
        return authRequest(QStringLiteral("/auth/logout"), net::authenticatedHeaders(token), {});
    };
    ApiClient::shared().sendBuilt(build, store, std::move(answered));
}

// A session nobody asked for any more (its sign-in was cancelled or replaced): ended on the
// service, and taken out of the store if it got there, so no later start signs in with it.
void dropUnwantedSession(const QPointer<SessionStore> &store, const QString &token, bool stored) {
    // clearIfToken and not clear, because a newer sign-in may have stored its own session by now.
    // The logout request goes out whether or not the token was stored, and its answer is ignored.
    if (stored && store)
        store->clearIfToken(token, [](bool) {});
    sendLogout(store, token, [](const ApiResponse &) {});
}

} // namespace

void AuthService::getToken(QObject *context, std::function<void(std::optional<QString>)> done) {
    SessionStore::shared().readToken(guarded(context, std::move(done)));
}

void AuthService::saveToken(const QString &token, QObject *context, Done done) {
    SessionStore::shared().writeToken(token, guarded(context, std::move(done)));
}

void AuthService::saveUserInfo(const UserInfo &user, QObject *context, Done done) {
    SessionStore::shared().writeUserInfo(userInfoText(user), guarded(context, std::move(done)));
}

void AuthService::getUserInfo(QObject *context, ServiceCallback<std::optional<UserInfo>> done) {
    // No stored text is a success that holds no user; text that cannot be parsed is a format
    // error.
    SessionStore::shared().readUserInfo(
        [reply = guarded(context, std::move(done))](std::optional<QString> text) {
            if (!text)
                return reply(std::optional<UserInfo>());
            QString error;
            std::optional<UserInfo> user = parseUserInfoText(*text, &error);
            if (!user)
                return reply(ServiceError::format(error));
            reply(std::move(user));
        });
}

void AuthService::clearAuth(QObject *context, Done done) {
    SessionStore::shared().clear(guarded(context, std::move(done)));
}

// Reads the token, asks the service about it and clears the store if the answer is that it is
// invalid. A transport failure, a status other than 200 or 201 and a malformed body all end as
// verificationFailed and leave the stored session alone, so being offline does not sign the user
// out.
void AuthService::verifyToken(QObject *context, std::function<void(TokenVerificationResult)> done) {
    QPointer<SessionStore> store = &SessionStore::shared();
    auto reply = guarded(context, std::move(done));
    store->readToken([store, reply](std::optional<QString> token) {
        if (!token)
            return reply(TokenVerificationResult::invalid(TokenVerificationResult::noTokenReason));
        if (!store)
            return reply(verificationFailed());

        const auto build = [token = *token] {
            return authRequest(QStringLiteral("/auth/verify-token"), net::authEndpointHeaders(),
                               net::jsonBody({{"token", token.toStdString()}}));
        };
        // The token is copied into sent so that the later clearing can be tied to the one that was
        // checked.
        auto answered = [store, reply, sent = *token](const ApiResponse &response) {
            if (!response.answered())
                return reply(verificationFailed());
            const QString status = QString::number(response.status);
            consoleLine(QStringLiteral("🔍 [토큰 검증] 상태 코드: ") + status);
            if (!isSuccess(response.status)) {
                consoleLine(QStringLiteral("❌ [토큰 검증] 실패: ") + status);
                return reply(verificationFailed());
            }
            const std::optional<nlohmann::json> json = bodyJson(response);
            std::optional<TokenVerificationResult> result =
                json ? TokenVerificationResult::fromJson(*json) : std::nullopt;
            if (!result)
                return reply(verificationFailed());
            if (result->valid) {
                consoleLine(QStringLiteral("✅ [토큰 검증] 토큰 유효"));
                return reply(std::move(*result));
            }
            consoleLine(QStringLiteral(
                "⚠️ [토큰 검증] 토큰 무효 - 로컬 인증 정보 삭제"));
            // Without a store there is nothing to clear, but the verdict is still passed on.
            // Otherwise the reply waits for clearIfToken to finish.
            if (!store)
                return reply(std::move(*result));
            // A newer sign-in may have replaced the token while the check was under way.
            store->clearIfToken(sent,
                                [reply, result = std::move(*result)](bool) { reply(result); });
        };
        // Settings not loaded: a transport failure, and the check could not be made.
        ApiClient::shared().sendBuilt(build, store, std::move(answered));
    });
}

// Exchanges the Google ID token for a session of this service, stores the token and the user, and
// replies after the second write. The answer is fully checked before the first write, so a
// malformed one leaves the store untouched.
void AuthService::socialLogin(const QString &idToken, QObject *context,
                              ServiceCallback<LoginResponse> done) {
    QPointer<SessionStore> store = &SessionStore::shared();
    // Needed beside the guarded reply: a session made for a caller that is gone must be ended, not
    // merely left unreported.
    const net::ContextGuard caller(context);
    auto reply = guarded(context, std::move(done));

    const auto build = [idToken] {
        return authRequest(
            QStringLiteral("/auth/social-login"),
            net::authEndpointHeaders(
                {{QStringLiteral("X-Velka-Platform"), QStringLiteral("windows")}}),
            net::jsonBody({{"provider", "google"}, {"token", idToken.toStdString()}}));
    };
    auto answered = [store, caller, reply](const ApiResponse &response) {
        if (!response.answered())
            return reply(ServiceError::unanswered(response));
        const int status = response.status;
        if (isSuccess(status)) {
            const std::optional<nlohmann::json> json = bodyJson(response);
            if (!json)
                return reply(ServiceError::decoding(QStringLiteral("Login response is not JSON")));
            QString error;
            std::optional<LoginResponse> login = LoginResponse::fromJson(*json, &error);
            if (!login)
                return reply(
                    ServiceError::format(QStringLiteral("Malformed login response: ") + error));
            // LoginResponse accepts a missing token as empty text, so it is refused here, before
            // anything is stored.
            if (login->token.isEmpty())
                return reply(ServiceError::format(QStringLiteral("Invalid login response")));
            if (!store)
                return reply(ServiceError::format(QStringLiteral("Session store is gone")));
            // Nothing has been written yet, hence false: only the session on the service has to be
            // ended.
            if (!caller.alive())
                return dropUnwantedSession(store, login->token, false);
            // Queued back to back, so nothing asked for later runs between the two writes.
            store->writeToken(login->token, [] {});
            // Made in its own statement because the next call moves login into its callback.
            // Within one call the order in which arguments are evaluated is not fixed, and the
            // user might already have been moved from.
            const QByteArray userText = userInfoText(login->user);
            store->writeUserInfo(userText, [store, caller, reply, login = std::move(*login)] {
                // The caller may have gone while the writes were queued. The token has been handed
                // to the store by then, hence true, so that it is taken out again.
                if (!caller.alive())
                    return dropUnwantedSession(store, login.token, true);
                reply(login);
            });
            // Keeps a successful answer from reaching the status error at the end.
            return;
        }
        if (status == 403) {
            // Only this one code is singled out, and it is passed on as the error's text. Any
            // other 403, including one whose body is not a JSON object, ends in the general error
            // below.
            const std::optional<nlohmann::json> json = bodyJson(response);
            if (json && json->is_object()) {
                const auto code = json->find("code");
                if (code != json->end() && code->is_string() &&
                    code->get_ref<const std::string &>() == "KAKAO_LINK_REQUIRED")
                    return reply(
                        ServiceError::statusError(status, QStringLiteral("KAKAO_LINK_REQUIRED")));
            }
        } else if (status == 409) {
            // The status alone decides here; the body is not read.
            return reply(
                ServiceError::statusError(status, QStringLiteral("ACCOUNT_LINK_REQUIRED")));
        }
        reply(ServiceError::statusError(status, QStringLiteral("소셜 로그인 실패: ") +
                                                    QString::number(status)));
    };
    ApiClient::shared().sendBuilt(build, store, std::move(answered));
}

void AuthService::logout(QObject *context, Done done) {
    QPointer<SessionStore> store = &SessionStore::shared();
    auto reply = guarded(context, std::move(done));
    store->readToken([store, reply](std::optional<QString> token) {
        // With no token there is no session to end on the service, but user info may still be
        // stored, so the store is cleared without a condition.
        if (!token) {
            if (store)
                store->clear(reply);
            return;
        }
        // Whatever the service answers, or when it cannot be asked, the session on this PC
        // ends, unless a newer sign-in replaced it while the request was under way.
        sendLogout(store, *token, [store, reply, sent = *token](const ApiResponse &) {
            // The bool from clearIfToken is dropped: the caller hears that the logout is done even
            // when a newer token kept the store as it was.
            if (store)
                store->clearIfToken(sent, [reply](bool) { reply(); });
        });
    });
}

} // namespace velka::services
