#pragma once

// Shared by the auth tests that touch the preferences and the keyring. They run only through
// run_in_session.sh, which gives them a fresh home of their own.

#include "await_callback.h"
#include "console_log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <chrono>
#include <optional>
#include <utility>

namespace auth_test {

inline QString mode() {
    return qEnvironmentVariable("VELKA_AUTH_TEST_MODE");
}

inline bool keyringMode() {
    return mode() == QLatin1String("keyring");
}

// True when HOME and the XDG folders are the throwaway ones the runner made; the tests
// never touch a real user's preferences or keyring.
inline bool homeIsIsolated() {
    const QString home = qEnvironmentVariable("VELKA_AUTH_TEST_HOME");
    return !home.isEmpty() && QDir(home).exists() && QDir::homePath() == QDir(home).path() &&
           qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(home) &&
           qEnvironmentVariable("XDG_DATA_HOME").startsWith(home);
}

inline QSettings preferences() {
    return QSettings(QStringLiteral("Velka"), QStringLiteral("Velka PC"));
}

// Every file under the home (config, data, cache, keyrings) whose bytes contain needle.
inline QStringList filesContaining(const QByteArray &needle) {
    QStringList found;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << path;
    }
    return found;
}

inline int filesUnderHome() {
    int count = 0;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// The keyring's own command-line tool, as an outside check of what the Secret Service holds.
inline QByteArray secretTool(const QStringList &arguments, int *exitCode = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.waitForFinished(20000);
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return tool.readAllStandardOutput();
}

inline const QStringList keyAttributes{QStringLiteral("application"), QStringLiteral("velka-pc"),
                                       QStringLiteral("purpose"),
                                       QStringLiteral("session-token-key")};

// Keyring calls may take seconds, so these waits are longer than the shared ones.
inline constexpr std::chrono::seconds kKeyringWait{20};

// Runs an asynchronous operation and returns its one report (velka::test::awaitOnce).
template <typename T, typename Start> std::optional<T> await(Start &&start) {
    return velka::test::awaitOnce<T>(std::forward<Start>(start), kKeyringWait);
}

// The same for a callback without arguments: true when it ran exactly once.
template <typename Start> bool awaitDone(Start &&start) {
    return velka::test::awaitDone(std::forward<Start>(start), kKeyringWait);
}

// Collects console lines for the life of the object.
class ConsoleCapture {
public:
    ConsoleCapture() {
        previous_ = velka::setConsoleSink([this](const QString &line) { lines << line; });
    }
    ~ConsoleCapture() { velka::setConsoleSink(std::move(previous_)); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines;

    // Lines other than the API address that every request logs.
    QStringList ownLines() const {
        QStringList own;
        for (const QString &line : lines)
            if (!line.startsWith(QStringLiteral("🌐 [API Config]")))
                own << line;
        return own;
    }

private:
    velka::ConsoleSink previous_;
};

} // namespace auth_test
