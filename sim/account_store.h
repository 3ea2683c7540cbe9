#pragma once

#include "json_value.h"
#include "sim_server.h"
#include "token_signer.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace velka::sim {

struct Account {
    qint64 id = 0;
    QString email;
    QString nickname;
    QString profileImage;
    QString role = QStringLiteral("user");
    bool isAdmin = false;
    AccountState state = AccountState::Normal;
    bool realtimeAllowed = true;
    bool registered = false; // signed in at least once (201 the first time, 200 after)
    QString sessionId;       // the one live session; empty when none
    QDateTime sessionExpiresAt;

    Json userJson() const;
};

// Why a session token is or is not accepted.
enum class SessionCheck { Valid, Missing, Invalid, Expired, Replaced, LoggedOut };
QString sessionCheckReason(SessionCheck check);

// The token of an "Authorization: Bearer ..." value; nullopt for any other scheme.
std::optional<QString> bearerToken(const QByteArray &authorization);

struct SessionResult {
    SessionCheck check = SessionCheck::Missing;
    Account *account = nullptr;
    QDateTime expiresAt;
};

// Accounts and their sessions: one live session per account, signed tokens that expire,
// a newer sign-in ending the older session, logout revoking it.
class AccountStore {
public:
    using Clock = std::function<QDateTime()>;

    AccountStore(Clock clock, int lifetimeSeconds, bool realtimeByDefault);

    Account &account(const QString &email, const QString &displayName = {});
    Account *find(const QString &email);
    const Account *find(const QString &email) const;

    struct SignIn {
        Account *account = nullptr;
        bool created = false; // the account's first sign-in
        QString token;        // empty when the account's state refuses a session
    };
    // A social login: creates the account when new and starts its session, unless the account
    // must first be linked to another provider.
    SignIn signIn(const QString &email, const QString &displayName);
    // Starts the account's new session; the previous one answers "session_replaced".
    QString startSession(Account &account);
    // True while the account's current session is accepted.
    bool isLive(const Account &account) const;
    SessionResult check(const QString &token);
    // From an "Authorization: Bearer ..." value.
    SessionResult checkBearer(const QByteArray &authorization);
    void logout(Account &account);
    bool expire(const QString &email);

private:
    Clock clock_;
    int lifetimeSeconds_;
    bool realtimeByDefault_;
    TokenSigner signer_;
    QHash<QString, Account> accounts_; // by lower-cased email
    QHash<QString, SessionCheck> endedSessions_;
    qint64 nextId_ = 1001;
};

} // namespace velka::sim
