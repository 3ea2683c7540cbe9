// The stored "user_info" text, and the two authentication answers that carry a user: any
// input is read or refused without a crash, and a user that reads back writes the same text.
#include "net/json_text.h"
#include "services/auth_records.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(input);

    if (const auto user = velka::services::parseUserInfoText(text)) {
        const QByteArray written = velka::services::userInfoText(*user);
        const auto again = velka::services::parseUserInfoText(QString::fromUtf8(written));
        if (!again || !(*again == *user) || velka::services::userInfoText(*again) != written)
            std::abort();
    }
    if (const auto json = velka::net::parseJson(input)) {
        (void)velka::services::TokenVerificationResult::fromJson(*json);
        (void)velka::services::LoginResponse::fromJson(*json);
    }
    return 0;
}
