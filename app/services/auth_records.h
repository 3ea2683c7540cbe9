#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace velka::services {

// The signed-in user. JSON keys are the field names, except "profile_image". A key that is
// absent or null takes the default; a value of the wrong JSON type fails the parse.
struct UserInfo {
    qint64 id = 0;
    QString provider;
    std::optional<QString> email;
    std::optional<QString> nickname;
    std::optional<QString> profileImage;
    QString role = QStringLiteral("user");
    std::optional<bool> isAdmin = false;

    static std::optional<UserInfo> fromJson(const nlohmann::json &json, QString *error = nullptr);
    // All seven keys in their fixed order, none as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const UserInfo &) const = default;
};

// The verify endpoint's answer, or a result made here ("no_token", "verification_failed").
struct TokenVerificationResult {
    bool valid = false;
    std::optional<QString> reason;
    std::optional<qint64> userId;
    std::optional<QString> expiresAt;
    std::optional<UserInfo> user;

    static inline const QString noTokenReason = QStringLiteral("no_token");
    static inline const QString verificationFailedReason = QStringLiteral("verification_failed");

    // "valid" is required and must be a JSON boolean.
    static std::optional<TokenVerificationResult> fromJson(const nlohmann::json &json,
                                                           QString *error = nullptr);
    static TokenVerificationResult invalid(const QString &reason);
};

// The social-login endpoint's answer.
struct LoginResponse {
    // "token", else "access_token", else "".
    QString token;
    UserInfo user;

    static std::optional<LoginResponse> fromJson(const nlohmann::json &json,
                                                 QString *error = nullptr);
};

// The stored "user_info" text: one JSON object read by UserInfo::fromJson.
std::optional<UserInfo> parseUserInfoText(const QString &text, QString *error = nullptr);

// The text saveUserInfo stores.
QByteArray userInfoText(const UserInfo &user);

} // namespace velka::services
