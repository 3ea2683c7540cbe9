#include "first_frame_exit.h"
#include "first_frame_screenshot.h"
#include "host_window.h"
#include "main_desktop.h"
#include "method_channel.h"
#include "single_instance.h"

#include <QApplication>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_WIN
#include "platform/win32/registry_placement_store.h"
#include "platform/win32/startup.h"
#else
#include "platform/qt/settings_placement_store.h"
#endif

namespace {

QtMessageHandler previousHandler = nullptr;
bool windowReady = false;

// Until the window exists, a fatal toolkit error (no display, no platform plug-in) means the
// window cannot be created: exit with 1 instead of aborting.
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context,
                           const QString &message) {
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
    if (type == QtFatalMsg && !windowReady) {
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// Taken before QApplication removes the options it understands itself: the application gets
// every argument after the program path. Windows prepares the process (console, COM) first.
QStringList entryPointArguments([[maybe_unused]] int argc, [[maybe_unused]] char *argv[]) {
    QStringList arguments;
#ifdef Q_OS_WIN
    for (const std::string &argument : velka::host::win32::prepareProcess().arguments)
        arguments.append(QString::fromStdString(argument));
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

} // namespace

int main(int argc, char *argv[]) {
    QStringList arguments = entryPointArguments(argc, argv);
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velka"));
    QApplication::setApplicationName(QStringLiteral("Velka PC"));
    // The running program's version, which the update check compares: each build sets it.
    QApplication::setApplicationVersion(QStringLiteral(VELKA_HOST_VERSION));
    // Docks group the window under the installed desktop entry (and Wayland's app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("kr.velka.pc"));

    // "--screenshot FILE" and "--exit-after-first-frame" are the host's own; everything else
    // goes on to the application.
    QString screenshotPath;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
        at >= 0 && at + 1 < arguments.size()) {
        screenshotPath = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    const bool exitAfterFirstFrame =
        arguments.removeAll(QStringLiteral("--exit-after-first-frame")) > 0;

    // A second start brings the running window to the front instead of opening another.
    velka::host::SingleInstance instance(velka::host::singleInstanceServerPath(
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QApplication::organizationName(),
                  QApplication::applicationName())
            .fileName()));
    switch (instance.claim()) {
    case velka::host::SingleInstance::Claim::HandedOver:
        std::puts("velka: handed over to the running copy");
        return 0;
    case velka::host::SingleInstance::Claim::NoAnswer:
        std::fputs("velka: a running copy does not answer\n", stderr);
        return 1;
    case velka::host::SingleInstance::Claim::Unavailable:
        std::fputs("velka: no private place for the running copy's socket; starting anyway\n",
                   stderr);
        break;
    case velka::host::SingleInstance::Claim::First:
        break;
    }

#ifdef Q_OS_WIN
    auto store = std::make_unique<velka::host::win32::RegistryPlacementStore>();
#else
    auto store = std::make_unique<velka::host::SettingsPlacementStore>();
#endif
    velka::host::HostWindow window(std::move(store));
    if (!window.createWindow())
        return 1;
    windowReady = true;
    QObject::connect(
        &instance, &velka::host::SingleInstance::activationRequested, &window, [&window] {
            std::puts("velka: another start handed over; the window comes to the front");
            std::fflush(stdout);
            window.placement().activate();
        });

    if (velka::app::main(window.contentArea(), arguments) != 0)
        return 1;

    if (!screenshotPath.isEmpty())
        new velka::host::FirstFrameScreenshot(&window, screenshotPath, [&window] {
            const QVariant settled =
                window.contentArea()->property(velka::channel::kScreenSettledProperty);
            return !window.isPlacing() && (!settled.isValid() || settled.toBool());
        });
    if (exitAfterFirstFrame)
        new velka::host::FirstFrameExit(window.contentArea(), &window);
    window.showWithFirstFrame();
    return QApplication::exec();
}
