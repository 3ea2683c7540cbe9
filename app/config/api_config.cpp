/*
 * Computes the API address, key and request headers from the deployment settings on each call.
 * Settings are read through DesktopEnv, which throws if they have not been loaded, so loading must
 * come first. The key falls back to a constant decoded by decodeKey().
 */
#include "config/api_config.h"

#include "config/desktop_env.h"
#include "config/embedded_env.h"
#include "console_log.h"

#include <QByteArray>

namespace velka::config {

namespace {

// Folds an absent key and an empty value into one case, so callers need only test for an empty
// string.
QString nonEmptyValue(const QString &key) {
    const auto value = DesktopEnv::value(key);
    return value ? *value : QString();
}

bool isKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

QString ApiConfig::baseUrl() {
    const QString fromEnv = nonEmptyValue(QStringLiteral("API_BASE_URL"));
    if (!fromEnv.isEmpty()) {
        consoleLine(QStringLiteral("🌐 [API Config] .env에서 URL 사용: ") + fromEnv);
        return fromEnv;
    }
    const QString local = localDevelopmentUrl();
    consoleLine(QStringLiteral("🌐 [API Config] 로컬 서버 사용: ") + local);
    return local;
}

QString ApiConfig::apiKey() {
    // The order is the precedence: the first non-empty value wins, and an empty API_KEY_APP does
    // not hide API_KEY.
    for (const char *key : {"API_KEY_APP", "API_KEY"}) {
        const QString value = nonEmptyValue(QLatin1String(key));
        if (!value.isEmpty())
            return value;
    }
    return decodeKey();
}

HeaderMap ApiConfig::headers() {
    HeaderMap headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    const QString key = apiKey();
    if (!key.isEmpty())
        headers.insert(QStringLiteral("x-api-key"), key);
    return headers;
}

QString ApiConfig::localDevelopmentUrl() {
    return QStringLiteral("http://localhost:7000");
}

QString ApiConfig::decodeKey(const char *constant) {
    if (constant == nullptr || *constant == '\0')
        return {};
    // Decoding aborts on the first invalid character instead of skipping it, so a damaged constant
    // gives no key rather than a wrong one.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(constant),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    // Only ASCII letters, digits and hyphens pass, which keeps line breaks out of the header value
    // and makes the Latin-1 conversion exact.
    for (char c : *decoded) {
        if (!isKeyCharacter(c))
            return {};
    }
    return QString::fromLatin1(*decoded);
}

QString ApiConfig::decodeKey() {
    return decodeKey(kFallbackKeyConstant);
}

} // namespace velka::config
