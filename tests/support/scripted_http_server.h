#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// A loopback HTTP server for tests that answers each request with a scripted answer, byte by
// byte as told: a delay before the head, the body in chunks with pauses between them, or a
// connection closed early. It records what each request carried.
class ScriptedHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
        QList<QByteArray> chunks; // the body, written chunk by chunk
        int delayBeforeHeadMs = 0;
        int delayBetweenChunksMs = 0;
        bool sendContentLength = true;
        // Announce this many bytes more than are sent, then close: a truncated body.
        int missingBytes = 0;
    };

    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    // The answers to the next requests, in order; every request after them gets `answer`.
    QList<Answer> queued;
    Answer answer;
    QList<Request> requests;
    // Answers whose head has been written.
    int answersStarted = 0;

    ScriptedHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection())
                serve(socket);
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return server_.serverPort(); }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

private:
    void serve(QTcpSocket *socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            requests << request;
            const Answer next = queued.isEmpty() ? answer : queued.takeFirst();
            QTimer::singleShot(next.delayBeforeHeadMs, socket,
                               [this, socket, next] { respond(socket, next); });
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void respond(QTcpSocket *socket, const Answer &a) {
        QByteArray body;
        for (const QByteArray &chunk : a.chunks)
            body += chunk;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        for (const auto &[name, value] : a.headers)
            head += name + ": " + value + "\r\n";
        if (a.sendContentLength)
            head += "Content-Length: " + QByteArray::number(body.size() + a.missingBytes) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        ++answersStarted;
        writeChunks(socket, a, 0);
    }

    void writeChunks(QTcpSocket *socket, const Answer &a, int index) {
        if (index >= a.chunks.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(a.chunks[index]);
        socket->flush();
        QTimer::singleShot(a.delayBetweenChunksMs, socket,
                           [this, socket, a, index] { writeChunks(socket, a, index + 1); });
    }

    QTcpServer server_;
};
