// The Google stand-in: the loopback redirect rules of the consent page and the checks of the
// token endpoint (client, secret, single-use code, PKCE S256 verifier).

#include "sim_contract_fixture.h"

#include <QCryptographicHash>
#include <QUrlQuery>

using namespace velka::sim;

namespace {

const QString clientId = "000000000000-desktopclientdemo000000000000000.apps.googleusercontent.com";
const QString clientSecret = "GOCSPX-demo_desktop_secret_00000000";
// Its 63 characters lie within the 43 to 128 that PKCE allows. It contains both a "d" and a "0",
// which the wrong-verifier cases swap for other characters to get a different verifier of the same
// length.
const QString verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk0123456789abcdefghij";

// The S256 method of PKCE: the SHA-256 digest in URL-safe base64 without padding. 32 bytes of
// digest give 43 characters, and a trailing "=" would make the challenge differ.
QString challengeOf(const QString &text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a good authorization request with single parameters replaced. An override with a null
// QString removes the parameter, while an empty but non-null one would still be sent with no
// value.
QString authorizationPath(const QMap<QString, QString> &overrides = {}) {
    QMap<QString, QString> params{{"client_id", clientId},
                                  {"redirect_uri", "http://127.0.0.1:53682"},
                                  {"response_type", "code"},
                                  {"scope", "openid email profile"},
                                  {"code_challenge", challengeOf(verifier)},
                                  {"code_challenge_method", "S256"},
                                  {"state", "st-Zx9_q"},
                                  {"prompt", "select_account"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        params[it.key()] = it.value();
    QUrlQuery query;
    // Values are percent-encoded by hand because QUrlQuery leaves a "+" as it is, and a form
    // decoder reads that as a space. The state "abc 123/+" goes out as abc%20123%2F%2B.
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!it.value().isNull())
            query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    }
    return "/google/o/oauth2/v2/auth?" + query.query(QUrl::FullyEncoded);
}

// Joins the fields into a form body and leaves out null ones, so a null value means the field is
// absent. With a = "1/2" and b null the result is a=1%2F2.
QByteArray form(const QMap<QString, QString> &fields) {
    QByteArray out;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isNull())
            continue;
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return out;
}

} // namespace

// Two simulators run side by side because automatic approval is a start option. A code has to be
// exchanged at the one that issued it, so exchange takes the fixture as an argument.
class TestSimGoogleSignIn : public QObject {
    Q_OBJECT

    SimContractFixture consent;     // shows the consent page
    SimContractFixture autoApprove; // redirects at once

    // A fresh code from the auto-approving stand-in.
    QString freshCode() {
        // Without a consent page the answer is already the redirect, and the code sits in its
        // Location header. It is decoded here because form encodes it again for the exchange.
        // Codes are single-use, so each exchange that should stand alone calls this anew.
        const HttpResult answer = autoApprove.send("GET", authorizationPath());
        return QUrlQuery(QUrl(QString::fromUtf8(answer.header("Location"))))
            .queryItemValue("code", QUrl::FullyDecoded);
    }

    // Only the header follows contentType; the fields are form-encoded either way.
    HttpResult exchange(SimContractFixture &f, const QMap<QString, QString> &fields,
                        const QByteArray &contentType = "application/x-www-form-urlencoded") {
        return f.send("POST", "/google/token", {{"Content-Type", contentType}}, form(fields));
    }

    // The exchange that must succeed: its verifier hashes to the challenge and its redirect_uri
    // equals the one in authorizationPath. The refusal tests change one field of it, so a change
    // to either function has to be matched in the other.
    QMap<QString, QString> goodExchange(const QString &code) {
        return {{"client_id", clientId},
                {"client_secret", clientSecret},
                {"code", code},
                {"code_verifier", verifier},
                {"grant_type", "authorization_code"},
                {"redirect_uri", "http://127.0.0.1:53682"}};
    }

private slots:
    void initTestCase() {
        QVERIFY(consent.start());
        SimOptions options;
        options.autoApprove = true;
        // No page asks for an account here, so the email comes from the options.
        options.googleEmail = "auto@velka.test";
        QVERIFY(autoApprove.start(options));
    }

    void consentPageThenRedirectWithCodeAndState() {
        const HttpResult page = consent.send("GET", authorizationPath());
        QCOMPARE(page.status, 200);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.contains("<form") && html.contains("name=\"decision\""));
        // The page carries an id for the pending authorization in a form field. The decision has
        // to send it back, which ties the answer to the original client, redirect, state and
        // challenge.
        const QRegularExpressionMatch request =
            QRegularExpression("name=\"request\" value=\"([^\"]+)\"").match(html);
        QVERIFY(request.hasMatch());

        const HttpResult decided =
            consent.send("POST", "/google/o/oauth2/v2/auth",
                         {{"Content-Type", "application/x-www-form-urlencoded"}},
                         form({{"request", request.captured(1)},
                               {"email", "picked@velka.test"},
                               {"decision", "allow"}}));
        QCOMPARE(decided.status, 302);
        const QUrl back(QString::fromUtf8(decided.header("Location")));
        // Rebuilt from its parts to compare the origin alone, as the query holds a code that
        // changes from run to run.
        QCOMPARE(back.scheme() + "://" + back.host() + ":" + QString::number(back.port()),
                 "http://127.0.0.1:53682");
        const QUrlQuery query(back);
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), "st-Zx9_q");
        const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
        QVERIFY(code.startsWith("4/")); // Google's form, with a slash to decode

        // The code goes back to the simulator that showed the page; the auto-approving one did not
        // issue it.
        const HttpResult tokens = exchange(consent, goodExchange(code));
        QCOMPARE(tokens.status, 200);
        const QString idToken = tokens.object().value("id_token").toString();
        QVERIFY(!idToken.isEmpty());
        // The id token is taken on to the service's own login, which shows that both halves fit
        // together. The picked email must come out at the end, and 201 marks an account seen for
        // the first time.
        const HttpResult login = consent.socialLogin(idToken);
        QCOMPARE(login.status, 201);
        QCOMPARE(login.object().value("user").toObject().value("email").toString(),
                 "picked@velka.test");
        // A spent request id cannot be decided again.
        QCOMPARE(consent
                     .send("POST", "/google/o/oauth2/v2/auth",
                           {{"Content-Type", "application/x-www-form-urlencoded"}},
                           form({{"request", request.captured(1)}, {"decision", "allow"}}))
                     .status,
                 400);
    }

    void refusalComesBackWithoutCode() {
        const HttpResult page = consent.send("GET", authorizationPath());
        const QString id = QRegularExpression("name=\"request\" value=\"([^\"]+)\"")
                               .match(QString::fromUtf8(page.body))
                               .captured(1);
        const HttpResult decided =
            consent.send("POST", "/google/o/oauth2/v2/auth",
                         {{"Content-Type", "application/x-www-form-urlencoded"}},
                         form({{"request", id}, {"decision", "deny"}}));
        // A refusal is still a redirect to the client. It carries an error and the state, so the
        // client can match it to its request.
        QCOMPARE(decided.status, 302);
        const QUrlQuery query(QUrl(QString::fromUtf8(decided.header("Location"))));
        QCOMPARE(query.queryItemValue("error"), "access_denied");
        QCOMPARE(query.queryItemValue("state"), "st-Zx9_q");
        QVERIFY(!query.hasQueryItem("code"));
    }

    void autoApproveRedirectsAtOnce() {
        // A space, a slash and a plus are characters that come back unchanged only if the state is
        // encoded and decoded correctly in both directions.
        const HttpResult answer =
            autoApprove.send("GET", authorizationPath({{"state", "abc 123/+"}}));
        QCOMPARE(answer.status, 302);
        const QUrlQuery query(QUrl(QString::fromUtf8(answer.header("Location"))));
        QCOMPARE(query.queryItemValue("state", QUrl::FullyDecoded), "abc 123/+");
        QVERIFY(!query.queryItemValue("code").isEmpty());
    }

    void authorizationRefusals_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("redirect to another host") << "redirect_uri"
                                                  << "http://example.com:53682" << 400;
        QTest::newRow("redirect by name") << "redirect_uri"
                                          << "http://localhost:53682" << 400;
        QTest::newRow("redirect over https") << "redirect_uri"
                                             << "https://127.0.0.1:53682" << 400;
        QTest::newRow("redirect without port") << "redirect_uri"
                                               << "http://127.0.0.1" << 400;
        QTest::newRow("no redirect") << "redirect_uri" << QString() << 400;
        QTest::newRow("unknown client") << "client_id"
                                        << "123-other.apps.googleusercontent.com" << 401;
        QTest::newRow("plain challenge") << "code_challenge_method"
                                         << "plain" << 400;
        QTest::newRow("no challenge") << "code_challenge" << QString() << 400;
        QTest::newRow("token response type") << "response_type"
                                             << "token" << 400;
    }
    void authorizationRefusals() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        // Asked of the auto-approving simulator, where a check that failed to refuse would show at
        // once as a redirect with a code.
        const HttpResult answer = autoApprove.send("GET", authorizationPath({{key, value}}));
        QCOMPARE(answer.status, status);
        QVERIFY(answer.header("Location").isEmpty()); // never sent back to an unchecked address
    }

    void tokenExchangeRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Swapping letters keeps the length at 63, so this row fails on the hash and not on the
        // length. A wrong verifier is an invalid_grant, while a missing one makes the request
        // itself invalid.
        QTest::newRow("wrong verifier")
            << "code_verifier" << QString(verifier).replace('d', 'e') << 400 << "invalid_grant";
        QTest::newRow("short verifier") << "code_verifier"
                                        << "abc" << 400 << "invalid_grant";
        QTest::newRow("no verifier") << "code_verifier" << QString() << 400 << "invalid_request";
        QTest::newRow("wrong secret") << "client_secret"
                                      << "GOCSPX-wrong" << 401 << "invalid_client";
        QTest::newRow("other client")
            << "client_id"
            << "1-x.apps.googleusercontent.com" << 401 << "invalid_client";
        // A loopback address with a port, so its form is acceptable; it is refused because the
        // code was issued for port 53682.
        QTest::newRow("other redirect") << "redirect_uri"
                                        << "http://127.0.0.1:9" << 400 << "redirect_uri_mismatch";
        QTest::newRow("unknown code") << "code"
                                      << "4/0Aunknown" << 400 << "invalid_grant";
        QTest::newRow("grant type") << "grant_type"
                                    << "refresh_token" << 400 << "unsupported_grant_type";
    }
    void tokenExchangeRules() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, error);
        // A new code for each row, because a failed attempt can spend the code and the next row
        // would then fail for that reason instead of its own.
        QMap<QString, QString> fields = goodExchange(freshCode());
        fields[key] = value;
        const HttpResult answer = exchange(autoApprove, fields);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.object().value("error").toString(), error);
        QVERIFY(!answer.object().contains("id_token"));
    }

    void codeIsSingleUse() {
        const QString code = freshCode();
        QMap<QString, QString> wrong = goodExchange(code);
        // Again a verifier of the right length with another hash, so the exchange fails while the
        // code itself is still good.
        wrong["code_verifier"] = QString(verifier).replace('0', '1');
        QCOMPARE(exchange(autoApprove, wrong).status, 400);
        // The failed attempt spent the code: the right verifier is too late.
        QCOMPARE(exchange(autoApprove, goodExchange(code)).object().value("error").toString(),
                 "invalid_grant");

        // The opposite order: a successful exchange spends the code as well, so repeating the same
        // request is refused.
        const QString second = freshCode();
        QCOMPARE(exchange(autoApprove, goodExchange(second)).status, 200);
        QCOMPARE(exchange(autoApprove, goodExchange(second)).status, 400);
        // A JSON body is not the form Google takes.
        QCOMPARE(exchange(autoApprove, goodExchange(freshCode()), "application/json").status, 400);
    }

    void codeExpiresAfterTenMinutes() {
        const QString code = freshCode();
        // 601 seconds is one past ten minutes. The clock belongs to a shared fixture and is put
        // back before the check, since a failing QCOMPARE returns from the test at once and would
        // leave later tests in the future.
        autoApprove.now = autoApprove.now.addSecs(601);
        const HttpResult answer = exchange(autoApprove, goodExchange(code));
        autoApprove.now = autoApprove.now.addSecs(-601);
        QCOMPARE(answer.object().value("error").toString(), "invalid_grant");
    }
};

QTEST_GUILESS_MAIN(TestSimGoogleSignIn)
#include "test_sim_google_signin.moc"
