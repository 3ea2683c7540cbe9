/*
 * Signs a user in with Google through the system browser and a listener on this machine, then
 * trades Google's ID token for a session of the service. signIn prepares one attempt, waitForCode
 * takes the browser's redirect, exchangeCode fetches the token, and finish ends the attempt and
 * reports. attempt_ is the one that counts: callbacks hold weak pointers to theirs and give up
 * once it is gone. Reports to the caller are made on a later turn of the event loop, not from
 * inside signIn or cancel.
 */
#include "desktop/auth/desktop_google_login.h"

#include "clock/clock.h"
#include "config/deployment_url.h"
#include "config/desktop_env.h"
#include "desktop/auth/loopback_listener.h"
#include "desktop/browser_launcher.h"
#include "net/api_client.h"
#include "net/json_text.h"
#include "services/auth_service.h"

#include <QCryptographicHash>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <exception>
#include <optional>
#include <utility>

namespace velka::desktop::auth {

namespace {

using services::LoginResponse;
using services::ServiceError;
using services::ServiceResult;
using Result = ServiceResult<LoginResponse>;

// The URL-safe alphabet has "-" and "_" in place of "+" and "/", and no "=" is added at the end,
// so the text can stand in an address as it is.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

ServiceError failure(ServiceError::Kind kind, const QString &message) {
    return {kind, message};
}

// "key=value&..." in the given order, every value percent-encoded but the unreserved
// characters, so that "+", "&" or "=" in a value cannot change the meaning.
QByteArray formEncoded(const QList<QPair<QString, QString>> &fields) {
    QByteArray text;
    for (const auto &[key, value] : fields) {
        if (!text.isEmpty())
            text += '&';
        // A space becomes "%20", not "+": the scope "openid email profile" is sent as
        // "openid%20email%20profile".
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

// The deployment's endpoint under key, Google's public one when none is set; none when the
// setting names an address the client must not send the code or the secret to.
std::optional<QUrl> endpoint(const QString &key, const QString &fallback) {
    const std::optional<QString> value = config::DesktopEnv::value(key);
    // Unset and blank both mean the default. A setting that is present but refused gives none
    // instead of falling back, and signIn then reports that the login is not configured.
    if (!value || value->trimmed().isEmpty())
        return QUrl(fallback);
    return config::secureDeploymentUrl(key);
}

// A missing setting and one of blanks alone both come out as an empty string, which is what signIn
// tests for.
QString setting(const QString &key) {
    return config::DesktopEnv::value(key).value_or(QString()).trimmed();
}

} // namespace

// What one sign-in needs from the opened listener to its report. attempt_ holds it and the
// callbacks refer to it weakly, so a late answer cannot keep an ended attempt alive.
struct DesktopGoogleLogin::Attempt {
    Done done;
    QString clientId;
    QString clientSecret;
    QUrl tokenEndpoint;
    // Goes into both the browser's address and the token request. OAuth requires the two to be the
    // same, so it is built once and kept.
    QString redirectUri;
    // Stays here until the token request; the browser's address carries only its hash.
    QString verifier;
    // Comes back with the redirect and shows that the request belongs to this attempt.
    QString state;
    // Owns the attempt's timer and requests, so that they end with it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // The service login's caller, gone the moment the attempt ends: a session made for an
    // attempt that was cancelled or replaced meanwhile is not stored.
    std::unique_ptr<QObject> serviceLogin;
};

DesktopGoogleLogin::DesktopGoogleLogin(QObject *parent) : QObject(parent) {}

// Drops the attempt without going through finish, so its caller gets no report. The timer and
// requests tied to the attempt's context end with it.
DesktopGoogleLogin::~DesktopGoogleLogin() {
    attempt_.reset();
    closeListener();
}

// Reads the settings, opens the listener and sends the browser off. Problems found before an
// attempt exists are reported directly; from then on the report comes from finish.
void DesktopGoogleLogin::signIn(Done done) {
    // Queued so that the caller does not get its answer before signIn has returned. With this
    // object as the context, the report is dropped if the object is destroyed first.
    const auto reportLater = [this, done](ServiceError error) {
        QTimer::singleShot(0, this, [done, error = std::move(error)] { done(error); });
    };

    QString clientId;
    QString clientSecret;
    std::optional<QUrl> authEndpoint;
    std::optional<QUrl> tokenEndpoint;
    try {
        clientId = setting(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID"));
        clientSecret = setting(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET"));
        authEndpoint = endpoint(QStringLiteral("GOOGLE_AUTH_ENDPOINT"), kDefaultAuthEndpoint);
        tokenEndpoint = endpoint(QStringLiteral("GOOGLE_TOKEN_ENDPOINT"), kDefaultTokenEndpoint);
    } catch (const std::exception &error) {
        // Settings not loaded yet: the store's own error, as the other requests report it.
        return reportLater(failure(ServiceError::Kind::Transport, QString::fromUtf8(error.what())));
    }
    if (clientId.isEmpty() || clientSecret.isEmpty() || !authEndpoint || !tokenEndpoint)
        return reportLater(failure(ServiceError::Kind::Format, kNotConfigured));

    // Placed after the settings check, so a call that cannot start leaves a running attempt alone.
    // It must come before the new listener is stored, because cancel closes whatever listener_
    // points to. The replaced attempt is reported as cancelled.
    cancel();

    auto *listener = new LoopbackListener(this);
    if (!listener->listen()) {
        // Copied out first, as the listener is deleted before the text is used.
        const QString why = listener->errorString();
        delete listener;
        return reportLater(failure(ServiceError::Kind::Transport, why));
    }
    listener_ = listener;

    auto attempt = std::make_shared<Attempt>();
    attempt->done = std::move(done);
    attempt->clientId = clientId;
    attempt->clientSecret = clientSecret;
    attempt->tokenEndpoint = *tokenEndpoint;
    // The port is known only once the listener is open, so the redirect address cannot be made any
    // earlier.
    attempt->redirectUri = QStringLiteral("http://127.0.0.1:") + QString::number(listener->port());
    attempt->verifier = randomString();
    attempt->state = randomString();
    // Made current before the browser opens: finish ignores an attempt that is not attempt_, and a
    // cancel during the launch must be able to find it.
    attempt_ = attempt;

    const QUrl url = authorizationUrl(*authEndpoint, clientId, attempt->redirectUri,
                                      codeChallenge(attempt->verifier), attempt->state);
    if (!openInBrowser(url))
        return finish(attempt, failure(ServiceError::Kind::Transport, kBrowserOpenFailed));
    if (attempt_ == attempt) // the launcher may have cancelled it
        waitForCode(attempt);
}

// Does nothing when no attempt runs. The pointer handed to finish must be a copy: finish takes it
// by reference and resets attempt_, so passing attempt_ itself would leave finish with a null
// pointer halfway through.
void DesktopGoogleLogin::cancel() {
    closeListener();
    // Once cancelled, an attempt past the browser does not sign the user in behind the gate.
    if (const std::shared_ptr<Attempt> running = attempt_)
        finish(running, failure(ServiceError::Kind::Transport, kCancelled));
}

quint16 DesktopGoogleLogin::listenerPort() const {
    return listener_ ? listener_->port() : 0;
}

// Twelve words of 4 bytes make 48 bytes, which base64 turns into 64 characters with no remainder.
// That is within the 43 to 128 characters PKCE allows for a verifier. The bytes come from the
// system's generator, since both the verifier and the state must be impossible to guess.
QString DesktopGoogleLogin::randomString() {
    std::array<quint32, 12> words; // 48 bytes
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

// Hashes the verifier's characters, not the bytes they were encoded from, because the server
// computes the same over the text it receives. The 32-byte digest becomes 43 characters.
QString DesktopGoogleLogin::codeChallenge(const QString &verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(kBase64Url));
}

QUrl DesktopGoogleLogin::authorizationUrl(const QUrl &endpoint, const QString &clientId,
                                          const QString &redirectUri, const QString &challenge,
                                          const QString &state) {
    QUrl url = endpoint;
    const QByteArray query = formEncoded({
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email profile")},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    });
    // Replaces any query the endpoint already had. The text is fully encoded by now, and strict
    // mode takes it as it stands, without trying to correct it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Sends the verifier itself, which the server hashes and compares with the challenge from the
// browser's address. A code alone is therefore of no use without the attempt that asked for it.
QByteArray DesktopGoogleLogin::tokenRequestBody(const QString &clientId,
                                                const QString &clientSecret, const QString &code,
                                                const QString &verifier,
                                                const QString &redirectUri) {
    return formEncoded({
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("client_secret"), clientSecret},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectUri},
    });
}

// The page tells only whether a code arrived. The token exchange is still to come at that point,
// so the good case speaks of the Google account being confirmed and sends the user back to the
// application.
QString DesktopGoogleLogin::resultPage(bool codeArrived) {
    const QString markColor = codeArrived ? QStringLiteral("#3182f6") : QStringLiteral("#8c95a3");
    const QString glyph = codeArrived ? QStringLiteral("&#10003;") : QStringLiteral("!");
    const QString heading = codeArrived ? QStringLiteral("구글 계정 확인 완료")
                                        : QStringLiteral("로그인이 취소되었습니다");
    const QString firstLine = codeArrived ? QStringLiteral("벨카 PC 앱으로 돌아가 주세요.")
                                          : QStringLiteral("벨카 PC 앱에서 다시 시도해 주세요.");
    // The four values are filled in by one arg call, so a percent sign inside a value is not taken
    // for a marker. Bare ones in the style, such as "50%;", survive because no digit follows them;
    // "%" with a digit would be read as a marker.
    return QStringLiteral(
               "<!DOCTYPE html>\n"
               "<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
               "<title>벨카 PC 로그인</title>\n<style>\n"
               "body{margin:0;min-height:100vh;display:flex;align-items:center;"
               "justify-content:center;background:#f5f7fb;color:#1b1f28;"
               "font-family:\"Pretendard\",\"Malgun Gothic\",sans-serif}\n"
               ".card{box-sizing:border-box;width:360px;max-width:calc(100vw - 32px);"
               "background:#fff;border:1px solid #dde3ee;border-radius:16px;padding:40px 28px;"
               "text-align:center}\n"
               ".brand{font-size:18px;font-weight:800}\n"
               ".brand b{color:#2563eb;font-weight:800}\n"
               ".mark{width:64px;height:64px;border-radius:50%;margin:24px auto 20px;"
               "display:flex;align-items:center;justify-content:center;background:%1;"
               "color:#fff;font-size:32px;font-weight:700}\n"
               "h1{margin:0 0 12px;font-size:21px}\n"
               "p{margin:0;font-size:14px;line-height:1.7;color:#4f5b6d}\n"
               "</style>\n</head>\n<body>\n<main class=\"card\">\n"
               "<div class=\"brand\"><b>Vel</b>ka</div>\n"
               "<div class=\"mark\">%2</div>\n"
               "<h1>%3</h1>\n"
               "<p>%4<br>이 탭은 닫아도 됩니다.</p>\n"
               "</main>\n</body>\n</html>\n")
        .arg(markColor, glyph, heading, firstLine);
}

// Waits for whichever comes first, the redirect or the time limit. The listener must already be
// open and the attempt current.
void DesktopGoogleLogin::waitForCode(const std::shared_ptr<Attempt> &attempt) {
    const std::weak_ptr<Attempt> weak = attempt;
    const QPointer<clock::ClockTimer> limit =
        clock::currentClock().singleShot(kBrowserWait, attempt->context.get(), [this, weak] {
            if (const std::shared_ptr<Attempt> live = weak.lock())
                finish(live, failure(ServiceError::Kind::TimedOut, kTimedOut));
        });

    listener_->setRequestHandler([this, weak, limit](const LoopbackRequest &request) {
        const std::shared_ptr<Attempt> live = weak.lock();
        const QUrlQuery query(request.target);
        const QString stateKey = QStringLiteral("state");
        // A request without this attempt's state, such as a browser's own request for a page icon,
        // gets a 404 and the wait goes on. Only a matching state uses up the wait.
        if (!live || live != attempt_ || !query.hasQueryItem(stateKey) ||
            query.queryItemValue(stateKey, QUrl::FullyDecoded) != live->state)
            return LoopbackAnswer{404, {}, {}};

        // The wait is over whatever the request says: later requests are not taken.
        listener_->setRequestHandler({});
        // The limit covers the browser part alone; the token request that follows has its own
        // deadline.
        if (limit)
            limit->stop();
        // Empty when the redirect brings no code, as when the user declines at Google. The browser
        // then gets the cancelled page, and the attempt ends as cancelled.
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // After the answer is written, not from inside the listener.
        QTimer::singleShot(0, live->context.get(), [this, weak, code] {
            const std::shared_ptr<Attempt> current = weak.lock();
            if (!current)
                return;
            if (code.isEmpty())
                return finish(current, failure(ServiceError::Kind::Transport, kCancelled));
            exchangeCode(current, code);
        });
        return LoopbackAnswer{200, "text/html; charset=utf-8",
                              resultPage(!code.isEmpty()).toUtf8()};
    });
}

// Trades the code for Google's tokens and passes the ID token to the service. Each way to fail
// here gives the same message, and only the kind of error tells them apart.
void DesktopGoogleLogin::exchangeCode(const std::shared_ptr<Attempt> &attempt,
                                      const QString &code) {
    net::ApiRequest request;
    request.method = "POST";
    request.url = attempt->tokenEndpoint;
    request.headers = {
        {QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
    request.body = tokenRequestBody(attempt->clientId, attempt->clientSecret, code,
                                    attempt->verifier, attempt->redirectUri);
    // Like the service's own auth calls: an endpoint that never answers must not hold the
    // attempt for good.
    request.deadline = services::AuthService::kRequestDeadline;

    const std::weak_ptr<Attempt> weak = attempt;
    net::ApiClient::shared().send(
        request, attempt->context.get(), [this, weak](const net::ApiResponse &response) {
            const std::shared_ptr<Attempt> live = weak.lock();
            if (!live)
                return;
            // Neither the answer nor the request is ever printed: they carry the code, the
            // client secret and the tokens.
            if (response.outcome == net::ApiResponse::Outcome::TimedOut)
                return finish(live, failure(ServiceError::Kind::TimedOut, kTokenExchangeFailed));
            // Has to come before the status is looked at, since without an answer there is no
            // status to judge.
            if (!response.answered())
                return finish(live, failure(ServiceError::Kind::Transport, kTokenExchangeFailed));
            if (response.status != 200)
                return finish(live,
                              ServiceError::statusError(response.status, kTokenExchangeFailed));
            const std::optional<nlohmann::json> json = net::parseJson(response.body);
            // A 200 alone is not enough: the body must be an object with a non-empty text under
            // "id_token". The rest of the answer is not used.
            if (!json || !json->is_object() || !json->contains("id_token") ||
                !(*json)["id_token"].is_string() || (*json)["id_token"].get<std::string>().empty())
                return finish(live, ServiceError::format(kTokenExchangeFailed));
            const QString idToken = QString::fromStdString((*json)["id_token"].get<std::string>());
            // Separate from context because finish deletes that one only later, while this one has
            // to be gone at once.
            live->serviceLogin = std::make_unique<QObject>();
            services::AuthService::socialLogin(
                idToken, live->serviceLogin.get(), [this, weak](Result result) {
                    // Success and failure of the service's login are passed on unchanged; this is
                    // the one path on which an attempt can succeed.
                    if (const std::shared_ptr<Attempt> current = weak.lock())
                        finish(current, std::move(result));
                });
        });
}

// Ends the attempt once: a second call for the same attempt, or a call for one that has been
// replaced, no longer matches attempt_ and returns. So done is called at most one time.
void DesktopGoogleLogin::finish(const std::shared_ptr<Attempt> &attempt, Result result) {
    if (attempt != attempt_)
        return; // already ended
    // Cleared before the rest is taken down, so nothing that runs from here on can find the
    // attempt still current.
    attempt_.reset();
    closeListener();
    // At once, not later: an answer already queued must find it gone. Nothing runs inside it
    // once its own callback has reached this point.
    attempt->serviceLogin.reset();
    // The attempt may be ending from inside one of its own callbacks.
    attempt->context.release()->deleteLater();
    // Takes done and the result out of the attempt, which may be gone by the time this runs. On
    // that later turn the caller is free to start a new sign-in from inside its callback.
    QTimer::singleShot(0, this, [done = std::move(attempt->done), result = std::move(result)] {
        if (done)
            done(result);
    });
}

// Does nothing without a listener, so cancel and finish can both call it in a row. The handler is
// emptied before the close, so no request reaches an ended attempt while the object waits for its
// deferred deletion.
void DesktopGoogleLogin::closeListener() {
    if (LoopbackListener *listener = listener_) {
        listener_ = nullptr;
        listener->setRequestHandler({});
        listener->close();
        listener->deleteLater();
    }
}

} // namespace velka::desktop::auth
