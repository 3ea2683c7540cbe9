#pragma once

// A session bus of a test's own: dbus-daemon listening in a temporary folder, on which anyone
// may own any name, so that a test can play a desktop service. No address where dbus-daemon is
// not installed; the tests that need the bus skip then.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class PrivateSessionBus {
public:
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon and reads its address; a daemon that is installed but does not start
    // fails the test. Call from initTestCase.
    void start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        QFile config(dir_.path() + QStringLiteral("/bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(configText());
        config.close();
        daemon_.start(program, {QStringLiteral("--config-file=") + config.fileName(),
                                QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(daemon_.waitForStarted());
        QTRY_VERIFY(daemon_.canReadLine());
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
    }

    void stop() {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        daemon_.waitForFinished(2000);
    }

    // Empty until started, and where dbus-daemon is missing.
    [[nodiscard]] const QString &address() const { return address_; }

private:
    QByteArray configText() const {
        return QByteArrayLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                   "Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=") +
               dir_.path().toUtf8() +
               QByteArrayLiteral(
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};
