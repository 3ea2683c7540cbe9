#include "desktop/auth/loopback_listener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace velka::desktop::auth {

namespace {

// How long an answered connection may take to send the rest of its header block and to
// take the answer; the browser has what it needs long before.
constexpr int kFinishingMs = 10'000;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// Whether what followed the request line holds the end of the header block.
bool headerBlockEnded(const QByteArray &afterRequestLine) {
    return afterRequestLine.startsWith("\r\n") || afterRequestLine.startsWith('\n') ||
           afterRequestLine.contains("\n\r\n") || afterRequestLine.contains("\n\n");
}

} // namespace

struct LoopbackListener::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool lineDone = false;
    bool answered = false;
    bool headersDone = false;
};

LoopbackListener::LoopbackListener(QObject *parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() {
    close();
}

bool LoopbackListener::listen() {
    // The address literal, so that no name lookup can point the listener elsewhere.
    if (server_->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return true;
    errorString_ = server_->errorString();
    return false;
}

bool LoopbackListener::isListening() const {
    return server_->isListening();
}

quint16 LoopbackListener::port() const {
    return server_->serverPort();
}

QString LoopbackListener::errorString() const {
    return errorString_;
}

void LoopbackListener::setRequestHandler(Handler handler) {
    handler_ = std::move(handler);
    if (handler_ && !pending_.isEmpty())
        QTimer::singleShot(0, this, &LoopbackListener::dispatch);
}

void LoopbackListener::close() {
    server_->close();
    pending_.clear();
    const QList<std::shared_ptr<Connection>> connections = std::exchange(connections_, {});
    for (const std::shared_ptr<Connection> &connection : connections) {
        if (QTcpSocket *socket = connection->socket) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
}

QByteArray LoopbackListener::answerBytes(const LoopbackAnswer &answer) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                       reasonPhrase(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty())
        bytes += "Content-Type: " + answer.contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    bytes += "Cache-Control: no-store\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += answer.body;
    return bytes;
}

void LoopbackListener::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        // A peer that keeps sending cannot grow the buffer without bound.
        socket->setReadBufferSize(kMaxHeaderBytes);
        connections_.append(connection);
        const std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (const std::shared_ptr<Connection> live = weak.lock())
                readRequestLine(live);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (const std::shared_ptr<Connection> live = weak.lock())
                drop(live);
        });
        if (socket->bytesAvailable() > 0)
            readRequestLine(connection);
    }
}

void LoopbackListener::readRequestLine(const std::shared_ptr<Connection> &connection) {
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->lineDone)
        return;
    connection->buffer += socket->readAll();
    const qsizetype end = connection->buffer.indexOf('\n');
    if (end < 0 ? connection->buffer.size() > kMaxLineBytes : end > kMaxLineBytes)
        return drop(connection);
    if (end < 0)
        return;

    QByteArray line = connection->buffer.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    connection->buffer.remove(0, end + 1);
    connection->lineDone = true;
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/"))
        return drop(connection);
    connection->headersDone = headerBlockEnded(connection->buffer);
    pending_.append({connection, {parts[0], QUrl::fromEncoded(parts[1])}});
    dispatch();
}

void LoopbackListener::dispatch() {
    if (dispatching_)
        return; // the running loop takes the new request in its turn
    dispatching_ = true;
    const QPointer<LoopbackListener> self = this;
    while (self && handler_ && !pending_.isEmpty()) {
        const Pending next = pending_.takeFirst();
        QTcpSocket *socket = next.connection->socket;
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        const Handler handler = handler_; // it may replace itself
        const LoopbackAnswer answer = handler(next.request);
        if (!self)
            return;
        if (!next.connection->socket || !connections_.contains(next.connection))
            continue; // closed while the handler ran

        // Answered: the connection leaves the listener so that closing it right after still
        // lets the answer through, and it ends on its own.
        const std::shared_ptr<Connection> connection = next.connection;
        connections_.removeOne(connection);
        connection->answered = true;
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->write(answerBytes(answer));
        // Closing with unread header lines would reset the connection and lose the answer,
        // so the rest of the header block is read first.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, connection] {
            connection->buffer += socket->readAll();
            if (connection->buffer.size() > kMaxHeaderBytes)
                return socket->abort();
            if (!connection->headersDone && headerBlockEnded(connection->buffer)) {
                connection->headersDone = true;
                socket->disconnectFromHost();
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kFinishingMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connection->buffer += socket->readAll();
        connection->headersDone = connection->headersDone || headerBlockEnded(connection->buffer);
        if (connection->headersDone)
            socket->disconnectFromHost();
    }
    if (self)
        dispatching_ = false;
}

void LoopbackListener::drop(const std::shared_ptr<Connection> &connection) {
    connections_.removeOne(connection);
    for (qsizetype i = pending_.size() - 1; i >= 0; --i) {
        if (pending_[i].connection == connection)
            pending_.removeAt(i);
    }
    if (QTcpSocket *socket = connection->socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace velka::desktop::auth
