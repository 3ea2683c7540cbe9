#pragma once

#include "fault.h"
#include "http_message.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace velka::sim {

// One client connection: reads requests one at a time (keep-alive and pipelining allowed)
// and writes each answer as the endpoint's fault asks, down to the byte.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection *, const HttpRequest &)>;

    static constexpr qsizetype maxHeadBytes = 32 * 1024;
    static constexpr qsizetype maxBodyBytes = 1024 * 1024;
    static constexpr int idleTimeoutMs = 120000;

    HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent = nullptr);
    ~HttpConnection() override;

    // Answers the request being handled. Body-level faults (malformed, truncate, no-length,
    // stall) shape the bytes; the connection closes afterwards unless keepAlive and the
    // fault allow it.
    void respond(const HttpResponse &response, const Fault &fault, bool keepAlive);
    // Closes the connection without an answer.
    void drop();
    // Gives up the socket (for a feed upgrade); the connection deletes itself afterwards.
    QTcpSocket *releaseSocket(QByteArray *unreadBytes);

signals:
    void closed();

private:
    void onReadyRead();
    void processBuffer();
    void failRequest(int status);
    void onClosed();
    void writeChunks(QList<QByteArray> chunks, int stallMs, bool closeAfter);
    void finishResponse(bool closeAfter);

    QTcpSocket *socket_;
    Handler handler_;
    QByteArray buffer_;
    bool busy_ = false;
    bool closing_ = false;
    bool closedEmitted_ = false;
    QTimer idleTimer_;
};

// Makes an answer's body fail to parse: a JSON or text body becomes a cut-off prefix with
// junk after it; a binary body keeps its length with bytes flipped, so digests fail.
QByteArray malformedBody(const QByteArray &body, bool binary);

} // namespace velka::sim
