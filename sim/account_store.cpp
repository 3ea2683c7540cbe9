/*
 * Keeps simulated users in memory and decides whether a signed session token still speaks for one
 * of them. Signing in finds or creates the account, then puts a fresh random session id both in
 * the account and in the token's "sid" claim; a later check compares the two, so a new id shuts
 * out the older token. Ids that were replaced or logged out go to endedSessions_, which serves to
 * explain a refusal, not to cause it. Time comes from the clock given to the constructor.
 */
#include "account_store.h"

#include <QRandomGenerator>

namespace velka::sim {

// An empty nickname or profile image goes out as a default Json value, not as an empty string, so
// the key is present either way.
Json Account::userJson() const {
    Json user = Json::object();
    user.set("id", id)
        .set("provider", "google")
        .set("email", email)
        .set("nickname", nickname.isEmpty() ? Json() : Json(nickname))
        .set("profile_image", profileImage.isEmpty() ? Json() : Json(profileImage))
        .set("role", role)
        .set("isAdmin", isAdmin);
    return user;
}

QString sessionCheckReason(SessionCheck check) {
    switch (check) {
    case SessionCheck::Valid:
        return QStringLiteral("valid");
    case SessionCheck::Missing:
        return QStringLiteral("token_required");
    case SessionCheck::Invalid:
        return QStringLiteral("invalid_token");
    case SessionCheck::Expired:
        return QStringLiteral("token_expired");
    case SessionCheck::Replaced:
        return QStringLiteral("session_replaced");
    case SessionCheck::LoggedOut:
        return QStringLiteral("logged_out");
    }
    return {};
}

// The scheme match is case-sensitive and needs the space. Trimming comes first, so a bare "Bearer
// " loses its space and yields nullopt, while "Bearer   abc" yields "abc".
std::optional<QString> bearerToken(const QByteArray &authorization) {
    const QByteArray value = authorization.trimmed();
    if (!value.startsWith("Bearer "))
        return std::nullopt;
    return QString::fromLatin1(value.mid(7).trimmed());
}

AccountStore::AccountStore(Clock clock, int lifetimeSeconds, bool realtimeByDefault)
    : clock_(std::move(clock)), lifetimeSeconds_(lifetimeSeconds),
      realtimeByDefault_(realtimeByDefault), signer_(QStringLiteral("velka-sim-session")) {}

Account &AccountStore::account(const QString &email, const QString &displayName) {
    const QString key = email.trimmed().toLower();
    auto it = accounts_.find(key);
    if (it == accounts_.end()) {
        Account created;
        created.id = nextId_++;
        created.email = email.trimmed();
        created.nickname = displayName.isEmpty() ? created.email.section('@', 0, 0) : displayName;
        created.realtimeAllowed = realtimeByDefault_;
        it = accounts_.insert(key, created);
    }
    return *it;
}

Account *AccountStore::find(const QString &email) {
    const auto it = accounts_.find(email.trimmed().toLower());
    return it == accounts_.end() ? nullptr : &*it;
}

const Account *AccountStore::find(const QString &email) const {
    const auto it = accounts_.constFind(email.trimmed().toLower());
    return it == accounts_.constEnd() ? nullptr : &*it;
}

// When the state is not Normal, the caller still gets the account, but with an empty token, and
// registered stays as it was.
AccountStore::SignIn AccountStore::signIn(const QString &email, const QString &displayName) {
    SignIn result;
    result.account = &account(email, displayName);
    if (result.account->state != AccountState::Normal)
        return result;
    // Read before the flag is set on the next line; the other order would report no sign-in as the
    // first.
    result.created = !result.account->registered;
    result.account->registered = true;
    result.token = startSession(*result.account);
    return result;
}

QString AccountStore::startSession(Account &account) {
    // Recorded before the id is overwritten, so that the older token is answered with Replaced
    // instead of a plain Invalid.
    if (!account.sessionId.isEmpty())
        endedSessions_.insert(account.sessionId, SessionCheck::Replaced);
    account.sessionId = QString::number(QRandomGenerator::system()->generate64(), 16);
    // One clock reading serves the account's expiry and the token's "iat" and "exp", so they
    // cannot differ by a second.
    const QDateTime now = clock_();
    // Whole seconds, as in the token's "exp".
    account.sessionExpiresAt =
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() + lifetimeSeconds_, Qt::UTC);
    Json claims = Json::object();
    claims.set("sub", QString::number(account.id))
        .set("email", account.email)
        .set("sid", account.sessionId)
        .set("iat", now.toSecsSinceEpoch())
        .set("exp", now.toSecsSinceEpoch() + lifetimeSeconds_);
    return signer_.sign(claims);
}

// The expiry instant itself is already too late: the comparison is strict, which lets expire() end
// a session by setting its expiry to now.
bool AccountStore::isLive(const Account &account) const {
    return !account.sessionId.isEmpty() && clock_() < account.sessionExpiresAt;
}

SessionResult AccountStore::check(const QString &token) {
    SessionResult result;
    if (token.isEmpty())
        return result;
    const std::optional<QJsonObject> claims = signer_.verify(token);
    // From here on Invalid is the answer unless a later step sets another; the empty token above
    // keeps the default, Missing.
    result.check = SessionCheck::Invalid;
    if (!claims)
        return result;
    const QString sid = claims->value("sid").toString();
    result.expiresAt =
        QDateTime::fromSecsSinceEpoch(qint64(claims->value("exp").toDouble()), Qt::UTC);
    Account *account = find(claims->value("email").toString());
    if (!account)
        return result;
    result.account = account;
    // The id is compared before the expiry, so a replaced token reports its replacement even after
    // its own time has run out. Ids that were never recorded fall back to Invalid.
    if (account->sessionId != sid) {
        result.check = endedSessions_.value(sid, SessionCheck::Invalid);
        return result;
    }
    // Goes by the account's expiry, not the token's "exp", since expire() can shorten the former
    // but not a token already handed out.
    if (!isLive(*account)) {
        result.check = SessionCheck::Expired;
        return result;
    }
    result.check = SessionCheck::Valid;
    return result;
}

// A blank header counts as Missing, another scheme as Invalid.
SessionResult AccountStore::checkBearer(const QByteArray &authorization) {
    if (authorization.trimmed().isEmpty())
        return {};
    const std::optional<QString> token = bearerToken(authorization);
    if (!token) {
        SessionResult result;
        result.check = SessionCheck::Invalid;
        return result;
    }
    return check(*token);
}

// Clearing the id is enough to end the session, since isLive() refuses an empty one. A second
// logout changes nothing.
void AccountStore::logout(Account &account) {
    if (account.sessionId.isEmpty())
        return;
    endedSessions_.insert(account.sessionId, SessionCheck::LoggedOut);
    account.sessionId.clear();
}

// Keeps the session id, so check() gets past the id comparison and answers Expired. Returns false
// when there is no account or no session to end.
bool AccountStore::expire(const QString &email) {
    Account *account = find(email);
    if (!account || account->sessionId.isEmpty())
        return false;
    account->sessionExpiresAt = clock_();
    return true;
}

} // namespace velka::sim
