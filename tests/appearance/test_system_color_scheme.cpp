/*
 * Checks how PortalColorScheme turns the desktop portal's color-scheme setting into light or dark,
 * using a real but private D-Bus bus. The bus is started once, and its address decides whether the
 * tests that need it run or skip. Each of those opens two new connections, puts a FakePortal on
 * one when a portal is wanted, and only then builds the PortalColorScheme on the other. It waits
 * for the object to settle, compares the brightness and releases the connections, which frees the
 * service name for the next test.
 */
#include "private_session_bus.h"
#include "providers/portal_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using velka::providers::PortalColorScheme;
using velka::theme::Brightness;

// Lets the expected brightness travel through the data table as a QVariant.
Q_DECLARE_METATYPE(Brightness)

// The tests that need a bus skip where dbus-daemon is missing; the no-bus case always runs.
#define REQUIRE_BUS()                                                                              \
    if (address_.isEmpty())                                                                        \
    QSKIP("dbus-daemon is not installed")

// Plays the desktop portal's Settings interface on a private bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Unsigned because the value goes over the bus as a uint32. The tests expect dark for 1, and
    // light for 2, for 0 and for an unknown number such as 7.
    uint scheme = 0;
    bool wrapTwice = true; // portals before version 2 answer Read with a variant in a variant
    // Makes Read answer with an error even for the setting it knows.
    bool fail = false;

public slots:
    // QtDBus exports the slot under its own name, so the capital letter matters. The trailing
    // QDBusMessage isn't an argument of the D-Bus method; QtDBus fills it with the incoming call,
    // which the error path needs for its reply.
    QDBusVariant Read(const QString &settingNamespace, const QString &key,
                      const QDBusMessage &message) {
        if (fail || settingNamespace != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme")) {
            // Tells QtDBus not to send the slot's return value, so the error sent below is the
            // only answer to the call.
            message.setDelayedReply(true);
            bus->send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found")));
            // Only satisfies the return type; with the reply marked as delayed, the value isn't
            // sent.
            return {};
        }
        const QVariant value = QVariant::fromValue(scheme);
        // The return type is already a variant, so the inner QDBusVariant adds the second layer. A
        // scheme of 1 goes out as a variant holding a variant holding 1, or as a single variant
        // holding 1.
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(value)))
                         : QDBusVariant(value);
    }

signals:
    // Reaches the bus only if the object was registered with ExportAllSignals; emitting it then
    // broadcasts the change to the client connection.
    void SettingChanged(const QString &settingNamespace, const QString &key,
                        const QDBusVariant &value);

public:
    // Not owned. It must be set before a call can take the error path, and it points into the
    // test's Bus, which is declared before the portal and so outlives it.
    QDBusConnection *bus = nullptr;
};

class SystemColorSchemeTest : public QObject {
    Q_OBJECT

    PrivateSessionBus privateBus_;
    QString address_;
    // Makes connection names unique, "portal1" and "client1" for the first pair, because QtDBus
    // looks up connections by name and would hand back an existing one.
    int connections_ = 0;

    // A fresh pair of connections to the private bus: one serving the portal, one asking it.
    struct Bus {
        QDBusConnection portal;
        QDBusConnection client;
    };
    // Hides QObject::connect inside this class, so a signal connection made here would need the
    // qualified name.
    Bus connect() {
        ++connections_;
        return {
            QDBusConnection::connectToBus(address_, QStringLiteral("portal%1").arg(connections_)),
            QDBusConnection::connectToBus(address_, QStringLiteral("client%1").arg(connections_))};
    }
    // Gives up the service name explicitly, because disconnectFromBus doesn't close a connection
    // while QDBusConnection copies such as those in bus still exist.
    static void release(Bus &bus) {
        bus.portal.unregisterService(QLatin1String(PortalColorScheme::kService));
        QDBusConnection::disconnectFromBus(bus.portal.name());
        QDBusConnection::disconnectFromBus(bus.client.name());
    }

private slots:
    void initTestCase() {
        privateBus_.start();
        address_ = privateBus_.address();
    }

    void cleanupTestCase() { privateBus_.stop(); }

    void readsThePortalsAnswer_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("wrapTwice");
        QTest::addColumn<Brightness>("expected");
        QTest::newRow("prefers dark") << 1u << true << Brightness::Dark;
        QTest::newRow("prefers dark, newer portal") << 1u << false << Brightness::Dark;
        QTest::newRow("prefers light") << 2u << true << Brightness::Light;
        QTest::newRow("no preference") << 0u << true << Brightness::Light;
        QTest::newRow("unknown value") << 7u << false << Brightness::Light;
    }
    void readsThePortalsAnswer() {
        // Has to stand in the test function itself, since QSKIP leaves only the function it is
        // written in.
        REQUIRE_BUS();
        QFETCH(uint, scheme);
        QFETCH(bool, wrapTwice);
        QFETCH(Brightness, expected);
        Bus bus = connect();
        FakePortal portal;
        portal.bus = &bus.portal;
        portal.scheme = scheme;
        portal.wrapTwice = wrapTwice;
        // The object is registered before the service name, so whoever finds the name on the bus
        // also finds the object behind it.
        QVERIFY(bus.portal.registerObject(QLatin1String(PortalColorScheme::kPath), &portal,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllSignals));
        QVERIFY(bus.portal.registerService(QLatin1String(PortalColorScheme::kService)));

        PortalColorScheme source(bus.client);
        QCOMPARE(source.brightness(), Brightness::Light); // until the answer comes
        // Portal and client live in the same thread; the wait runs the event loop in which
        // FakePortal gets to answer. For the light rows this is also the sign that an answer came,
        // as the brightness doesn't change.
        QTRY_VERIFY(source.isSettled());
        QCOMPARE(source.brightness(), expected);
        release(bus);
    }

    // A change while the client runs arrives as SettingChanged; other settings are ignored.
    void followsSettingChanged() {
        REQUIRE_BUS();
        Bus bus = connect();
        FakePortal portal;
        portal.bus = &bus.portal;
        // Starts from an explicit light, so that the later switch to dark is a visible change.
        portal.scheme = 2;
        QVERIFY(bus.portal.registerObject(QLatin1String(PortalColorScheme::kPath), &portal,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllSignals));
        QVERIFY(bus.portal.registerService(QLatin1String(PortalColorScheme::kService)));
        PortalColorScheme source(bus.client);
        QTRY_VERIFY(source.isSettled());
        QCOMPARE(source.brightness(), Brightness::Light);
        // Created after the first answer, so the spy counts only changes that come from the
        // signals below.
        QSignalSpy changed(&source, &PortalColorScheme::changed);

        // Has the right namespace but another key, and carries 1, the value that means dark for
        // color-scheme.
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                   QStringLiteral("accent-color"),
                                   QDBusVariant(QVariant::fromValue(1u)));
        // Has the right key but another namespace, again with the value 1.
        emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"),
                                   QStringLiteral("color-scheme"),
                                   QDBusVariant(QVariant::fromValue(1u)));
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                   QStringLiteral("color-scheme"),
                                   QDBusVariant(QVariant::fromValue(1u)));
        // The signal crosses the bus, so the new value needs a wait and can't be read straight
        // after the emit.
        QTRY_COMPARE(source.brightness(), Brightness::Dark);
        QCOMPARE(changed.count(), 1);

        emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                   QStringLiteral("color-scheme"),
                                   QDBusVariant(QVariant::fromValue(0u)));
        QTRY_COMPARE(source.brightness(), Brightness::Light);
        // The spy keeps adding up: one change to dark and one back to light, as 0 means no
        // preference.
        QCOMPARE(changed.count(), 2);
        release(bus);
    }

    void withoutAnAnswerItStaysLight_data() {
        QTest::addColumn<bool>("portalPresent");
        QTest::newRow("no portal on the bus") << false;
        QTest::newRow("portal answers an error") << true;
    }
    void withoutAnAnswerItStaysLight() {
        REQUIRE_BUS();
        QFETCH(bool, portalPresent);
        Bus bus = connect();
        FakePortal portal;
        portal.bus = &bus.portal;
        portal.fail = true;
        // Without registration nobody owns the service name, and the bus itself answers the call
        // with an error; with it, FakePortal sends the error.
        if (portalPresent) {
            QVERIFY(bus.portal.registerObject(QLatin1String(PortalColorScheme::kPath), &portal,
                                              QDBusConnection::ExportAllSlots));
            QVERIFY(bus.portal.registerService(QLatin1String(PortalColorScheme::kService)));
        }
        PortalColorScheme source(bus.client);
        // The brightness starts out light, so settling is what shows that the failure was noticed
        // and the wait is over.
        QTRY_VERIFY(source.isSettled());
        QCOMPARE(source.brightness(), Brightness::Light);
        release(bus);
    }

    // Runs even where no dbus-daemon exists: no bus at all means light, settled at once.
    void noBusMeansLight() {
        // Nothing listens at this path, so QtDBus returns a connection object that isn't
        // connected.
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nobus"));
        QVERIFY(!none.isConnected());
        PortalColorScheme source(none);
        // A plain QVERIFY and not QTRY_VERIFY: no event loop has run, so the constructor itself
        // must have settled.
        QVERIFY(source.isSettled());
        QCOMPARE(source.brightness(), Brightness::Light);
    }
};

// QtDBus needs a QCoreApplication for its events but no display, so the test can run without a GUI
// platform.
QTEST_GUILESS_MAIN(SystemColorSchemeTest)
#include "test_system_color_scheme.moc"
