// The settings reader: any text parses, and any constant either decodes or is refused.
#include "config/desktop_env.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)velka::config::parseEnvText(QString::fromUtf8(input));
    try {
        (void)velka::config::decodeEnvConstant(input.constData());
    } catch (const velka::config::EnvDecodeError &) {
    }
    return 0;
}
