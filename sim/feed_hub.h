#pragma once

#include "fault.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace velka::sim {

// One upgraded feed connection: text frames out, pings answered (unless told not to), the
// client's close answered.
class FeedConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxIncomingPayload = 64 * 1024;

    FeedConnection(QTcpSocket *socket, const QByteArray &unread, const QString &token,
                   std::optional<Fault> fault, QObject *parent);

    QString token() const { return token_; }
    void setFault(std::optional<Fault> fault) { fault_ = std::move(fault); }
    // One tick of the feed: the message, or what the fault makes of it.
    void deliver(const QByteArray &message);
    void closeWith(quint16 code, const QByteArray &reason);

signals:
    void closed();

private:
    void onReadyRead();
    void finish();

    QTcpSocket *socket_;
    QByteArray buffer_;
    QString token_;
    std::optional<Fault> fault_;
    bool closeSent_ = false;
    bool finished_ = false;
};

// The realtime feed: every connection gets a message at once and then one per interval.
class FeedHub : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QByteArray()> current; // the message as things stand
        std::function<QByteArray()> next;    // moves the market on, then the message
        std::function<bool(const QString &token)> sessionLive;
    };

    FeedHub(Hooks hooks, int intervalMs, QObject *parent = nullptr);

    void accept(QTcpSocket *socket, const QByteArray &unread, const QString &token,
                std::optional<Fault> fault);
    // A fault set or cleared at run time reaches the open connections too.
    void applyFault(const std::optional<Fault> &fault);
    int count() const { return int(connections_.size()); }
    void closeAll();

private:
    void tick();

    Hooks hooks_;
    QTimer timer_;
    QList<QPointer<FeedConnection>> connections_;
};

} // namespace velka::sim
