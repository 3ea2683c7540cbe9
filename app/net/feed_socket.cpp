#include "net/feed_socket.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace velka::net {

namespace {

// Stops a timer that may be the one whose timeout is running right now.
void discardTimer(clock::ClockTimer *&timer) {
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

FeedSocket::FeedSocket(clock::Clock *clock, QObject *parent)
    : QObject(parent), clock_(clock ? clock : &clock::currentClock()) {}

FeedSocket::~FeedSocket() {
    // The owner may be going away itself, so nothing may reach it from here.
    releaseSocket();
}

void FeedSocket::open(const QUrl &url, const config::HeaderMap &headers) {
    if (state_ != State::Idle)
        return;
    state_ = State::Opening;

    // No parent: the socket is only ever deleted later, because it may be in the middle of
    // emitting the signal that made us let it go.
    socket_ = new QWebSocket();
    socket_->setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    socket_->setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    connect(socket_, &QWebSocket::connected, this, &FeedSocket::onConnected);
    connect(socket_, &QWebSocket::disconnected, this, &FeedSocket::onDisconnected);
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &FeedSocket::onSocketError);
    connect(socket_, &QWebSocket::aboutToClose, this, &FeedSocket::onPeerClosing);
    connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (state_ == State::Open)
            emit textMessage(text);
    });
    connect(socket_, &QWebSocket::pong, this, [this] { awaitingPong_ = false; });

    openTimer_ = clock_->createTimer(this);
    openTimer_->setSingleShot(true);
    connect(openTimer_, &clock::ClockTimer::timeout, this,
            [this] { failOpening(OpenFailure::TimedOut); });
    openTimer_->start(kOpenLimit);

    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Qt reports a bad URL from inside open(); the caller hears of it on a later turn.
    openCallRunning_ = true;
    socket_->open(request);
    openCallRunning_ = false;
}

void FeedSocket::close() {
    switch (state_) {
    case State::Idle:
    case State::Closed:
        return;
    case State::Opening:
        // The caller has given up on this attempt and wants to hear nothing more of it.
        stopTimers();
        releaseSocket();
        state_ = State::Closed;
        return;
    case State::Open:
        break;
    }
    stopTimers();
    state_ = State::Closed;
    awaitingPong_ = false;
    startGrace();
    if (socket_)
        socket_->close(QWebSocketProtocol::CloseCodeNormal);
    emit closed();
}

void FeedSocket::onConnected() {
    if (state_ != State::Opening)
        return;
    discardTimer(openTimer_);
    state_ = State::Open;
    pingTimer_ = clock_->createTimer(this);
    connect(pingTimer_, &clock::ClockTimer::timeout, this, &FeedSocket::onPingDue);
    pingTimer_->start(kPingInterval);
    emit opened();
}

void FeedSocket::onSocketError(QAbstractSocket::SocketError error) {
    // Qt reports a handshake answered with anything but 101 as a refused connection.
    connectionLost(error == QAbstractSocket::ConnectionRefusedError ? OpenFailure::Refused
                                                                    : OpenFailure::Network);
}

void FeedSocket::onDisconnected() {
    connectionLost(OpenFailure::Network);
}

void FeedSocket::connectionLost(OpenFailure whileOpening) {
    switch (state_) {
    case State::Opening:
        failOpening(whileOpening);
        return;
    case State::Open:
        endAtOnce();
        return;
    case State::Closed:
        releaseSocket();
        return;
    case State::Idle:
        return;
    }
}

void FeedSocket::onPeerClosing() {
    // Either the peer sent a close frame or Qt is closing on a protocol fault (an oversized or
    // broken frame). Qt writes the close frame and shuts the connection itself; the grace only
    // bounds how long that may take.
    if (state_ != State::Open)
        return;
    stopTimers();
    state_ = State::Closed;
    awaitingPong_ = false;
    startGrace();
    emit closed();
}

void FeedSocket::onPingDue() {
    if (state_ != State::Open || !socket_)
        return;
    if (awaitingPong_) {
        // The previous ping went a whole interval without an answer.
        endAtOnce();
        return;
    }
    awaitingPong_ = true;
    socket_->ping();
}

void FeedSocket::failOpening(OpenFailure why) {
    if (state_ != State::Opening)
        return;
    stopTimers();
    releaseSocket();
    state_ = State::Closed;
    if (openCallRunning_) {
        QMetaObject::invokeMethod(
            this, [this, why] { emit openFailed(why); }, Qt::QueuedConnection);
        return;
    }
    emit openFailed(why);
}

void FeedSocket::endAtOnce() {
    stopTimers();
    releaseSocket();
    state_ = State::Closed;
    awaitingPong_ = false;
    emit closed();
}

void FeedSocket::startGrace() {
    graceTimer_ = clock_->createTimer(this);
    graceTimer_->setSingleShot(true);
    connect(graceTimer_, &clock::ClockTimer::timeout, this, [this] { releaseSocket(); });
    graceTimer_->start(kCloseGrace);
}

void FeedSocket::stopTimers() {
    discardTimer(openTimer_);
    discardTimer(pingTimer_);
    discardTimer(graceTimer_);
}

void FeedSocket::releaseSocket() {
    discardTimer(graceTimer_);
    if (!socket_)
        return;
    QWebSocket *socket = socket_;
    socket_ = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    // abort() closes the descriptor now; Qt 6.4 keeps it after a refused handshake otherwise.
    socket->abort();
    socket->deleteLater();
}

} // namespace velka::net
