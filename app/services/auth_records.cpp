/*
 * Converts between JSON and the records for a user, a token check and a sign-in. Each record is
 * read by first requiring an object, then taking its fields through a FieldReader, which remembers
 * the first type fault; that fault is checked once after a group of fields and not after each. The
 * error pointer may be null and is written only on failure. In the other direction, toJson and
 * userInfoText produce the text that parseUserInfoText reads back.
 */
#include "services/auth_records.h"

#include "models/json_value_reading.h"
#include "net/json_text.h"

namespace velka::services {

namespace {

// Reads the fields of one JSON object; the first fault is kept as the error.
class FieldReader {
public:
    // Keeps a reference to the object, which must outlive the reader. The prefix places the fault:
    // "user." and "id" give "user.id is not an integer".
    FieldReader(const nlohmann::json &object, QString prefix)
        : object_(object), prefix_(std::move(prefix)) {}

    bool failed() const { return !error_.isEmpty(); }
    const QString &error() const { return error_; }

    void fail(const QString &key, const char *what) {
        if (error_.isEmpty())
            error_ = prefix_ + key + QLatin1String(what);
    }

    // Null counts as absent.
    const nlohmann::json *find(const char *key) const { return models::member(object_, key); }

    // An empty result means either absent or of the wrong type; only failed() tells the two apart.
    // The same holds for the string and boolean readers.
    std::optional<qint64> optionalInteger(const char *key) {
        const nlohmann::json *value = find(key);
        if (!value)
            return std::nullopt;
        const std::optional<qint64> number = models::integerValue(*value);
        if (!number)
            fail(QLatin1String(key), " is not an integer");
        return number;
    }

    std::optional<QString> optionalString(const char *key) {
        const nlohmann::json *value = find(key);
        if (!value)
            return std::nullopt;
        // The type is tested first because get_ref throws on a mismatch.
        if (!value->is_string()) {
            fail(QLatin1String(key), " is not a string");
            return std::nullopt;
        }
        return QString::fromStdString(value->get_ref<const std::string &>());
    }

    std::optional<bool> optionalBool(const char *key) {
        const nlohmann::json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean()) {
            fail(QLatin1String(key), " is not a boolean");
            return std::nullopt;
        }
        return value->get<bool>();
    }

private:
    const nlohmann::json &object_;
    QString prefix_;
    QString error_;
};

bool requireObject(const nlohmann::json &json, const QString &what, QString *error) {
    if (json.is_object())
        return true;
    if (error)
        *error = what + QStringLiteral(" is not a JSON object");
    return false;
}

// Lets a caller record the message and return the empty result in one statement.
template <typename T> std::optional<T> failWith(const QString &message, QString *error) {
    if (error)
        *error = message;
    return std::nullopt;
}

nlohmann::ordered_json orNull(const std::optional<QString> &text) {
    // A default-constructed JSON value is null, so absent text is written as an explicit null and
    // the key stays in place.
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json();
}

std::optional<UserInfo> readUser(const nlohmann::json &json, const QString &name, QString *error) {
    if (!requireObject(json, name, error))
        return std::nullopt;
    FieldReader reader(json, name + u'.');
    UserInfo user;
    // After a fault value_or still fills in a default, but the failed() check below discards the
    // whole record. An empty object is accepted and gives id 0, an empty provider and the role
    // "user".
    user.id = reader.optionalInteger("id").value_or(0);
    user.provider = reader.optionalString("provider").value_or(QString());
    user.email = reader.optionalString("email");
    user.nickname = reader.optionalString("nickname");
    user.profileImage = reader.optionalString("profile_image");
    user.role = reader.optionalString("role").value_or(QStringLiteral("user"));
    user.isAdmin = reader.optionalBool("isAdmin").value_or(false);
    if (reader.failed())
        return failWith<UserInfo>(reader.error(), error);
    return user;
}

} // namespace

std::optional<UserInfo> UserInfo::fromJson(const nlohmann::json &json, QString *error) {
    return readUser(json, QStringLiteral("user"), error);
}

nlohmann::ordered_json UserInfo::toJson() const {
    nlohmann::ordered_json json;
    json["id"] = id;
    json["provider"] = provider.toStdString();
    json["email"] = orNull(email);
    json["nickname"] = orNull(nickname);
    json["profile_image"] = orNull(profileImage);
    json["role"] = role.toStdString();
    // readUser always sets this field, but a record built elsewhere may leave it empty, which
    // becomes null.
    json["isAdmin"] = isAdmin ? nlohmann::ordered_json(*isAdmin) : nlohmann::ordered_json();
    return json;
}

std::optional<TokenVerificationResult> TokenVerificationResult::fromJson(const nlohmann::json &json,
                                                                         QString *error) {
    if (!requireObject(json, QStringLiteral("verification"), error))
        return std::nullopt;
    FieldReader reader(json, QString());
    TokenVerificationResult result;
    const std::optional<bool> valid = reader.optionalBool("valid");
    // Absent or null gives "valid is missing", while a value such as "yes" keeps its earlier
    // fault, "valid is not a boolean".
    if (!valid && !reader.failed())
        reader.fail(QStringLiteral("valid"), " is missing");
    result.valid = valid.value_or(false);
    result.reason = reader.optionalString("reason");
    result.userId = reader.optionalInteger("userId");
    result.expiresAt = reader.optionalString("expiresAt");
    if (reader.failed())
        return failWith<TokenVerificationResult>(reader.error(), error);
    // The user is optional here, but one that is present and malformed fails the whole result.
    // readUser has then already written the error.
    if (const nlohmann::json *user = reader.find("user")) {
        result.user = readUser(*user, QStringLiteral("user"), error);
        if (!result.user)
            return std::nullopt;
    }
    return result;
}

TokenVerificationResult TokenVerificationResult::invalid(const QString &reason) {
    TokenVerificationResult result;
    // valid keeps its default of false, and the other fields stay empty.
    result.reason = reason;
    return result;
}

std::optional<LoginResponse> LoginResponse::fromJson(const nlohmann::json &json, QString *error) {
    if (!requireObject(json, QStringLiteral("login response"), error))
        return std::nullopt;
    FieldReader reader(json, QString());
    LoginResponse response;
    // A usable key decides by its presence: a null "token" falls back to "access_token", but a
    // number there fails the parse and an empty string is kept as it is. With neither key the
    // token is empty and the parse still succeeds, so the caller has to check for that.
    if (reader.find("token"))
        response.token = reader.optionalString("token").value_or(QString());
    else
        response.token = reader.optionalString("access_token").value_or(QString());
    if (reader.failed())
        return failWith<LoginResponse>(reader.error(), error);
    // Unlike in a verification result, the user is required.
    const nlohmann::json *user = reader.find("user");
    if (!user)
        return failWith<LoginResponse>(QStringLiteral("user is missing"), error);
    std::optional<UserInfo> parsed = readUser(*user, QStringLiteral("user"), error);
    if (!parsed)
        return std::nullopt;
    response.user = std::move(*parsed);
    return response;
}

std::optional<UserInfo> parseUserInfoText(const QString &text, QString *error) {
    const std::optional<nlohmann::json> json = net::parseJson(text);
    if (!json)
        return failWith<UserInfo>(QStringLiteral("user_info is not valid JSON"), error);
    return UserInfo::fromJson(*json, error);
}

QByteArray userInfoText(const UserInfo &user) {
    // Written on one line with non-ASCII text left unescaped. The replace handler substitutes
    // invalid UTF-8, where the default handler would throw.
    const std::string text =
        user.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velka::services
