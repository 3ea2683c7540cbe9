/*
 * Checks how notices reach the user on Linux: over D-Bus to a notification service, to a fallback
 * when there is none, and to the console when there is no tray either. A FakeNotificationServer
 * answers on a private bus, so the desktop's real service is not involved. Each D-Bus test opens
 * its own pair of connections with connect(), puts the fake on the bus with serve() where one is
 * wanted, builds the notifier and waits with QTRY checks, because both ends need this thread's
 * event loop. The watcher test follows a click from the service back to the stocks panel.
 */
#include "alert_board_fixture.h"
#include "clock/manual_clock.h"
#include "console_log.h"
#include "desktop/alerts/alert_watcher.h"
#include "desktop/alerts/tray_notifier.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/theme_stocks_panel.h"
#include "platform/linux/freedesktop_notifier.h"
#include "private_session_bus.h"
#include "recording_notifier.h"
#include "themed_root.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using velka::desktop::alerts::AlertWatcher;
using velka::desktop::alerts::DesktopNotice;
using velka::platform::FreedesktopNotifier;

// A macro and not a function because QSKIP returns from the function it is written in; in a helper
// it would only leave the helper, and the test would run on without a bus.
#define REQUIRE_BUS()                                                                              \
    if (address_.isEmpty())                                                                        \
    QSKIP("dbus-daemon is not installed")

namespace {

velka::services::TokenSource noToken() {
    return [](QObject *, std::function<void(std::optional<QString>)> done) { done(std::nullopt); };
}

} // namespace

// Plays the desktop's notification service on the private bus and keeps what it was sent.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // Set by a test before serve(), since the notifier asks for them on its own.
    QStringList capabilities;
    QList<Received> received;
    // Counted up before it is answered: the first notification gets 41, and from then on nextId is
    // the id given last, which the action test reads back.
    uint nextId = 40;

public slots:
    // Qt exports slots under their C++ names, so the capitalised names are the D-Bus method names.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout) {
        received << Received{appName, replacesId, appIcon, summary, body, actions, hints, timeout};
        return ++nextId;
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Hears the service's ActionInvoked on the client's connection: once it has heard a signal,
// everything sent before it has reached the notifier too.
class SignalSentinel : public QObject {
    Q_OBJECT

public:
    QStringList heard;

public slots:
    // The bus delivers messages from one sender to one receiver in order, which is what makes the
    // last action heard a marker for those before it.
    void actionInvoked(uint, const QString &action) { heard << action; }
};

class FreedesktopNotifierTest : public QObject {
    Q_OBJECT

    PrivateSessionBus privateBus_;
    // Empty means there is no bus to test on; REQUIRE_BUS() then skips the test.
    QString address_;
    int connections_ = 0;

    // A fresh pair of connections: one serving the fake service, one for the client; both
    // leave the bus when it goes, so that a failed check does not hold the name for the next.
    struct Bus {
        QDBusConnection server;
        QDBusConnection client;
        // The struct is held by pointer so that this runs once: a destroyed copy would drop the
        // name and both connections early.
        ~Bus() {
            server.unregisterService(QLatin1String(FreedesktopNotifier::kService));
            QDBusConnection::disconnectFromBus(server.name());
            QDBusConnection::disconnectFromBus(client.name());
        }
    };
    // Qt hands back the existing connection when a name is already in use, so the counter gives
    // each pair names of its own: server1 and client1, then server2 and client2.
    std::unique_ptr<Bus> connect() {
        ++connections_;
        return std::unique_ptr<Bus>(new Bus{
            QDBusConnection::connectToBus(address_, QStringLiteral("server%1").arg(connections_)),
            QDBusConnection::connectToBus(address_, QStringLiteral("client%1").arg(connections_))});
    }
    // The object goes first and the name second, so a client that sees the name finds the object
    // already there. If registering the object fails, the name is not claimed.
    static bool serve(const std::unique_ptr<Bus> &bus, FakeNotificationServer *server) {
        return bus->server.registerObject(QLatin1String(FreedesktopNotifier::kPath), server,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllSignals) &&
               bus->server.registerService(QLatin1String(FreedesktopNotifier::kService));
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Velka PC"));
        privateBus_.start();
        address_ = privateBus_.address();
    }

    void cleanupTestCase() { privateBus_.stop(); }

    // A new settings directory for each data row, so an alert remembered from one row of the
    // watcher test can't silence the next.
    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // What the service is sent, by what it says it can do.
    void sendsTheNotice_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("body");
        const QString title = QStringLiteral("에코<b>프로</b>");
        // Actions travel as a flat list of key and label pairs, so these two strings are one
        // action, labelled with the title.
        QTest::newRow("actions, plain body")
            << QStringList{"actions", "body"} << QStringList{"default", title}
            << QStringLiteral("상한가 근접 +29.87% · 2차<전지> & 소재");
        // A service that reads the body as markup gets the angle brackets and the ampersand
        // escaped, so the text still shows as it was given. Without the actions capability the
        // list stays empty.
        QTest::newRow("no actions, a body read as markup")
            << QStringList{"body", "body-markup"} << QStringList()
            << QStringLiteral("상한가 근접 +29.87% · 2차&lt;전지&gt; &amp; 소재");
    }
    void sendsTheNotice() {
        REQUIRE_BUS();
        QFETCH(QStringList, capabilities);
        QFETCH(QStringList, actions);
        QFETCH(QString, body);
        const std::unique_ptr<Bus> bus = connect();
        FakeNotificationServer server;
        server.capabilities = capabilities;
        QVERIFY(serve(bus, &server));

        FreedesktopNotifier notifier(bus->client);
        notifier.setImage(QImage(8, 6, QImage::Format_ARGB32));
        QSignalSpy settled(&notifier, &FreedesktopNotifier::settled);
        // Sent before the capabilities are known: it waits for them.
        notifier.notify({QStringLiteral("에코<b>프로</b>"),
                         QStringLiteral("상한가 근접 +29.87% · 2차<전지> & 소재")},
                        [] {});
        // Spins the event loop, which lets the fake answer about its capabilities and the held
        // notice go out after that.
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(settled.count(), 1);
        QCOMPARE(notifier.state(), FreedesktopNotifier::State::Ready);

        const FakeNotificationServer::Received &sent = server.received.first();
        QCOMPARE(sent.appName, QStringLiteral("Velka PC"));
        // 0 asks for a new notification and does not replace an earlier one.
        QCOMPARE(sent.replacesId, 0u);
        QCOMPARE(sent.appIcon, QStringLiteral("kr.velka.pc"));
        QCOMPARE(sent.summary, QStringLiteral("에코<b>프로</b>")); // the summary is never markup
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.actions, actions);
        // -1 leaves the time on screen to the service.
        QCOMPARE(sent.timeout, -1);
        QCOMPARE(sent.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("kr.velka.pc"));
        // The picture: width, height, stride, alpha, bits, channels, bytes.
        const QDBusArgument image =
            sent.hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray bytes;
        image.beginStructure();
        image >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
        image.endStructure();
        // 8 pixels of 4 bytes make a stride of 32, with 8 bits in each of 4 channels; 6 rows then
        // give 192 bytes.
        QCOMPARE(QList<int>({width, height, stride, bits, channels}), QList<int>({8, 6, 32, 8, 4}));
        QVERIFY(alpha);
        QCOMPARE(bytes.size(), 6 * 32);
    }

    // Without a service on the bus, from the start or gone since it answered, the notice goes
    // to the fallback, click and all.
    void withoutAServiceTheFallbackShows_data() {
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("no service from the start") << false;
        QTest::newRow("the service left after answering") << true;
    }
    void withoutAServiceTheFallbackShows() {
        REQUIRE_BUS();
        QFETCH(bool, answeredFirst);
        const std::unique_ptr<Bus> bus = connect();
        FakeNotificationServer server;
        if (answeredFirst)
            QVERIFY(serve(bus, &server));
        velka::clock::ManualClock clock;
        RecordingNotifier fallback(&clock);
        FreedesktopNotifier notifier(bus->client, &fallback);
        // The service must have answered, or been found missing, before the name is dropped;
        // otherwise the second row could not tell a service that left from one that was never
        // there.
        QTRY_VERIFY(notifier.state() != FreedesktopNotifier::State::Asking);
        QCOMPARE(notifier.state(), answeredFirst ? FreedesktopNotifier::State::Ready
                                                 : FreedesktopNotifier::State::Absent);
        bus->server.unregisterService(QLatin1String(FreedesktopNotifier::kService));

        bool clicked = false;
        notifier.notify({QStringLiteral("종목A"), QStringLiteral("급증 +8.00%")},
                        [&clicked] { clicked = true; });
        QTRY_COMPARE(fallback.shown.size(), 1);
        QVERIFY(server.received.isEmpty());
        QCOMPARE(fallback.shown.first().notice.title, QStringLiteral("종목A"));
        QCOMPARE(fallback.shown.first().notice.body, QStringLiteral("급증 +8.00%"));
        // Plays the user's click and shows that the callback was handed on together with the text.
        fallback.shown.first().onActivated();
        QVERIFY(clicked);
    }

    // The service's signals: only the "default" action on a notification of ours, still open,
    // brings the window forward and opens the theme's stocks panel.
    void actionOpensTheStocksPanel_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("idOffset"); // from the id the service gave
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<bool>("opens");
        QTest::newRow("default action") << QStringLiteral("default") << 0 << false << true;
        QTest::newRow("another action") << QStringLiteral("dismiss") << 0 << false << false;
        QTest::newRow("another client's notification")
            << QStringLiteral("default") << 7 << false << false;
        QTest::newRow("closed before") << QStringLiteral("default") << 0 << true << false;
    }
    void actionOpensTheStocksPanel() {
        REQUIRE_BUS();
        QFETCH(QString, action);
        QFETCH(int, idOffset);
        QFETCH(bool, closedFirst);
        QFETCH(bool, opens);
        const std::unique_ptr<Bus> bus = connect();
        FakeNotificationServer server;
        server.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
        QVERIFY(serve(bus, &server));

        const auto root = showThemedRoot(QSize(1100, 700), velka::theme::Brightness::Light);
        QVERIFY(root);
        velka::clock::ManualClock clock(korea(2026, 3, 2, 10));
        auto *notifier = new FreedesktopNotifier(bus->client);
        auto *watcher = new AlertWatcher(root.get(), notifier, &clock, noToken());
        // Theme 5 comes first but A is in theme 3, so the body and the panel's title must follow
        // the alerted stock and not the first theme on the board.
        const Board before = {theme(5, {stock("X", 3)}), theme(3, {stock("A", 10), stock("B", 4)})};
        const Board after = {theme(5, {stock("X", 3)}),
                             theme(3, {stock("A", 29.9), stock("B", 4)})};
        // The first board only sets the baseline; A's rise from 10 to 29.9 in the second is the
        // one alert.
        watcher->takeFeedBoard(before, true, true);
        watcher->takeFeedBoard(after, true, false);
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(server.received.first().summary, QStringLiteral("종목A"));
        QCOMPARE(server.received.first().body, QStringLiteral("상한가 근접 +29.90% · 테마3"));

        const uint id = server.nextId; // the id Notify answered
        SignalSentinel sentinel;
        QVERIFY(bus->client.connect(
            QLatin1String(FreedesktopNotifier::kService), QLatin1String(FreedesktopNotifier::kPath),
            QLatin1String(FreedesktopNotifier::kInterface), QStringLiteral("ActionInvoked"),
            &sentinel, SLOT(actionInvoked(uint, QString))));
        // Reason 2 is a dismissal by the user. It goes out before the action, which must then find
        // the notification closed and open nothing.
        if (closedFirst)
            emit server.NotificationClosed(id, 2);
        emit server.ActionInvoked(id + uint(idOffset), action);
        // A marker with an id that no notification has. The rows that open no panel need it:
        // nothing visible happens there, so the test has to know that the real action arrived
        // before it checks.
        emit server.ActionInvoked(id + 1000, QStringLiteral("last"));
        QTRY_VERIFY(sentinel.heard.contains(QStringLiteral("last")));
        QCoreApplication::processEvents();
        auto *panel = root->findChild<velka::desktop::board::SidePanel *>();
        QCOMPARE(panel != nullptr, opens);
        if (opens) {
            QCOMPARE(panel->title(), QStringLiteral("테마3"));
            QVERIFY(panel->findChild<velka::desktop::board::ThemeStocksPanel *>());
        }
        // Locals are destroyed in reverse order, so the clock would go before root; the watcher is
        // ended here while both still exist.
        delete watcher;
    }

    // With neither a notification service nor a tray (the offscreen platform here), the tray
    // notifier makes no icon, which Qt would only complain about, and says once that alerts
    // have nowhere to go.
    void withoutATrayNothingIsShown() {
        // Guards the premise: with a tray at hand the checks below would test something else.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QStringList said;
        // The old sink is kept and put back below, because the lambda refers to a local list.
        const velka::ConsoleSink before =
            velka::setConsoleSink([&said](const QString &line) { said << line; });
        // The pattern matches any warning that has text, so one from Qt fails the test too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        velka::desktop::alerts::TrayNotifier tray;
        // Two notices but only one line expected below: the missing tray is told once, not for
        // each notice.
        for (int notice = 0; notice < 2; ++notice)
            tray.notify({QStringLiteral("삼성전자"), QStringLiteral("상한가 근접 +29.87%")}, [] {});
        velka::setConsoleSink(before);
        QCOMPARE(tray.trayIcon(), nullptr);
        QCOMPARE(said.size(), 1);
        QVERIFY(said.first().startsWith(QStringLiteral("⚠️ [알림] ")));
    }

private:
    std::unique_ptr<QTemporaryDir> preferences_;
};

QTEST_MAIN(FreedesktopNotifierTest)
#include "test_freedesktop_notifier.moc"
