/*
 * Serves one client socket: bytes gather in buffer_ until a whole request is there, the handler
 * gets it, and the answer goes out in one write or in several with pauses. busy_ stays set from
 * handing a request over until its answer is written, so requests sent back to back wait in the
 * buffer and are answered in order. Once closing_ is set, no more requests are taken up. The
 * object ends itself through deleteLater(), so a handler may answer, drop or release the
 * connection from inside its own call.
 */
#include "http_connection.h"

namespace velka::sim {

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent), socket_(socket), handler_(std::move(handler)) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::onClosed);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleTimeoutMs);
    // The timer can fire during a request, since bytes arriving then restart it; busy_ keeps a
    // slow answer from being cut off.
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (!busy_)
            drop();
    });
    idleTimer_.start();
    // Bytes may already be waiting when the server hands the socket over.
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onReadyRead() {
    if (!socket_ || closing_)
        return;
    buffer_ += socket_->readAll();
    idleTimer_.start();
    processBuffer();
}

void HttpConnection::processBuffer() {
    if (busy_ || closing_)
        return;
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Checked while the blank line is still missing, so an unending head is refused soon after
        // 32 KiB. The test below catches a head that arrives whole but too long.
        if (buffer_.size() > maxHeadBytes)
            failRequest(431);
        return;
    }
    if (headEnd > maxHeadBytes) {
        failRequest(431);
        return;
    }
    HttpRequest request;
    if (parseRequestHead(buffer_.left(headEnd), &request) != HeadParse::Ok) {
        failRequest(400);
        return;
    }
    if (request.hasHeader("Transfer-Encoding")) {
        failRequest(411); // bodies are announced by length here
        return;
    }
    qint64 length = request.contentLength();
    if (request.hasHeader("Content-Length") && length < 0) {
        failRequest(400);
        return;
    }
    length = qMax<qint64>(length, 0);
    if (length > maxBodyBytes) {
        failRequest(413);
        return;
    }
    const qsizetype bodyStart = headEnd + 4;
    // buffer_ is left as it is until the body is complete, and the head is parsed afresh when more
    // bytes come.
    if (buffer_.size() < bodyStart + length)
        return;
    request.body = buffer_.mid(bodyStart, length);
    buffer_.remove(0, bodyStart + length);
    request.peer = socket_->peerAddress();
    // Set before the call, because the handler may answer at once and finishResponse() then clears
    // busy_ and restarts the timer. Set afterwards, it would stay true and block the next request.
    busy_ = true;
    idleTimer_.stop();
    handler_(this, request);
}

// After a bad head or length the start of the next request can't be found, so the buffered bytes
// are thrown away and the connection closes behind the error.
void HttpConnection::failRequest(int status) {
    buffer_.clear();
    busy_ = true;
    respond(HttpResponse::error(status, QStringLiteral("BAD_REQUEST"),
                                QString::fromLatin1(reasonPhrase(status))),
            Fault{}, false);
}

void HttpConnection::respond(const HttpResponse &response, const Fault &fault, bool keepAlive) {
    if (!socket_ || closing_)
        return;
    QByteArray body = response.body;
    if (fault.malformed)
        body = malformedBody(body, response.binary);
    const bool closeAfter = !keepAlive || fault.truncate || fault.noLength;
    // Taken after malforming but before truncating: a 1000-byte body under truncate announces 1000
    // and sends 500, so the client sees it end early.
    std::optional<qint64> length = body.size();
    if (fault.noLength)
        length.reset();
    if (fault.truncate)
        body = body.left(body.size() / 2);
    QList<QByteArray> chunks;
    chunks << responseHead(response.status, response.headers, length, !closeAfter);
    if (fault.stallMs > 0 && body.size() > 1) {
        // The head and a first part at once, then the rest in parts with pauses between.
        const int parts = int(qMin<qsizetype>(4, body.size()));
        // Rounded up, so there can be fewer pieces than parts: 10 bytes go out as 3, 3, 3 and 1,
        // but 5 bytes as 2, 2 and 1.
        const qsizetype step = (body.size() + parts - 1) / parts;
        for (qsizetype at = 0; at < body.size(); at += step)
            chunks << body.mid(at, step);
        chunks[0] += chunks.takeAt(1);
    } else {
        chunks[0] += body;
    }
    writeChunks(chunks, fault.stallMs, closeAfter);
}

void HttpConnection::writeChunks(QList<QByteArray> chunks, int stallMs, bool closeAfter) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    socket_->write(chunks.takeFirst());
    if (chunks.isEmpty()) {
        finishResponse(closeAfter);
        return;
    }
    // With this as its context the timer dies with the connection; the check at the top covers a
    // socket closed or released during the pause.
    QTimer::singleShot(stallMs, this, [this, chunks, stallMs, closeAfter] {
        writeChunks(chunks, stallMs, closeAfter);
    });
}

void HttpConnection::finishResponse(bool closeAfter) {
    if (closeAfter) {
        closing_ = true;
        socket_->disconnectFromHost(); // after the pending bytes are written
        return;
    }
    busy_ = false;
    idleTimer_.start();
    // Queued, so a run of pipelined requests with immediate answers doesn't nest deeper on the
    // stack with each one.
    if (!buffer_.isEmpty())
        QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

void HttpConnection::drop() {
    if (!socket_ || closing_)
        return;
    closing_ = true;
    socket_->abort();
    onClosed();
}

// Reached from the disconnected signal and directly from drop(), whose abort() may already have
// raised that signal; the flag keeps closed() to one emission.
void HttpConnection::onClosed() {
    if (closedEmitted_)
        return;
    closedEmitted_ = true;
    emit closed();
    deleteLater();
}

// The caller owns the returned socket: clearing its parent keeps the deferred deletion from taking
// it along. unreadBytes receives whatever the client sent after the current request. closed() is
// not emitted on this path.
QTcpSocket *HttpConnection::releaseSocket(QByteArray *unreadBytes) {
    QTcpSocket *socket = socket_;
    socket_ = nullptr;
    closing_ = true;
    idleTimer_.stop();
    if (socket) {
        socket->disconnect(this);
        socket->setParent(nullptr);
    }
    if (unreadBytes)
        *unreadBytes = buffer_;
    buffer_.clear();
    deleteLater();
    return socket;
}

QByteArray malformedBody(const QByteArray &body, bool binary) {
    if (binary) {
        QByteArray bytes = body;
        // In 300 bytes, those at 100, 197 and 294 change; XOR with a nonzero value never leaves a
        // byte as it was.
        for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 97)
            bytes[i] = char(bytes[i] ^ 0x5a);
        if (bytes.isEmpty())
            bytes = "PK\x03\x04";
        return bytes;
    }
    // A proper prefix of a JSON object or array never parses, nor does it with junk after. The
    // cut falls between characters, so the text stays UTF-8 on whatever the day's data holds.
    qsizetype cut = qMax<qsizetype>(1, body.size() / 2);
    while (cut > 0 && cut < body.size() && (quint8(body.at(cut)) & 0xC0) == 0x80)
        --cut;
    return body.left(cut) + "<!-- upstream error -->\x01";
}

} // namespace velka::sim
