/*
 * Runs the server side of WebSocket feeds whose handshake is already done. FeedHub owns the
 * connections and a single timer; a tick fetches one message and hands it to them, closing those
 * whose session has ended. FeedConnection wraps a socket, bends outgoing messages to its fault,
 * and answers the client's pings and close. Its end always goes through finish(), whose closed()
 * signal takes it off the hub's list and stops the timer after the last one.
 */
#include "feed_hub.h"

#include "http_connection.h"
#include "websocket_frames.h"

namespace velka::sim {

FeedConnection::FeedConnection(QTcpSocket *socket, const QByteArray &unread, const QString &token,
                               std::optional<Fault> fault, QObject *parent)
    : QObject(parent), socket_(socket), buffer_(unread), token_(token), fault_(std::move(fault)) {
    // The socket now lives and dies with this object.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &FeedConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &FeedConnection::finish);
    // Bytes that came along with the handshake have already left the socket, so no readyRead would
    // announce them. The call is queued so that the creator can connect to closed() first.
    if (!buffer_.isEmpty())
        QMetaObject::invokeMethod(this, &FeedConnection::onReadyRead, Qt::QueuedConnection);
}

void FeedConnection::deliver(const QByteArray &message) {
    if (finished_ || closeSent_)
        return;
    // The order settles combined faults: drop beats close, close beats silence, and silence beats
    // the two kinds that spoil the content.
    if (fault_) {
        if (fault_->drop) {
            // abort() may already reach finish() through the disconnected signal; the call after
            // it covers the other case, and finished_ makes a second run harmless.
            socket_->abort();
            finish();
            return;
        }
        if (fault_->closeCode) {
            closeWith(quint16(fault_->closeCode), "server closing");
            return;
        }
        if (fault_->silence)
            return;
        if (fault_->malformed) {
            socket_->write(ws::encodeFrame(ws::Opcode::Text, malformedBody(message, false)));
            return;
        }
        if (fault_->invalidUtf8) {
            // A whole message with one byte that can never stand in UTF-8.
            socket_->write(ws::encodeFrame(ws::Opcode::Text, message + "\xff"));
            return;
        }
    }
    socket_->write(ws::encodeFrame(ws::Opcode::Text, message));
}

void FeedConnection::closeWith(quint16 code, const QByteArray &reason) {
    if (finished_ || closeSent_)
        return;
    // From now on deliver() sends nothing and pings go unanswered, as no frame may follow a close
    // frame.
    closeSent_ = true;
    socket_->write(ws::encodeClose(code, reason));
    // The client answers with its own close; a client that does not is cut off.
    QTimer::singleShot(1000, this, [this] {
        if (!finished_)
            socket_->disconnectFromHost();
    });
}

void FeedConnection::onReadyRead() {
    if (finished_)
        return;
    // A read may bring part of a frame or several frames. The loop handles the complete ones, and
    // the rest waits in buffer_ for the next read.
    buffer_ += socket_->readAll();
    for (;;) {
        ws::Frame frame;
        const ws::Decode result = ws::decodeFrame(buffer_, &frame, maxIncomingPayload);
        if (result == ws::Decode::NeedMore)
            return;
        if (result == ws::Decode::ProtocolError || result == ws::Decode::TooBig) {
            buffer_.clear();
            // In WebSocket terms 1009 means a message too big and 1002 a protocol error. The
            // buffer is emptied first, since the frame boundaries are lost.
            closeWith(result == ws::Decode::TooBig ? 1009 : 1002, "protocol error");
            return;
        }
        switch (frame.opcode) {
        case ws::Opcode::Ping:
            if (!(fault_ && fault_->ignorePings) && !closeSent_)
                socket_->write(ws::encodeFrame(ws::Opcode::Pong, frame.payload));
            break;
        case ws::Opcode::Close:
            // If a close was sent from this side, the client's frame is the reply to it and needs
            // no answer. Otherwise only the first two bytes, the status code, are echoed, without
            // the reason text.
            if (!closeSent_) {
                closeSent_ = true;
                socket_->write(ws::encodeFrame(ws::Opcode::Close, frame.payload.left(2)));
            }
            socket_->disconnectFromHost();
            return;
        default:
            break; // the client has nothing to say on this feed
        }
    }
}

// The flag goes up before the signal, so a nested call returns at once. Deletion is deferred
// because this can run inside a signal from the socket, which is a child of this object.
void FeedConnection::finish() {
    if (finished_)
        return;
    finished_ = true;
    emit closed();
    deleteLater();
}

FeedHub::FeedHub(Hooks hooks, int intervalMs, QObject *parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    // Never faster than 10 ms, even for a zero or negative interval. The timer starts with the
    // first connection, not here.
    timer_.setInterval(qMax(10, intervalMs));
    connect(&timer_, &QTimer::timeout, this, &FeedHub::tick);
}

void FeedHub::accept(QTcpSocket *socket, const QByteArray &unread, const QString &token,
                     std::optional<Fault> fault) {
    auto *connection = new FeedConnection(socket, unread, token, std::move(fault), this);
    connections_.append(connection);
    connect(connection, &FeedConnection::closed, this, [this, connection] {
        connections_.removeAll(connection);
        if (connections_.isEmpty())
            timer_.stop();
    });
    // The first message waits for the event loop, and the connection may be gone by then, hence
    // the guarded pointer. It uses current(), so a newcomer does not move the market on for the
    // others.
    QPointer<FeedConnection> guard(connection);
    QTimer::singleShot(0, this, [this, guard] {
        if (guard)
            guard->deliver(hooks_.current());
    });
    // A running timer is left alone; restarting it would delay the next tick for those already
    // connected.
    if (!timer_.isActive())
        timer_.start();
}

// Takes effect from the next delivery or ping; nullopt brings a connection back to normal.
void FeedHub::applyFault(const std::optional<Fault> &fault) {
    for (const QPointer<FeedConnection> &connection : connections_) {
        if (connection)
            connection->setFault(fault);
    }
}

void FeedHub::tick() {
    connections_.removeAll(nullptr);
    if (connections_.isEmpty()) {
        timer_.stop();
        return;
    }
    // Called once per tick, so the connections share one message and the market moves one step
    // however many there are. With no connections it does not move.
    const QByteArray message = hooks_.next();
    // Walks a copy, because a drop fault can finish a connection during deliver(), and its
    // closed() handler then removes it from connections_.
    for (const QPointer<FeedConnection> &connection : QList(connections_)) {
        if (!connection)
            continue;
        // A session that ended (newer sign-in, logout, expiry) loses its feed.
        if (!hooks_.sessionLive(connection->token()))
            connection->closeWith(1008, "session ended");
        else
            connection->deliver(message);
    }
}

// Only begins the closing: connections stay counted until their sockets disconnect.
void FeedHub::closeAll() {
    for (const QPointer<FeedConnection> &connection : QList(connections_)) {
        if (connection)
            connection->closeWith(1001, "going away");
    }
}

} // namespace velka::sim
