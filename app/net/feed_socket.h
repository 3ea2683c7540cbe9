#pragma once

#include "clock/clock.h"
#include "config/api_config.h"

#include <QAbstractSocket>
#include <QObject>
#include <QUrl>

#include <chrono>

class QWebSocket;

namespace velka::net {

// One connection attempt to the feed: open once, then text messages until it ends.
//
// Qt's QWebSocket has no opening limit and no pong deadline, and it keeps the TCP connection
// after a refused handshake; this class adds all three on the clock seam and always aborts
// the socket it gives up on, so no descriptor outlives an attempt.
//
// Signals are emitted as the last thing a handler does, so a receiver may delete the object
// from any of them.
class FeedSocket : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kOpenLimit{15};
    static constexpr std::chrono::seconds kPingInterval{15};
    // After a close frame: how long its write may take before the TCP connection is cut.
    static constexpr std::chrono::seconds kCloseGrace{2};
    // Frames or messages beyond this end the connection.
    static constexpr qint64 kMaxMessageBytes = 8 * 1024 * 1024;

    enum class State { Idle, Opening, Open, Closed };
    enum class OpenFailure {
        Refused,  // the server turned the handshake down (an HTTP answer other than 101) or
                  // refused the TCP connection
        TimedOut, // not open within kOpenLimit
        Network,  // the connection failed or was dropped before it was open
    };
    Q_ENUM(OpenFailure)

    // clock: where the opening limit, the ping schedule and the close grace come from
    // (currentClock() when null).
    explicit FeedSocket(clock::Clock *clock = nullptr, QObject *parent = nullptr);
    // Releases the TCP connection at once and emits nothing.
    ~FeedSocket() override;

    FeedSocket(const FeedSocket &) = delete;
    FeedSocket &operator=(const FeedSocket &) = delete;

    // Opens the connection with every header on the handshake. Only the first call counts.
    void open(const QUrl &url, const config::HeaderMap &headers);

    // While opening: gives up silently (no signal). While open: sends a normal close frame and
    // emits closed() before it returns. Qt shuts the TCP connection once the frame is written;
    // should that write stall (a peer that stopped reading), the connection is cut after
    // kCloseGrace. Otherwise nothing.
    void close();

    State state() const { return state_; }
    // A ping is out whose pong has not come yet.
    bool awaitingPong() const { return awaitingPong_; }

signals:
    void opened();
    // Opening did not complete; the socket is already released.
    void openFailed(velka::net::FeedSocket::OpenFailure why);
    // Binary frames are ignored.
    void textMessage(const QString &text);
    // Once, only after opened(): the peer closed, the network failed, no pong came in time,
    // or close() was called.
    void closed();

private:
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onPeerClosing();
    void onDisconnected();
    // The connection failed or ended, in whatever state it was.
    void connectionLost(OpenFailure whileOpening);
    void onPingDue();
    void failOpening(OpenFailure why);
    void endAtOnce();
    void startGrace();
    void stopTimers();
    void releaseSocket();

    clock::Clock *clock_;
    QWebSocket *socket_ = nullptr;
    clock::ClockTimer *openTimer_ = nullptr;
    clock::ClockTimer *pingTimer_ = nullptr;
    clock::ClockTimer *graceTimer_ = nullptr;
    State state_ = State::Idle;
    bool awaitingPong_ = false;
    bool openCallRunning_ = false;
};

} // namespace velka::net
