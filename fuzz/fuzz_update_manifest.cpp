// version.json comes from an update location: reading it and comparing its version must
// never crash or throw, and a publisher's key may only ever narrow what is accepted.
#include "services/update_finder.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A fixed Ed25519 public key whose secret half is not kept anywhere, and a malformed one.
const QString kPublisherKey = QStringLiteral("A0Yc9FVmqQKF2jmUOhHvfsnaaO/SMpmAGAHpUbCZLD8=");
const QString kMalformedKey = QStringLiteral("A0Yc9FVmqQKF2jmUOhHvfsnaaO/SMpmAGAHpUbCZLD==");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString base = QStringLiteral("https://dl.example/pc/");
    const auto update = velka::services::readManifest(body, base);
    if (update) {
        const QString running = velka::services::runningVersion();
        // Never newer than itself, and never newer both ways.
        if (velka::services::isNewerVersion(update->version, update->version) ||
            (velka::services::isNewerVersion(update->version, running) &&
             velka::services::isNewerVersion(running, update->version)))
            std::abort();
    }
    // Without the secret half no input can be signed, so with the key nothing gets through,
    // and a malformed key accepts nothing at all.
    if (velka::services::readManifest(body, base, kPublisherKey) ||
        velka::services::readManifest(body, base, kMalformedKey))
        std::abort();
    const QString text = QString::fromUtf8(body);
    (void)velka::services::isNewerVersion(text, QStringLiteral("1.0.98+130"));
    return 0;
}
