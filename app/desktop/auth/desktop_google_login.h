#pragma once

#include "services/auth_records.h"
#include "services/service_result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace velka::desktop::auth {

class LoopbackListener;

// Signs the user in with a Google account from the desktop: the authorization-code flow for
// installed applications with a loopback redirect and PKCE (RFC 8252, RFC 7636). The consent
// page opens in the system browser, the browser comes back to a one-shot listener on
// 127.0.0.1, the code is exchanged for Google's ID token, and AuthService::socialLogin turns
// that into the service's session. Everything runs on the GUI thread.
class DesktopGoogleLogin : public QObject {
    Q_OBJECT

public:
    // Failure messages; the gate looks for these words.
    static inline const QString kNotConfigured = QStringLiteral("GOOGLE_DESKTOP_NOT_CONFIGURED");
    static inline const QString kBrowserOpenFailed = QStringLiteral("BROWSER_OPEN_FAILED");
    static inline const QString kCancelled = QStringLiteral("LOGIN_CANCELLED");
    static inline const QString kTokenExchangeFailed = QStringLiteral("TOKEN_EXCHANGE_FAILED");
    static inline const QString kTimedOut = QStringLiteral("LOGIN_TIMED_OUT");

    // How long the browser has to come back, on clock::currentClock().
    static constexpr std::chrono::seconds kBrowserWait{180};

    static inline const QString kDefaultAuthEndpoint =
        QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    static inline const QString kDefaultTokenEndpoint =
        QStringLiteral("https://oauth2.googleapis.com/token");

    explicit DesktopGoogleLogin(QObject *parent = nullptr);
    // Closes the listener; a running attempt then reports nothing.
    ~DesktopGoogleLogin() override;

    using Done = services::ServiceCallback<services::LoginResponse>;

    // Completes once the service session is stored; done runs once, on a later turn of the
    // event loop. A new call ends an earlier attempt with kCancelled.
    void signIn(Done done);
    // Closes the listener at once, freeing its port; a running attempt fails with kCancelled.
    void cancel();

    // The port of the current listener; 0 when there is none.
    quint16 listenerPort() const;

    // 48 bytes from the system's secure generator in base64url without "=": 64 characters.
    static QString randomString();
    // The S256 code challenge of verifier: 43 characters.
    static QString codeChallenge(const QString &verifier);
    static QUrl authorizationUrl(const QUrl &endpoint, const QString &clientId,
                                 const QString &redirectUri, const QString &challenge,
                                 const QString &state);
    static QByteArray tokenRequestBody(const QString &clientId, const QString &clientSecret,
                                       const QString &code, const QString &verifier,
                                       const QString &redirectUri);
    // The page the browser shows when it comes back, with or without a code.
    static QString resultPage(bool codeArrived);

private:
    struct Attempt;

    void waitForCode(const std::shared_ptr<Attempt> &attempt);
    void exchangeCode(const std::shared_ptr<Attempt> &attempt, const QString &code);
    void finish(const std::shared_ptr<Attempt> &attempt,
                services::ServiceResult<services::LoginResponse> result);
    void closeListener();

    QPointer<LoopbackListener> listener_;
    std::shared_ptr<Attempt> attempt_;
};

} // namespace velka::desktop::auth
