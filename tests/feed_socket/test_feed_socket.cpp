// The feed connection over real loopback sockets: velka-sim for the service's behaviour, and a
// raw peer for what the service never does (oversized or broken frames, an unanswered close).
// Time passes on a manual clock; only socket I/O is awaited in real time.

#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "net/api_client.h"
#include "net/feed_socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using velka::net::FeedSocket;

namespace {

// Comparisons between two counts are what matter here, not the number itself: listing the
// directory takes a descriptor of its own. It relies on Linux's /proc.
int openDescriptorCount() {
    // A socket's entry is a link to something like "socket:[1234]", which is no real path. QDir
    // lists such dangling links only with the System filter, so without it sockets would go
    // uncounted.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// Every signal of one FeedSocket, counted.
struct Signals {
    // Spies record only from their construction on. Attaching them after open() still misses
    // nothing, because open() itself emits nothing and results arrive with a later turn of the
    // event loop.
    explicit Signals(FeedSocket *feed)
        : opened(feed, &FeedSocket::opened), openFailed(feed, &FeedSocket::openFailed),
          messages(feed, &FeedSocket::textMessage), closed(feed, &FeedSocket::closed) {
        // The contract is that the socket is gone by the time the owner hears of the end.
        const auto count = [this] { descriptorsAtEnd = openDescriptorCount(); };
        // The connections are tied to the context member, so they end with this struct even when
        // the feed lives on, and the lambda is never called with a dead this.
        QObject::connect(feed, &FeedSocket::openFailed, &context, count);
        QObject::connect(feed, &FeedSocket::closed, &context, count);
    }

    // Messages count too, so a check on the total also catches a text frame delivered where
    // silence is expected.
    int total() const {
        return int(opened.size() + openFailed.size() + messages.size() + closed.size());
    }
    // Both value(0) calls fall back to a default when nothing was recorded, so this returns a
    // plausible enum value even without a failure. Check openFailed.size() first.
    FeedSocket::OpenFailure failure() const {
        return openFailed.value(0).value(0).value<FeedSocket::OpenFailure>();
    }

    QSignalSpy opened, openFailed, messages, closed;
    // Stays -1 until openFailed or closed has fired. An upper-bound check would pass on -1, so
    // make sure first that the signal came.
    int descriptorsAtEnd = -1;
    QObject context;
};

// A WebSocket server reduced to its bytes: it answers the handshake as told and then writes
// whatever the test gives it, unmasked, as a server does. It never answers a frame.
class RawPeer : public QObject {
public:
    // Sent instead of a proper 101 answer when set.
    QByteArray handshakeAnswer;
    // Turns null once the socket is deleted after a disconnect, so send() can tell that the client
    // has gone.
    QPointer<QTcpSocket> socket;
    // What the client sent after the handshake.
    QByteArray received;

    // Listens at once, so url() is valid as soon as the object exists. The listening socket takes
    // a descriptor for the peer's whole life, which is why tests take their baseline after
    // creating the peer.
    RawPeer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket = server_.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] { readHandshake(); });
            // Our end goes with the client's, so descriptor counts compare.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // Port 0 lets the system pick a free port, and url() reads the chosen one back.
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/desktop/realtime").arg(server_.serverPort()));
    }

    // Builds a single frame with the final bit set. A non-zero announced value replaces the length
    // in the head while the payload stays as given, so a frame can promise more than it carries.
    // For example, frame(0x1, "{}") gives the bytes 81 02 7b 7d.
    static QByteArray frame(quint8 opcode, const QByteArray &payload, quint64 announced = 0) {
        const quint64 length = announced ? announced : quint64(payload.size());
        QByteArray bytes(1, char(0x80 | opcode));
        if (length < 126) {
            // The top bit of this byte is the mask flag. A length below 126 leaves it clear, which
            // marks the frame as unmasked.
            bytes += char(length);
        } else if (length < 65536) {
            // 126 says that a 16-bit length follows, high byte first: 300 becomes 7e 01 2c.
            bytes += char(126);
            bytes += char(length >> 8);
            bytes += char(length & 0xff);
        } else {
            // 127 says that a 64-bit length follows. The shift runs from 56 down to 0 so that the
            // most significant byte goes out first.
            bytes += char(127);
            for (int shift = 56; shift >= 0; shift -= 8)
                bytes += char((length >> shift) & 0xff);
        }
        return bytes + payload;
    }

    void send(const QByteArray &bytes) {
        // QVERIFY returns only from send(), not from the calling test. The test is marked as
        // failed but goes on with its next line.
        QVERIFY(socket);
        socket->write(bytes);
        socket->flush();
    }

private:
    // TCP may deliver the request in pieces, so they are gathered until the blank line that ends
    // the headers. Once the answer has been given, whatever arrives goes to received instead.
    void readHandshake() {
        if (answered_) {
            received += socket->readAll();
            return;
        }
        request_ += socket->readAll();
        if (!request_.contains("\r\n\r\n"))
            return;
        // Set for both kinds of answer and never reset, so a RawPeer serves a single connection. A
        // second client would get no handshake.
        answered_ = true;
        if (!handshakeAnswer.isEmpty()) {
            socket->write(handshakeAnswer);
            return;
        }
        QByteArray key;
        // Header names are compared in lower case because their case is free, but the key is cut
        // from the untouched line because base64 is case-sensitive. trimmed() also removes the
        // '\r' that splitting at '\n' leaves behind.
        for (const QByteArray &line : request_.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        }
        // The client checks this value against the key it sent and rejects the handshake on a
        // mismatch. The protocol defines it as the base64 form of the SHA-1 over the key followed
        // by this fixed string.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
    }

    QTcpServer server_;
    QByteArray request_;
    bool answered_ = false;
};

// How the owner abandons a feed: by deleting the object or by calling close() on it.
enum class GiveUp { Destroy, Close };
// The signal from whose handler the feed is deleted.
enum class Ending { Opened, Message, OpenFailed, Closed };

} // namespace

// Test data columns are stored as QVariant, which needs the enums known to the meta-type system.
Q_DECLARE_METATYPE(GiveUp)
Q_DECLARE_METATYPE(Ending)

class TestFeedSocket : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in order of declaration, and a slot ending in _data supplies the
    // rows for its namesake. init() runs again before each row, not just once per test.
    void initTestCase();
    void init();
    void cleanupTestCase() { fixture_.stop(); }

    void openDeliversAndKeepsAlive();
    void clientCloseEndsTheServersConnection();
    void refusedHandshakeFailsOnce_data();
    void refusedHandshakeFailsOnce();
    void handshakeWithoutAnswerTimesOut();
    void unansweredPingEndsTheConnection();
    void serverEndingTheConnection_data();
    void serverEndingTheConnection();
    void givingUpEmitsNothing_data();
    void givingUpEmitsNothing();
    void deletedByItsOwnSignal_data();
    void deletedByItsOwnSignal();

    void brokenPeerEndsTheConnection_data();
    void brokenPeerEndsTheConnection();
    void binaryFramesAreSkipped();
    void clientCloseReachesASilentPeer();
    void junkHandshakeAnswerFails();
    void unusableUrlFailsAfterOpenReturns_data();
    void unusableUrlFailsAfterOpenReturns();

private:
    // A feed on the manual clock, opened at the simulator with a live session.
    std::unique_ptr<FeedSocket> openAtSim(const QString &token = {}) {
        auto feed = std::make_unique<FeedSocket>(&clock_);
        // An empty token selects the live session issued in initTestCase().
        feed->open(QUrl(fixture_.sim->wsUrl()),
                   velka::net::authenticatedHeaders(token.isEmpty() ? token_ : token));
        // The attempt has only been started. Callers attach their spies before they let the event
        // loop run.
        return feed;
    }
    // Both ends of every connection gone: the simulator's and this process's descriptors.
    bool allReleased() const {
        // The simulator lives in this process, so an open connection costs two descriptors, one
        // for each end. The count returns to the baseline only when both are closed.
        return fixture_.sim->feedConnectionCount() == 0 && openDescriptorCount() == fdsBefore_;
    }

    ClientSimFixture fixture_;
    // Shared by all tests and never set back. Tests rely on how far they advance it, not on its
    // absolute time.
    velka::clock::ManualClock clock_;
    QString token_;
    // Taken afresh in init(), with no feed connection open.
    int fdsBefore_ = 0;
};

void TestFeedSocket::initTestCase() {
    velka::sim::SimOptions options;
    options.feedIntervalMs = 20;
    QVERIFY(fixture_.start(options));
    token_ = fixture_.sim->issueSessionToken(QStringLiteral("a@b.test"));
    QVERIFY(!token_.isEmpty());

    // One full round first, so that what Qt sets up once per process is not counted later.
    auto feed = openAtSim();
    QSignalSpy opened(feed.get(), &FeedSocket::opened);
    QTRY_COMPARE(opened.size(), 1);
    feed->close();
    QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
}

// The order matters: leftovers of the previous row must be gone before the baseline is taken. A
// descriptor that was counted here and closed later would keep the count from ever matching again.
void TestFeedSocket::init() {
    fixture_.sim->resetFaults();
    QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
    fdsBefore_ = openDescriptorCount();
}

void TestFeedSocket::openDeliversAndKeepsAlive() {
    auto feed = openAtSim();
    Signals seen(feed.get());
    // Checked before the event loop has run, so the handshake cannot have finished yet.
    QCOMPARE(feed->state(), FeedSocket::State::Opening);
    QTRY_COMPARE(seen.opened.size(), 1);
    QCOMPARE(feed->state(), FeedSocket::State::Open);
    QTRY_VERIFY(seen.messages.size() >= 3);
    QVERIFY(seen.messages.first().first().toString().startsWith(u'{'));

    const velka::sim::RecordedRequest handshake = fixture_.sim->lastRequest("/desktop/realtime");
    QCOMPARE(handshake.status, 101);
    QCOMPARE(handshake.header("Authorization"), "Bearer " + token_.toUtf8());
    QCOMPARE(handshake.header("x-api-key"), QByteArray(ClientSimFixture::kApiKey));
    QVERIFY(!handshake.hasHeader("Sec-WebSocket-Protocol"));

    // Each answered ping clears the way for the next; the connection outlives many intervals.
    for (int round = 0; round < 4; ++round) {
        clock_.advance(FeedSocket::kPingInterval);
        // No waiting is needed here, as the ping goes out inside advance(). The pong comes over
        // the real socket and has to be awaited.
        QVERIFY(feed->awaitingPong());
        // Moving the clock on before the pong is in would count as a missed answer and close the
        // connection.
        QTRY_VERIFY(!feed->awaitingPong());
    }
    // A fifth interval right after the last pong: the feed must send another ping here, not end
    // the connection.
    clock_.advance(FeedSocket::kPingInterval);
    QCOMPARE(feed->state(), FeedSocket::State::Open);
    QCOMPARE(seen.closed.size(), 0);
    QCOMPARE(fixture_.sim->feedConnectionCount(), 1);
    QCOMPARE(seen.openFailed.size(), 0);
}

void TestFeedSocket::clientCloseEndsTheServersConnection() {
    auto feed = openAtSim();
    Signals seen(feed.get());
    QTRY_COMPARE(seen.opened.size(), 1);
    QTRY_VERIFY(seen.messages.size() > 0);

    feed->close();
    // Told before close() returns, so a page tearing down hears of it right there.
    QCOMPARE(seen.closed.size(), 1);
    QCOMPARE(feed->state(), FeedSocket::State::Closed);
    // Frames may still be on their way from the simulator. The number is held here to show that
    // none is delivered after close().
    const qsizetype messagesAtClose = seen.messages.size();
    QTRY_VERIFY(allReleased());

    // A second close() must be silent. The clock then passes the grace and two ping intervals, so
    // a timer left running would show up as an extra signal.
    feed->close();
    clock_.advance(FeedSocket::kCloseGrace + FeedSocket::kPingInterval * 2);
    QCOMPARE(seen.closed.size(), 1);
    QCOMPARE(seen.messages.size(), messagesAtClose);
}

void TestFeedSocket::refusedHandshakeFailsOnce_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<FeedSocket::OpenFailure>("expected");

    using Failure = FeedSocket::OpenFailure;
    QTest::newRow("unknown token") << "not-a-session"
                                   << "" << 401 << Failure::Refused;
    QTest::newRow("status:403") << ""
                                << "status:403" << 403 << Failure::Refused;
    QTest::newRow("status:500") << ""
                                << "status:500" << 500 << Failure::Refused;
    // No HTTP answer is sent in this case, so the recorded status is 0 and the failure is Network,
    // not Refused.
    QTest::newRow("dropped handshake") << ""
                                       << "drop" << 0 << Failure::Network;
}

void TestFeedSocket::refusedHandshakeFailsOnce() {
    QFETCH(QString, token);
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(FeedSocket::OpenFailure, expected);
    QVERIFY(fixture_.fault(QStringLiteral("feed"), fault));

    auto feed = openAtSim(token);
    Signals seen(feed.get());
    // Has to come before the descriptor check below, which would also hold for the initial -1.
    QTRY_COMPARE(seen.openFailed.size(), 1);
    QCOMPARE(seen.failure(), expected);
    QCOMPARE(fixture_.sim->lastRequest("/desktop/realtime").status, status);
    QCOMPARE(feed->state(), FeedSocket::State::Closed);
    // At most the simulator's end of the connection was still open then.
    QVERIFY(seen.descriptorsAtEnd <= fdsBefore_ + 1);
    QTRY_VERIFY(allReleased());

    // The opening limit was called off with the failure.
    clock_.advance(FeedSocket::kOpenLimit + FeedSocket::kPingInterval);
    QCOMPARE(seen.total(), 1);
}

void TestFeedSocket::handshakeWithoutAnswerTimesOut() {
    QVERIFY(fixture_.fault(QStringLiteral("feed"), QStringLiteral("delay:600000")));
    auto feed = openAtSim();
    Signals seen(feed.get());
    // The request is with the simulator, whose answer is ten minutes away.
    QTRY_VERIFY(openDescriptorCount() >= fdsBefore_ + 2);

    // Stops one millisecond short of the limit. The short real wait then lets the event loop
    // deliver anything that was emitted too early.
    clock_.advance(FeedSocket::kOpenLimit - 1ms);
    QTest::qWait(20);
    QCOMPARE(seen.total(), 0);
    QCOMPARE(feed->state(), FeedSocket::State::Opening);

    clock_.advance(1ms);
    QCOMPARE(seen.openFailed.size(), 1);
    QCOMPARE(seen.failure(), FeedSocket::OpenFailure::TimedOut);
    // An exact count is possible here because the timeout fires inside advance(): the client's end
    // is closed, and the simulator has had no event loop turn to close its own.
    QCOMPARE(seen.descriptorsAtEnd, fdsBefore_ + 1);
    QTRY_VERIFY(allReleased());
    QCOMPARE(seen.total(), 1);
}

void TestFeedSocket::unansweredPingEndsTheConnection() {
    QVERIFY(fixture_.fault(QStringLiteral("feed"), QStringLiteral("ignore-pings")));
    auto feed = openAtSim();
    Signals seen(feed.get());
    QTRY_COMPARE(seen.opened.size(), 1);

    // The first interval sends the ping. The second, counted from there, is the time allowed for
    // its pong.
    clock_.advance(FeedSocket::kPingInterval);
    // Frames still come while the ping waits, so the socket is read; no pong is among them.
    const qsizetype messages = seen.messages.size();
    QTRY_VERIFY(seen.messages.size() > messages + 2);
    QVERIFY(feed->awaitingPong());
    QCOMPARE(seen.closed.size(), 0);

    // Pins the edge: one millisecond before the second interval is up the feed is still open, and
    // at the full interval it closes inside advance().
    clock_.advance(FeedSocket::kPingInterval - 1ms);
    QCOMPARE(seen.closed.size(), 0);
    clock_.advance(1ms);
    QCOMPARE(seen.closed.size(), 1);
    QCOMPARE(feed->state(), FeedSocket::State::Closed);
    QCOMPARE(seen.descriptorsAtEnd, fdsBefore_ + 1);
    QTRY_VERIFY(allReleased());
    QCOMPARE(seen.closed.size(), 1);
}

void TestFeedSocket::serverEndingTheConnection_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("close frame 1011") << "close";
    QTest::newRow("close frame 1008") << "close:1008";
    QTest::newRow("connection dropped") << "drop";
}

void TestFeedSocket::serverEndingTheConnection() {
    QFETCH(QString, fault);
    auto feed = openAtSim();
    Signals seen(feed.get());
    QTRY_COMPARE(seen.opened.size(), 1);

    // Set only after opening, so that it hits the live connection and not the handshake.
    QVERIFY(fixture_.fault(QStringLiteral("feed"), fault));
    QTRY_COMPARE(seen.closed.size(), 1);
    QCOMPARE(feed->state(), FeedSocket::State::Closed);
    // Released without the grace: the simulator finishes the close handshake itself.
    QTRY_VERIFY(allReleased());
    clock_.advance(FeedSocket::kPingInterval * 2);
    QCOMPARE(seen.closed.size(), 1);
    QCOMPARE(seen.openFailed.size(), 0);
}

// Closing an open feed is left out of the rows because that does emit closed, as
// clientCloseEndsTheServersConnection() checks.
void TestFeedSocket::givingUpEmitsNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("waitForOpen");
    QTest::addColumn<GiveUp>("how");

    QTest::newRow("destroyed while opening") << "delay:600000" << false << GiveUp::Destroy;
    QTest::newRow("destroyed while open") << "" << true << GiveUp::Destroy;
    QTest::newRow("closed while opening") << "delay:600000" << false << GiveUp::Close;
}

void TestFeedSocket::givingUpEmitsNothing() {
    QFETCH(QString, fault);
    QFETCH(bool, waitForOpen);
    QFETCH(GiveUp, how);
    QVERIFY(fixture_.fault(QStringLiteral("feed"), fault));

    auto feed = openAtSim();
    // The spies keep their counts after the feed is destroyed, so they can still be read then.
    auto seen = std::make_unique<Signals>(feed.get());
    if (waitForOpen)
        QTRY_COMPARE(seen->opened.size(), 1);
    else
        QTRY_VERIFY(openDescriptorCount() >= fdsBefore_ + 2);
    // Zero while opening. With an open feed it covers opened and the messages received so far.
    const int before = seen->total();

    if (how == GiveUp::Destroy) {
        feed.reset();
    } else {
        feed->close();
        QCOMPARE(feed->state(), FeedSocket::State::Closed);
    }
    QCOMPARE(seen->total(), before);
    QVERIFY(openDescriptorCount() <= fdsBefore_ + 1);
    // The simulator only lets go when it sees the client's end, so this is the client's too.
    if (waitForOpen)
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
    QTRY_COMPARE(openDescriptorCount(), fdsBefore_);
    // Goes past the opening limit and two ping intervals, so a timer that outlived the feed would
    // fire here.
    clock_.advance(FeedSocket::kOpenLimit + FeedSocket::kPingInterval * 2);
    QCOMPARE(seen->total(), before);
}

void TestFeedSocket::deletedByItsOwnSignal_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Ending>("deleteOn");

    QTest::newRow("opened") << "" << Ending::Opened;
    QTest::newRow("first message") << "" << Ending::Message;
    QTest::newRow("openFailed") << "status:403" << Ending::OpenFailed;
    QTest::newRow("closed by the server") << "close" << Ending::Closed;
}

// A page drops the connection from inside its handlers; Qt is still mid-signal then.
void TestFeedSocket::deletedByItsOwnSignal() {
    QFETCH(QString, fault);
    QFETCH(Ending, deleteOn);
    // For Closed the fault has to wait until the feed is open. Set now, it could spoil the
    // handshake, and closed would never come.
    if (deleteOn != Ending::Closed)
        QVERIFY(fixture_.fault(QStringLiteral("feed"), fault));

    // Ownership passes to the drop handler below. The QPointer turns null on deletion, which is
    // what the test waits for.
    QPointer<FeedSocket> feed = openAtSim().release();
    // A plain delete, not deleteLater(): the feed is gone before its own emit returns, so
    // FeedSocket must not touch its members after emitting.
    const auto drop = [&feed] { delete feed.data(); };
    switch (deleteOn) {
    case Ending::Opened:
        connect(feed, &FeedSocket::opened, this, drop);
        break;
    case Ending::Message:
        connect(feed, &FeedSocket::textMessage, this, drop);
        break;
    case Ending::OpenFailed:
        connect(feed, &FeedSocket::openFailed, this, drop);
        break;
    case Ending::Closed:
        connect(feed, &FeedSocket::closed, this, drop);
        connect(feed, &FeedSocket::opened, this,
                [&] { fixture_.fault(QStringLiteral("feed"), fault); });
        break;
    }
    QTRY_VERIFY(feed.isNull());
    QTRY_VERIFY(allReleased());
    // Nothing is compared here. Advancing runs any timer that still refers to the deleted feed.
    clock_.advance(FeedSocket::kOpenLimit + FeedSocket::kPingInterval * 2);
}

void TestFeedSocket::brokenPeerEndsTheConnection_data() {
    QTest::addColumn<QByteArray>("bytes");
    // One byte past the limit, announced in the frame's head; the payload never needs to come.
    QTest::newRow("oversized frame")
        << RawPeer::frame(0x1, "{", quint64(FeedSocket::kMaxMessageBytes) + 1);
    // Nine fragments of 1 MiB each (0x100000 = 1 << 20), 9 MiB in all. The first has opcode 1 and
    // the rest 0 for continuation, and none has the final bit, so the message never completes and
    // only its running size can end it. If kMaxMessageBytes grows to 9 MiB or more, add fragments.
    QByteArray fragments;
    for (int i = 0; i < 9; ++i)
        fragments += QByteArray(1, char(i == 0 ? 0x01 : 0x00)) + char(127) +
                     QByteArray::fromHex("0000000000100000") + QByteArray(1 << 20, 'x');
    QTest::newRow("oversized message in fragments") << fragments;
    // 0x3 is one of the opcodes that the protocol keeps for future data frames.
    QTest::newRow("reserved opcode") << RawPeer::frame(0x3, "junk");
    // The frame itself is well formed. The fault is in the text, since the bytes ff and fe never
    // occur in UTF-8.
    QTest::newRow("invalid UTF-8 text") << RawPeer::frame(0x1, "\xff\xfe\xfd");
}

void TestFeedSocket::brokenPeerEndsTheConnection() {
    QFETCH(QByteArray, bytes);
    RawPeer peer;
    // Taken with the peer already listening, so it includes the listener but neither end of the
    // connection.
    const int withPeer = openDescriptorCount();
    FeedSocket feed(&clock_);
    Signals seen(&feed);
    feed.open(peer.url(), {});
    QTRY_COMPARE(seen.opened.size(), 1);

    peer.send(bytes);
    QTRY_COMPARE(seen.closed.size(), 1);
    // Nothing of the broken message may reach the owner, not even a part of it.
    QCOMPARE(seen.messages.size(), 0);
    QCOMPARE(feed.state(), FeedSocket::State::Closed);
    // Qt sends its close frame and shuts the connection without waiting for an answer.
    QTRY_COMPARE(openDescriptorCount(), withPeer);
    QCOMPARE(seen.closed.size(), 1);
}

void TestFeedSocket::binaryFramesAreSkipped() {
    RawPeer peer;
    FeedSocket feed(&clock_);
    Signals seen(&feed);
    feed.open(peer.url(), {});
    QTRY_COMPARE(seen.opened.size(), 1);

    // All four frames go out in one write. The last one is text, so once the second message has
    // arrived both binary frames have been passed over.
    peer.send(RawPeer::frame(0x2, QByteArray::fromHex("00ff10")) + RawPeer::frame(0x1, "한글") +
              RawPeer::frame(0x2, "x") + RawPeer::frame(0x1, "{}"));
    QTRY_COMPARE(seen.messages.size(), 2);
    QCOMPARE(seen.messages.at(0).at(0).toString(), QStringLiteral("한글"));
    QCOMPARE(seen.messages.at(1).at(0).toString(), QStringLiteral("{}"));
    QCOMPARE(feed.state(), FeedSocket::State::Open);
}

void TestFeedSocket::clientCloseReachesASilentPeer() {
    RawPeer peer;
    const int withPeer = openDescriptorCount();
    FeedSocket feed(&clock_);
    Signals seen(&feed);
    feed.open(peer.url(), {});
    QTRY_COMPARE(seen.opened.size(), 1);

    feed.close();
    QCOMPARE(seen.closed.size(), 1);
    // A masked close frame with the normal code, although the peer never answers it.
    QTRY_COMPARE(peer.received.size(), 8);
    // 0x88 is the final bit together with opcode 8, close.
    QCOMPARE(quint8(peer.received[0]), quint8(0x88));
    // Undoes the masking: payload bytes 6 and 7 are XORed with the first two mask bytes, 2 and 3.
    // The code has its high byte first, so 03 and e8 give 768 + 232 = 1000.
    const quint16 code = quint16((quint8(peer.received[6] ^ peer.received[2]) << 8) |
                                 quint8(peer.received[7] ^ peer.received[3]));
    QCOMPARE(code, quint16(1000));
    // The clock has not moved since close(), so the release did not depend on the grace running
    // out.
    QTRY_COMPARE(openDescriptorCount(), withPeer);
    clock_.advance(FeedSocket::kCloseGrace + FeedSocket::kPingInterval);
    // The two are opened and closed. This peer sends no messages.
    QCOMPARE(seen.total(), 2);
}

void TestFeedSocket::junkHandshakeAnswerFails() {
    RawPeer peer;
    // A complete and valid HTTP answer, but with status 200 where a WebSocket handshake needs 101.
    peer.handshakeAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    const int withPeer = openDescriptorCount();
    FeedSocket feed(&clock_);
    Signals seen(&feed);
    feed.open(peer.url(), {});
    QTRY_COMPARE(seen.openFailed.size(), 1);
    QCOMPARE(seen.opened.size(), 0);
    QTRY_COMPARE(openDescriptorCount(), withPeer);
    // The opening limit must have been called off with the failure, or a second openFailed would
    // follow here.
    clock_.advance(FeedSocket::kOpenLimit);
    QCOMPARE(seen.total(), 1);
}

void TestFeedSocket::unusableUrlFailsAfterOpenReturns_data() {
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("not a WebSocket scheme") << QUrl(QStringLiteral("ftp://127.0.0.1/feed"));
}

void TestFeedSocket::unusableUrlFailsAfterOpenReturns() {
    QFETCH(QUrl, url);
    FeedSocket feed(&clock_);
    Signals seen(&feed);
    feed.open(url, {});
    // Never from inside open(): the caller is still setting the attempt up.
    QCOMPARE(seen.total(), 0);
    QTRY_COMPARE(seen.openFailed.size(), 1);
    QCOMPARE(feed.state(), FeedSocket::State::Closed);
    // Passing the opening limit must not report the same attempt again as timed out.
    clock_.advance(FeedSocket::kOpenLimit);
    QCOMPARE(seen.total(), 1);
}

// Runs the tests under a QCoreApplication: the sockets need an event loop but no display.
QTEST_GUILESS_MAIN(TestFeedSocket)
#include "test_feed_socket.moc"
