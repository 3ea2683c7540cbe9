#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace velka::desktop::auth {

// One request as the browser sent it: its method and its target (path and query). Only a
// request addressed to the listener itself ("Host: 127.0.0.1:<port>") is handed over.
struct LoopbackRequest {
    QByteArray method;
    QUrl target;
};

// What the listener answers to one request; the connection closes after it.
struct LoopbackAnswer {
    int status = 404;
    QByteArray contentType; // none sent when empty
    QByteArray body;
};

// A one-shot HTTP listener on 127.0.0.1 for a browser coming back from a sign-in page. Only
// the request line and the Host header are looked at. Every connection is read on its own, so
// one that stays idle or half-sent (a browser's preconnect) never holds up the next; requests
// are handed over one at a time in the order their header blocks completed. A request whose
// Host is not the listener's own address and port is answered 400 and not handed over: a web
// page that renames itself to 127.0.0.1 (DNS rebinding) cannot reach the handler.
class LoopbackListener : public QObject {
    Q_OBJECT

public:
    // Longer request lines, or header blocks, end their connection unanswered.
    static constexpr qsizetype kMaxLineBytes = 8 * 1024;
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    // Connections open at once, answered ones still finishing included; more are closed as
    // they come, so a local process cannot hold the descriptors for the whole wait.
    static constexpr int kMaxConnections = 16;
    // How long a connection has to send its request line and headers, on
    // clock::currentClock(); a browser sends them at once.
    static constexpr std::chrono::seconds kRequestHeadLimit{10};

    explicit LoopbackListener(QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Binds the IPv4 loopback address on a port the system chooses, never another interface.
    bool listen();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    // Answers each request. Requests that arrive while no handler is set wait for one; an
    // empty handler stops handing them over. The handler may replace itself while it runs.
    using Handler = std::function<LoopbackAnswer(const LoopbackRequest &)>;
    void setRequestHandler(Handler handler);

    // Stops listening and drops every connection not yet answered, at once; the port is free
    // when this returns. Answers already given still reach their browsers.
    void close();

    // The bytes sent for answer: status line, Content-Length, Connection: close.
    static QByteArray answerBytes(const LoopbackAnswer &answer);

private:
    struct Connection;
    struct Pending {
        std::shared_ptr<Connection> connection;
        LoopbackRequest request;
    };

    void accept();
    void readRequestHead(const std::shared_ptr<Connection> &connection);
    void dispatch();
    // Writes the answer and lets the connection finish on its own.
    void answer(const std::shared_ptr<Connection> &connection, const LoopbackAnswer &given);
    // Takes the connection out of every list and closes it at once.
    void drop(const std::shared_ptr<Connection> &connection);
    void release(const std::shared_ptr<Connection> &connection);

    QTcpServer *server_;
    // Connections not answered yet, in the order they were accepted.
    QList<std::shared_ptr<Connection>> connections_;
    // Complete request lines not handed over yet, in the order they completed.
    QList<Pending> pending_;
    Handler handler_;
    QString errorString_;
    bool dispatching_ = false;
    // Sockets not yet destroyed, answered ones included.
    int openSockets_ = 0;
};

} // namespace velka::desktop::auth
