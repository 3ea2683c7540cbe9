// The readers of the authentication answers and of the stored user, and the 401 rule.
#include "net/api_client.h"
#include "services/auth_records.h"
#include "services/session_expiry.h"

#include <QTest>

using velka::services::LoginResponse;
using velka::services::TokenVerificationResult;
using velka::services::UserInfo;

// Lets a table column hold an optional user, where an empty optional marks a text that must be
// refused.
Q_DECLARE_METATYPE(std::optional<UserInfo>)

namespace {

// Throws on malformed text, so the tables that go through here hold only valid JSON; broken text
// is covered by userInfoFromJson, whose parser takes the raw string.
nlohmann::json json(const char *text) {
    return nlohmann::json::parse(text);
}

// Matches the "every field" row value for value and also serves the round trip in userInfoToJson,
// so a change here must be made in that row too.
UserInfo fullUser() {
    UserInfo user;
    user.id = 42;
    user.provider = QStringLiteral("google");
    user.email = QStringLiteral("kim@example.test");
    user.nickname = QStringLiteral("김벨카");
    user.profileImage = QStringLiteral("https://img.example.test/42.png");
    user.role = QStringLiteral("admin");
    user.isAdmin = true;
    return user;
}

} // namespace

class AuthRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void userInfoFromJson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<UserInfo>>("expected");
        // Compares with a default-made UserInfo, so a missing key has to leave the member's
        // default in place.
        QTest::newRow("empty object gives the defaults") << "{}" << std::optional(UserInfo{});
        QTest::newRow("nulls count as absent")
            << R"({"id":null,"provider":null,"email":null,"role":null,"isAdmin":null})"
            << std::optional(UserInfo{});
        // The unknown key "extra" must be ignored and not make the reading fail.
        QTest::newRow("every field")
            << R"({"id":42,"provider":"google","email":"kim@example.test","nickname":"김벨카",)"
               R"("profile_image":"https://img.example.test/42.png","role":"admin","isAdmin":true,)"
               R"("extra":[1,2]})"
            << std::optional(fullUser());
        UserInfo large;
        // This is 2^53 + 1, the first whole number a double can't hold; passing the id through a
        // double would turn it into 9007199254740992 and fail the row.
        large.id = 9007199254740993LL;
        QTest::newRow("64-bit id") << R"({"id":9007199254740993})" << std::optional(large);
        // Left at its defaults: the reader knows only "profile_image", and the camel-case key
        // counts as unknown, not as an error.
        UserInfo camel;
        QTest::newRow("profileImage is not the key")
            << R"({"profileImage":"https://x"})" << std::optional(camel);
        // The empty optional shared by the rows that must be refused: a value of the wrong type
        // fails the whole user and is not replaced by a default.
        const std::optional<UserInfo> fails;
        QTest::newRow("id as text") << R"({"id":"42"})" << fails;
        // Refused although 42.0 is a whole number, because JSON written with a fraction is read as
        // a real.
        QTest::newRow("id as real") << R"({"id":42.0})" << fails;
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but is above the signed maximum
        // of 9223372036854775807; accepting it would risk a wrapped, negative id.
        QTest::newRow("id beyond 64 bits") << R"({"id":18446744073709551615})" << fails;
        QTest::newRow("provider as number") << R"({"provider":1})" << fails;
        QTest::newRow("email as object") << R"({"email":{}})" << fails;
        QTest::newRow("role as array") << R"({"role":["admin"]})" << fails;
        QTest::newRow("isAdmin as text") << R"({"isAdmin":"true"})" << fails;
        QTest::newRow("isAdmin as number") << R"({"isAdmin":1})" << fails;
        // The object inside the array is well formed, yet the outermost value has to be the user
        // itself.
        QTest::newRow("not an object") << R"([{"id":1}])" << fails;
        QTest::newRow("not JSON") << R"({"id":1)" << fails;
        QTest::newRow("empty text") << "" << fails;
    }
    void userInfoFromJson() {
        QFETCH(QString, text);
        QFETCH(std::optional<UserInfo>, expected);
        QString error;
        const std::optional<UserInfo> user = velka::services::parseUserInfoText(text, &error);
        QCOMPARE(user, expected);
        // Ties the error text to the outcome both ways: empty on success, filled in on each
        // failure.
        QCOMPARE(error.isEmpty(), expected.has_value());
    }

    void userInfoToJson() {
        UserInfo user;
        user.id = 7;
        user.email = QStringLiteral("a\"b@example.test");
        // Cleared explicitly to show that a missing value is written as null and its key isn't
        // left out.
        user.isAdmin = std::nullopt;
        // Compares exact bytes, so the order of the keys, the absence of spaces and the escaped
        // quote in the email are all fixed by this test. The untouched fields show their defaults:
        // an empty provider and the role "user".
        QCOMPARE(velka::services::userInfoText(user),
                 QByteArray("{\"id\":7,\"provider\":\"\",\"email\":\"a\\\"b@example.test\","
                            "\"nickname\":null,\"profile_image\":null,\"role\":\"user\","
                            "\"isAdmin\":null}"));
        // What the writer produces the reader must take back unchanged, including the Korean
        // nickname. The error argument is left out here, so it is optional.
        const std::optional<UserInfo> back =
            velka::services::parseUserInfoText(velka::services::userInfoText(fullUser()));
        QCOMPARE(back, std::optional(fullUser()));
    }

    void verificationFromJson_data() {
        QTest::addColumn<QString>("text");
        // When this is false the row's valid and reason values are placeholders that the test
        // doesn't compare.
        QTest::addColumn<bool>("parses");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("valid with everything")
            << R"({"valid":true,"userId":42,"expiresAt":"2026-01-01T00:00:00Z",)"
               R"("user":{"id":42,"email":"kim@example.test"}})"
            << true << true << "";
        QTest::newRow("invalid with the server's reason")
            << R"({"valid":false,"reason":"expired"})" << true << false << "expired";
        QTest::newRow("user null is none") << R"({"valid":true,"user":null})" << true << true << "";
        // This and the next three rows make "valid" a required, true boolean: absent, null, "true"
        // and 1 are all refused, so no lenient conversion can pass a token as valid.
        QTest::newRow("valid missing") << R"({"reason":"x"})" << false << false << "";
        QTest::newRow("valid null") << R"({"valid":null})" << false << false << "";
        QTest::newRow("valid as text") << R"({"valid":"true"})" << false << false << "";
        QTest::newRow("valid as number") << R"({"valid":1})" << false << false << "";
        QTest::newRow("userId as real") << R"({"valid":true,"userId":4.5})" << false << false << "";
        QTest::newRow("reason as number")
            << R"({"valid":false,"reason":3})" << false << false << "";
        QTest::newRow("user as text") << R"({"valid":true,"user":"kim"})" << false << false << "";
        // A fault inside the nested user fails the whole answer, even though "valid" is true.
        QTest::newRow("user with a bad field")
            << R"({"valid":true,"user":{"id":"1"}})" << false << false << "";
        QTest::newRow("array") << R"([true])" << false << false << "";
    }
    void verificationFromJson() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(bool, valid);
        QFETCH(QString, reason);
        // The temporary UTF-8 bytes live until the end of the full statement, so the pointer is
        // good for as long as parsing takes.
        const auto result = TokenVerificationResult::fromJson(json(text.toUtf8().constData()));
        QCOMPARE(result.has_value(), parses);
        // Without a result there is nothing to look into, and dereferencing the empty optional
        // would be undefined.
        if (!parses)
            return;
        QCOMPARE(result->valid, valid);
        // A missing reason is compared as an empty string, so rows without one expect "".
        QCOMPARE(result->reason.value_or(QString()), reason);
        // Only the "valid with everything" row gets this far with a userId, so its values can be
        // written out here; the row with a real userId has already returned.
        if (text.contains("userId")) {
            QCOMPARE(result->userId, std::optional<qint64>(42));
            QCOMPARE(result->expiresAt, std::optional<QString>("2026-01-01T00:00:00Z"));
            QVERIFY(result->user);
            QCOMPARE(result->user->email, std::optional<QString>("kim@example.test"));
        }
    }

    void loginResponseFromJson_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("token");
        QTest::newRow("token") << R"({"token":"t1","user":{}})" << true << "t1";
        QTest::newRow("access_token when token is absent")
            << R"({"access_token":"t2","user":{}})" << true << "t2";
        // A null token counts as absent, so the reader goes on to access_token.
        QTest::newRow("access_token when token is null")
            << R"({"token":null,"access_token":"t3","user":{}})" << true << "t3";
        QTest::newRow("token wins over access_token")
            << R"({"token":"t4","access_token":"t5","user":{}})" << true << "t4";
        // An empty string is still a token: the fallback depends on presence, not content, so "t6"
        // is not used.
        QTest::newRow("empty token is kept")
            << R"({"token":"","access_token":"t6","user":{}})" << true << "";
        // Having no token at all is not a parse error; the caller gets an empty token and has to
        // deal with it.
        QTest::newRow("neither gives empty") << R"({"user":{}})" << true << "";
        QTest::newRow("token as number") << R"({"token":5,"user":{}})" << false << "";
        QTest::newRow("access_token as number") << R"({"access_token":5,"user":{}})" << false << "";
        // The user is required and must be an object, unlike in the verification answer, where
        // null is accepted as no user.
        QTest::newRow("user missing") << R"({"token":"t"})" << false << "";
        QTest::newRow("user null") << R"({"token":"t","user":null})" << false << "";
        QTest::newRow("user not an object") << R"({"token":"t","user":[]})" << false << "";
        QTest::newRow("user with a bad field")
            << R"({"token":"t","user":{"isAdmin":"no"}})" << false << "";
    }
    void loginResponseFromJson() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(QString, token);
        QString error;
        const auto response = LoginResponse::fromJson(json(text.toUtf8().constData()), &error);
        QCOMPARE(response.has_value(), parses);
        // The error is empty exactly when the answer parses, so each refusal has to come with a
        // text.
        QCOMPARE(error.isEmpty(), parses);
        if (parses)
            QCOMPARE(response->token, token);
    }

    void sessionEnds_data() {
        // Outcomes are stored as int and cast back below, which spares the enum a metatype
        // declaration.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ends");
        using Outcome = velka::net::ApiResponse::Outcome;
        QTest::newRow("401") << int(Outcome::Answered) << 401 << true;
        // A refusal of permission keeps the session; of the statuses listed, only 401 ends it.
        QTest::newRow("403") << int(Outcome::Answered) << 403 << false;
        QTest::newRow("200") << int(Outcome::Answered) << 200 << false;
        QTest::newRow("500") << int(Outcome::Answered) << 500 << false;
        // No answer arrived, so there is no status to judge; a lost connection or a timeout must
        // not sign the user out.
        QTest::newRow("dropped") << int(Outcome::TransportFailure) << 0 << false;
        QTest::newRow("timed out") << int(Outcome::TimedOut) << 0 << false;
    }
    void sessionEnds() {
        QFETCH(int, outcome);
        QFETCH(int, status);
        QFETCH(bool, ends);
        velka::net::ApiResponse response;
        response.outcome = velka::net::ApiResponse::Outcome(outcome);
        response.status = status;
        int calls = 0;
        // The return value and the callback must agree. The counter is read straight afterwards,
        // so the callback has to run inside the call and not later.
        QCOMPARE(velka::services::handleSessionEnd(response, [&] { ++calls; }), ends);
        // Counting the calls, where a flag would do for yes or no, also catches a callback that
        // runs twice for one 401.
        QCOMPARE(calls, ends ? 1 : 0);
    }
};

// Reading records needs no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(AuthRecordsTest)
#include "test_auth_records.moc"
