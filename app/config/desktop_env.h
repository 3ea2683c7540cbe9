#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace velka::config {

// Reading the deployment settings before start-up has loaded them is a programming error.
class EnvNotInitializedError : public std::logic_error {
public:
    EnvNotInitializedError();
};

// The embedded text could not be turned into settings (bad base64 or bad UTF-8).
class EnvDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses "KEY=value" lines: "#" starts a comment, a leading "export " is dropped, keys and
// values are trimmed, lines without "=" or with an empty key are skipped, and the first
// occurrence of a key wins.
QHash<QString, QString> parseEnvText(const QString &text);

// Decodes the base64 constant and parses it. Throws EnvDecodeError on malformed input.
QHash<QString, QString> decodeEnvConstant(const char *base64);

// The process-wide settings store, filled once at start-up.
class DesktopEnv {
public:
    // The value for key, or none when the key is absent. Throws EnvNotInitializedError
    // before loadDesktopEnv() has run.
    static std::optional<QString> value(const QString &key);
    static bool isLoaded();

    // Test seams: load a given text instead of the embedded one, or forget everything.
    static void loadFromText(const QString &text);
    static void resetForTests();
};

// Fills the store from the settings text embedded by the build.
void loadDesktopEnv();

} // namespace velka::config
