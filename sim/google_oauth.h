#pragma once

#include "http_message.h"
#include "token_signer.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace velka::sim {

struct GoogleIdentity {
    QString email;
    QString name;
};

// Google's OAuth 2.0 endpoints for installed applications, as far as the desktop sign-in
// uses them: the consent page that sends the browser back to a loopback redirect_uri with a
// code and the caller's state, and the token endpoint that checks client, secret, single-use
// code and the PKCE S256 verifier before answering an id_token.
class GoogleOAuth {
public:
    using Clock = std::function<QDateTime()>;

    struct Settings {
        QString clientId;
        QString clientSecret;
        QString authorizationPath; // the consent page, GET; its decision comes back by POST
        bool autoApprove = false;
        QString defaultEmail;
    };

    GoogleOAuth(Settings settings, Clock clock);

    HttpResponse authorize(const HttpRequest &request);
    HttpResponse decide(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);

    QString issueIdToken(const QString &email, const QString &name);
    // The identity in an id token that our token endpoint issued for this client, unexpired.
    std::optional<GoogleIdentity> verifyIdToken(const QString &idToken) const;

    static bool isLoopbackRedirect(const QString &redirectUri);
    static QString displayNameFor(const QString &email);

private:
    struct Pending {
        QString redirectUri;
        QString state;
        QString challenge;
        QDateTime created;
    };
    struct Grant {
        QString redirectUri;
        QString challenge;
        QString email;
        QString name;
        QDateTime expires;
    };

    HttpResponse approve(const Pending &pending, const QString &email);

    Settings settings_;
    Clock clock_;
    TokenSigner signer_;
    QHash<QString, Pending> pending_;
    QHash<QString, Grant> grants_; // by code, removed on first use
};

} // namespace velka::sim
