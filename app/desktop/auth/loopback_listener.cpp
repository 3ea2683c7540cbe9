/*
 * Accepts browser connections on the loopback address, reads just enough HTTP to learn the target
 * and check the Host header, and sends back what a handler returns. Data moves from accept through
 * readRequestHead into pending_, which dispatch empties one request at a time into answer.
 * connections_ holds a connection until it is answered or dropped; an answered socket then sees to
 * its own end. Signals and timers on the event loop drive the work, so there are no locks, but a
 * handler may re-enter the listener while dispatch runs.
 */
#include "desktop/auth/loopback_listener.h"

#include "clock/clock.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace velka::desktop::auth {

namespace {

// How long an answered connection may take to read the answer and close; the browser has
// what it needs long before.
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

// Where the header lines that follow the request line end (the index of the blank line's
// first byte); -1 while the block is incomplete.
qsizetype headerBlockEnd(const QByteArray &afterRequestLine) {
    // A request without headers has its blank line right at the start, where neither search below
    // would find it, as both need the newline of a preceding header line.
    if (afterRequestLine.startsWith("\r\n") || afterRequestLine.startsWith('\n'))
        return 0;
    const qsizetype crlf = afterRequestLine.indexOf("\n\r\n");
    const qsizetype lf = afterRequestLine.indexOf("\n\n");
    // With only one kind of line ending found, that one decides; with both, the earlier blank line
    // ends the block. The + 1 steps over the newline that closes the last header line.
    if (crlf < 0 || lf < 0)
        return crlf < 0 ? (lf < 0 ? -1 : lf + 1) : crlf + 1;
    return qMin(crlf, lf) + 1;
}

// Whether the header lines name exactly one Host, and it is host.
bool addressedTo(const QByteArray &headerLines, const QByteArray &host) {
    int hosts = 0;
    bool same = false;
    for (QByteArray line : headerLines.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // A colon at index 0 means an empty name, and -1 means no colon, as in the empty piece
        // that split leaves after the last newline.
        if (colon <= 0 || line.left(colon).compare("host", Qt::CaseInsensitive) != 0)
            continue;
        ++hosts;
        same = line.mid(colon + 1).trimmed().compare(host, Qt::CaseInsensitive) == 0;
    }
    return hosts == 1 && same;
}

} // namespace

struct LoopbackListener::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    LoopbackRequest request;
    bool lineDone = false;
    bool headDone = false;
    QPointer<clock::ClockTimer> headLimit;
};

LoopbackListener::LoopbackListener(QObject *parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

// Sockets still waiting for an answer are aborted here; answered ones have no parent any more and
// outlive the listener.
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
    // Gives 0 while the server is not listening.
    return server_->serverPort();
}

QString LoopbackListener::errorString() const {
    return errorString_;
}

void LoopbackListener::setRequestHandler(Handler handler) {
    handler_ = std::move(handler);
    // Waiting requests are handed over on a later turn of the event loop, so the handler never
    // runs inside this call.
    if (handler_ && !pending_.isEmpty())
        QTimer::singleShot(0, this, &LoopbackListener::dispatch);
}

void LoopbackListener::close() {
    server_->close();
    pending_.clear();
    // The list is emptied before any socket is released, so a dispatch loop further up the stack
    // finds its connection gone and sends nothing.
    const QList<std::shared_ptr<Connection>> connections = std::exchange(connections_, {});
    for (const std::shared_ptr<Connection> &connection : connections)
        release(connection);
}

QByteArray LoopbackListener::answerBytes(const LoopbackAnswer &answer) {
    // A 400 without type or body becomes "HTTP/1.1 400 Bad Request", "Content-Length: 0" and the
    // two fixed headers, then the blank line.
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
        if (openSockets_ >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openSockets_;
        // This link survives answer and release, which cut only readyRead and disconnected, so a
        // socket counts against kMaxConnections until it is really destroyed.
        connect(socket, &QObject::destroyed, this, [this] { --openSockets_; });
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        // A peer that keeps sending cannot grow the buffer without bound.
        socket->setReadBufferSize(kMaxHeaderBytes);
        connections_.append(connection);
        // The callbacks hold the record weakly; once the listener lets go of it, a late signal or
        // timer finds nothing to act on.
        const std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (const std::shared_ptr<Connection> live = weak.lock())
                readRequestHead(live);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (const std::shared_ptr<Connection> live = weak.lock())
                drop(live);
        });
        connection->headLimit =
            clock::currentClock().singleShot(kRequestHeadLimit, socket, [this, weak] {
                const std::shared_ptr<Connection> live = weak.lock();
                if (live && !live->headDone)
                    drop(live);
            });
        // Bytes that came in before readyRead was connected would raise no signal of their own.
        if (socket->bytesAvailable() > 0)
            readRequestHead(connection);
    }
}

void LoopbackListener::readRequestHead(const std::shared_ptr<Connection> &connection) {
    QTcpSocket *socket = connection->socket;
    if (!socket || connection->headDone)
        return;
    connection->buffer += socket->readAll();
    if (!connection->lineDone) {
        const qsizetype end = connection->buffer.indexOf('\n');
        // Without a newline the whole buffer counts as the line so far. A newline at index 8192
        // still passes; one at 8193 ends the connection.
        if (end < 0 ? connection->buffer.size() > kMaxLineBytes : end > kMaxLineBytes)
            return drop(connection);
        if (end < 0)
            return;
        QByteArray line = connection->buffer.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        // From here on the buffer starts with the first header line, as headerBlockEnd expects.
        connection->buffer.remove(0, end + 1);
        connection->lineDone = true;
        const QList<QByteArray> parts = line.split(' ');
        // "GET /?code=abc HTTP/1.1" splits into exactly three parts. A doubled space yields a
        // fourth, empty one, and a target in absolute form does not start with a slash; both are
        // dropped.
        if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') ||
            !parts[2].startsWith("HTTP/"))
            return drop(connection);
        connection->request = {parts[0], QUrl::fromEncoded(parts[1])};
    }
    const qsizetype end = headerBlockEnd(connection->buffer);
    if (end < 0) {
        if (connection->buffer.size() > kMaxHeaderBytes)
            drop(connection);
        return;
    }
    // Set before anything is answered, so later readyRead signals return at the top and any
    // request body stays in the socket until answer discards it.
    connection->headDone = true;
    if (connection->headLimit)
        connection->headLimit->stop();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(port());
    if (!addressedTo(connection->buffer.left(end), host))
        return answer(connection, LoopbackAnswer{400, {}, {}});
    pending_.append({connection, connection->request});
    dispatch();
}

void LoopbackListener::dispatch() {
    if (dispatching_)
        return; // the running loop takes the new request in its turn
    dispatching_ = true;
    // The handler may delete the listener. After that no member may be touched, not even
    // dispatching_.
    const QPointer<LoopbackListener> self = this;
    while (self && handler_ && !pending_.isEmpty()) {
        const Pending next = pending_.takeFirst();
        QTcpSocket *socket = next.connection->socket;
        // The browser may have gone away while its request waited; it is skipped without calling
        // the handler.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        const Handler handler = handler_; // it may replace itself
        const LoopbackAnswer given = handler(next.request);
        if (!self)
            return;
        if (!next.connection->socket || !connections_.contains(next.connection))
            continue; // closed while the handler ran
        answer(next.connection, given);
    }
    if (self)
        dispatching_ = false;
}

void LoopbackListener::answer(const std::shared_ptr<Connection> &connection,
                              const LoopbackAnswer &given) {
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    // Answered: the connection leaves the listener so that closing it right after still lets
    // the answer through, and it ends on its own.
    connections_.removeOne(connection);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    // Sockets from nextPendingConnection are children of the server and would be deleted with it,
    // cutting off the answer.
    socket->setParent(nullptr);
    socket->write(answerBytes(given));
    // Closing with unread bytes would reset the connection and lose the answer, so whatever
    // else the peer sends is read and dropped.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so a socket that closes in time takes the timer with it.
    QTimer::singleShot(kFinishingMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->readAll();
    // Closes only after the written bytes have gone out, unlike abort.
    socket->disconnectFromHost();
}

// Pass a shared pointer held by the caller, not a reference into connections_ or pending_, since
// both lists are edited here.
void LoopbackListener::drop(const std::shared_ptr<Connection> &connection) {
    connections_.removeOne(connection);
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (qsizetype i = pending_.size() - 1; i >= 0; --i) {
        if (pending_[i].connection == connection)
            pending_.removeAt(i);
    }
    release(connection);
}

void LoopbackListener::release(const std::shared_ptr<Connection> &connection) {
    if (QTcpSocket *socket = connection->socket) {
        // abort emits disconnected at once, which would lead back into drop. Deletion is deferred
        // because this can run inside one of the socket's own signals.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace velka::desktop::auth
