/*
 * Plays Google's part in a sign-in by authorization code with PKCE. authorize() checks the app's
 * request and either approves it at once or parks it in pending_ behind a consent page, whose form
 * decide() handles. Approval stores a grant under a random code and sends the browser back to the
 * app; token() swaps that code for an ID token, which verifyIdToken() later accepts. Parked
 * requests and grants are both removed when used, and one signer both signs and verifies the ID
 * tokens.
 */
#include "google_oauth.h"

#include "json_value.h"
#include "web_pages.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>

namespace velka::sim {

namespace {

// The argument counts random bytes, not characters: base64url turns 18 bytes into 24 characters
// and 48 into 64.
QString randomText(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(base64Url(raw));
}

// The token endpoint answers a program, hence JSON; the browser-facing steps show an HTML page for
// their errors instead.
HttpResponse oauthError(int status, const QString &error, const QString &description) {
    Json body = Json::object();
    body.set("error", error).set("error_description", description);
    return HttpResponse::json(status, body.toText());
}

// Extends a query the app's redirect URI already has. Appending at the end works because
// isLoopbackRedirect() has refused URIs with a fragment.
QString withQuery(const QString &uri, const QString &query) {
    return uri + (uri.contains('?') ? u'&' : u'?') + query;
}

// RFC 7636: 43 to 128 characters of [A-Za-z0-9-._~].
bool isValidVerifier(const QString &verifier) {
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    for (const QChar c : verifier) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                        c == u'~';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

GoogleOAuth::GoogleOAuth(Settings settings, Clock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)),
      signer_(QStringLiteral("velka-sim-google")) {}

// The port must be written out: QUrl gives -1 for a missing one, which fails the test even though
// http has a default port.
bool GoogleOAuth::isLoopbackRedirect(const QString &redirectUri) {
    const QUrl url(redirectUri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"http" || url.port() <= 0 || !url.userInfo().isEmpty() ||
        url.hasFragment())
        return false;
    // An IP literal only: a name such as localhost may resolve elsewhere (RFC 8252, 8.3).
    QHostAddress address;
    if (!address.setAddress(url.host()))
        return false;
    return address.isLoopback();
}

QString GoogleOAuth::displayNameFor(const QString &email) {
    if (email.compare(QStringLiteral("demo@velka.test"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("김벨카");
    return email.section('@', 0, 0);
}

HttpResponse GoogleOAuth::authorize(const HttpRequest &request) {
    const QUrlQuery &query = request.query;
    const QString clientId = queryValue(query, "client_id");
    const QString redirectUri = queryValue(query, "redirect_uri");
    // The client and the redirect address are checked before anything else, and a failure shows a
    // page instead of redirecting, since the address to return to is not yet established.
    if (clientId != settings_.clientId)
        return HttpResponse::html(401, oauthErrorPage("401 오류: invalid_client",
                                                      "OAuth 클라이언트를 찾을 수 없습니다."));
    if (!isLoopbackRedirect(redirectUri))
        return HttpResponse::html(400, oauthErrorPage("400 오류: redirect_uri_mismatch",
                                                      "redirect_uri는 루프백 주소여야 합니다."));
    // Holds the first problem found; later tests are then skipped. The challenge must have 43
    // characters because a SHA-256 digest has 32 bytes, or 256 bits, and base64url without padding
    // packs 6 bits into a character: 256 / 6, rounded up, is 43.
    QString problem;
    if (queryValue(query, "response_type") != u"code")
        problem = QStringLiteral("response_type은 code여야 합니다.");
    else if (!queryValue(query, "scope").split(' ').contains(QStringLiteral("openid")))
        problem = QStringLiteral("scope에 openid가 없습니다.");
    else if (queryValue(query, "code_challenge_method") != u"S256")
        problem = QStringLiteral("code_challenge_method는 S256이어야 합니다.");
    else if (queryValue(query, "code_challenge").size() != 43)
        problem = QStringLiteral("code_challenge가 올바르지 않습니다.");
    if (!problem.isEmpty())
        return HttpResponse::html(400, oauthErrorPage("400 오류: invalid_request", problem));

    Pending pending;
    pending.redirectUri = redirectUri;
    pending.state = queryValue(query, "state");
    pending.challenge = queryValue(query, "code_challenge");
    pending.created = clock_();
    // Skips the consent page and signs in the default user, so nothing is parked.
    if (settings_.autoApprove)
        return approve(pending, settings_.defaultEmail);
    // Only this id goes into the page. The redirect address, state and challenge stay here, so the
    // submitted form cannot change them.
    const QString id = randomText(18);
    pending_.insert(id, pending);
    return HttpResponse::html(200,
                              consentPage(settings_.authorizationPath, id, settings_.defaultEmail));
}

HttpResponse GoogleOAuth::decide(const HttpRequest &request) {
    const QUrlQuery fields = formQuery(request.body);
    const QString id = queryValue(fields, "request");
    const auto it = pending_.find(id);
    // An unknown id and one older than 1800 seconds get the same page. At exactly 1800 seconds the
    // request is still good.
    if (it == pending_.end() || it->created.secsTo(clock_()) > 1800)
        return HttpResponse::html(400, oauthErrorPage("400 오류: invalid_request",
                                                      "로그인 요청이 만료되었습니다. 앱에서 다시 "
                                                      "시도해 주세요."));
    // Copied because the erase invalidates the iterator. Removing the request before the decision
    // is read makes it single-use: submitting the form twice gets the expired page the second
    // time.
    const Pending pending = *it;
    pending_.erase(it);
    // Anything but "allow", a missing field included, counts as a refusal.
    if (queryValue(fields, "decision") != u"allow") {
        // As Google does when the user refuses: back to the app with an error and no code.
        QString query = QStringLiteral("error=access_denied");
        if (!pending.state.isEmpty())
            query += "&state=" + QString::fromLatin1(QUrl::toPercentEncoding(pending.state));
        return HttpResponse::redirect(withQuery(pending.redirectUri, query));
    }
    // Blank input or text without "@" falls back to the default user instead of being an error.
    QString email = queryValue(fields, "email").trimmed();
    if (email.isEmpty() || !email.contains('@'))
        email = settings_.defaultEmail;
    return approve(pending, email);
}

// Shared by the automatic and the consent path. The grant keeps what token() must compare later:
// the redirect address and the challenge, along with the identity to issue.
HttpResponse GoogleOAuth::approve(const Pending &pending, const QString &email) {
    const QString code = QStringLiteral("4/0A") + randomText(48);
    Grant grant;
    grant.redirectUri = pending.redirectUri;
    grant.challenge = pending.challenge;
    grant.email = email;
    grant.name = displayNameFor(email);
    // The code can be redeemed for ten minutes.
    grant.expires = clock_().addSecs(600);
    grants_.insert(code, grant);

    // state first, then code, as Google writes them; "/" in the code is sent encoded.
    QString query;
    // The state is returned to the app only if it sent one, percent-encoded so that characters
    // such as "&" cannot split the query.
    if (!pending.state.isEmpty())
        query += "state=" + QString::fromLatin1(QUrl::toPercentEncoding(pending.state)) + '&';
    query += "code=" + QString::fromLatin1(QUrl::toPercentEncoding(code));
    query += "&scope=" + QString::fromLatin1(QUrl::toPercentEncoding(
                             "email profile openid https://www.googleapis.com/auth/userinfo.email "
                             "https://www.googleapis.com/auth/userinfo.profile"));
    query += "&authuser=0&prompt=consent";
    return HttpResponse::redirect(withQuery(pending.redirectUri, query));
}

// The checks up to the lookup of the code leave the grant alone, so a request with a bad client
// secret or a missing verifier can be sent again with the same code. After the lookup, any failure
// costs the code.
HttpResponse GoogleOAuth::token(const HttpRequest &request) {
    // A prefix match, so that a parameter such as "; charset=UTF-8" is allowed.
    if (!request.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request", "Content-Type must be form-encoded.");
    const QUrlQuery fields = formQuery(request.body);
    if (queryValue(fields, "grant_type") != u"authorization_code")
        return oauthError(400, "unsupported_grant_type", "Invalid grant_type.");
    // The secret is compared through constantTimeEquals, so timing should not tell how much of it
    // matched; the client id is public and needs no such care.
    if (queryValue(fields, "client_id") != settings_.clientId ||
        !constantTimeEquals(queryValue(fields, "client_secret").toUtf8(),
                            settings_.clientSecret.toUtf8()))
        return oauthError(401, "invalid_client", "Unauthorized");
    const QString code = queryValue(fields, "code");
    const QString verifier = queryValue(fields, "code_verifier");
    if (code.isEmpty())
        return oauthError(400, "invalid_request", "Missing required parameter: code");
    if (verifier.isEmpty())
        return oauthError(400, "invalid_request", "Missing required parameter: code_verifier");
    // A code is spent by any attempt to redeem it, so a wrong verifier cannot be retried.
    const auto it = grants_.find(code);
    if (it == grants_.end())
        return oauthError(400, "invalid_grant", "Bad Request");
    const Grant grant = *it;
    // Must come before the checks below, as their early returns would otherwise leave the code
    // usable.
    grants_.erase(it);
    if (grant.expires <= clock_())
        return oauthError(400, "invalid_grant", "Bad Request");
    // Compared as text with the address given to authorize(), so even a trailing slash makes a
    // difference.
    if (queryValue(fields, "redirect_uri") != grant.redirectUri)
        return oauthError(400, "redirect_uri_mismatch", "Bad Request");
    // Repeats the app's S256 step: the verifier's SHA-256 digest in base64url must equal the
    // challenge stored with the grant. This ties the code to whoever began the sign-in.
    const QString challenge = QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
    if (!isValidVerifier(verifier) ||
        !constantTimeEquals(challenge.toLatin1(), grant.challenge.toLatin1()))
        return oauthError(400, "invalid_grant", "Invalid code verifier.");

    Json body = Json::object();
    body.set("access_token", QStringLiteral("ya29.") + randomText(60))
        .set("expires_in", 3599)
        .set("scope", "openid https://www.googleapis.com/auth/userinfo.email "
                      "https://www.googleapis.com/auth/userinfo.profile")
        .set("token_type", "Bearer")
        .set("id_token", issueIdToken(grant.email, grant.name));
    return HttpResponse::json(200, body.toText()).withHeader("Cache-Control", "no-store");
}

QString GoogleOAuth::issueIdToken(const QString &email, const QString &name) {
    const QDateTime now = clock_();
    // The subject derives from the lower-cased email alone, so a user keeps the same "sub" across
    // sign-ins and restarts, however the address is capitalised.
    const QByteArray digest =
        QCryptographicHash::hash(email.toLower().toUtf8(), QCryptographicHash::Sha256);
    QString subject = QStringLiteral("1");
    // Adds 20 digits to the leading "1", one per digest byte, to reach 21 characters. A byte of
    // 171 gives 171 % 10 = 1. The cast to quint8 matters: where char is signed, that byte would be
    // negative and give no digit.
    for (int i = 0; subject.size() < 21; ++i)
        subject += QChar(u'0' + quint8(digest[i % digest.size()]) % 10);
    Json claims = Json::object();
    // verifyIdToken() relies on "iss", "aud", "exp", "email" and "name" from this set, so a change
    // to their names or values must be made there too.
    claims.set("iss", "https://accounts.google.com")
        .set("azp", settings_.clientId)
        .set("aud", settings_.clientId)
        .set("sub", subject)
        .set("email", email)
        .set("email_verified", true)
        .set("name", name.isEmpty() ? displayNameFor(email) : name)
        .set("iat", now.toSecsSinceEpoch())
        .set("exp", now.toSecsSinceEpoch() + 3600);
    return signer_.sign(claims);
}

std::optional<GoogleIdentity> GoogleOAuth::verifyIdToken(const QString &idToken) const {
    const std::optional<QJsonObject> claims = signer_.verify(idToken);
    // The signature shows that the token was issued by this signer; "aud" and "iss" then show that
    // it is meant for this client.
    if (!claims || claims->value("aud").toString() != settings_.clientId ||
        claims->value("iss").toString() != u"https://accounts.google.com")
        return std::nullopt;
    // The second named in "exp" is already too late. JSON numbers are doubles, which hold whole
    // seconds exactly.
    if (qint64(claims->value("exp").toDouble()) <= clock_().toSecsSinceEpoch())
        return std::nullopt;
    GoogleIdentity identity;
    identity.email = claims->value("email").toString();
    identity.name = claims->value("name").toString();
    // An identity without an email is refused, while an empty name is passed on for the caller to
    // handle.
    if (identity.email.isEmpty())
        return std::nullopt;
    return identity;
}

} // namespace velka::sim
