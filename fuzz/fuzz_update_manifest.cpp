// version.json comes from an update location: reading it and comparing its version must
// never crash or throw.
#include "services/update_finder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto update =
            velka::services::readManifest(body, QStringLiteral("https://dl.example/pc/"))) {
        const QString running = velka::services::runningVersion();
        // Never newer than itself, and never newer both ways.
        if (velka::services::isNewerVersion(update->version, update->version) ||
            (velka::services::isNewerVersion(update->version, running) &&
             velka::services::isNewerVersion(running, update->version)))
            std::abort();
    }
    const QString text = QString::fromUtf8(body);
    (void)velka::services::isNewerVersion(text, QStringLiteral("1.0.98+130"));
    return 0;
}
