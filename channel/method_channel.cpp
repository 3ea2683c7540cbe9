/*
 * Carries method calls to named handlers as bytes and brings their replies back. invokeMethod
 * encodes the call at once, then on a later event loop turn looks the channel up in one shared
 * table, runs the handler and decodes its answer for the callback. setHandler wraps a typed
 * handler in the decoding and encoding steps, so both handler kinds live in that table. The table
 * has no lock, so registration and delivery belong on one thread.
 */
#include "method_channel.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

namespace velka::channel {

namespace {

constexpr quint8 kCallTag = 0xC1;
constexpr quint8 kReplyTag = 0xC2;
// Both directions must use the same fixed version, or the encoding would follow each side's Qt
// default.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

QHash<QString, BinaryHandler> &handlers() {
    static QHash<QString, BinaryHandler> table;
    return table;
}

} // namespace

ChannelReply ChannelReply::success(const QVariant &value) {
    ChannelReply reply;
    reply.kind = Kind::Success;
    reply.value = value;
    return reply;
}

ChannelReply ChannelReply::error(const QString &code, const QString &message,
                                 const QVariant &details) {
    ChannelReply reply;
    reply.kind = Kind::Error;
    reply.code = code;
    reply.message = message;
    reply.details = details;
    return reply;
}

ChannelReply ChannelReply::notImplemented() {
    return ChannelReply{};
}

QByteArray encodeCall(const QString &method, const QVariant &argument) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kCallTag << method << argument;
    return bytes;
}

bool decodeCall(const QByteArray &bytes, QString *method, QVariant *argument) {
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint8 tag = 0;
    QString name;
    QVariant value;
    in >> tag >> name >> value;
    // Leftover bytes are refused as well as short input, and the tag keeps a reply (0xC2) from
    // passing as a call. The outputs are written only after this check, so a failed decode leaves
    // them untouched.
    if (in.status() != QDataStream::Ok || tag != kCallTag || !in.atEnd())
        return false;
    *method = name;
    *argument = value;
    return true;
}

QByteArray encodeReply(const ChannelReply &reply) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kReplyTag << static_cast<quint8>(reply.kind) << reply.value << reply.code
        << reply.message << reply.details;
    return bytes;
}

std::optional<ChannelReply> decodeReply(const QByteArray &bytes) {
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint8 tag = 0;
    quint8 kind = 0;
    ChannelReply reply;
    in >> tag >> kind >> reply.value >> reply.code >> reply.message >> reply.details;
    // NoHandler (3) lies above NotImplemented (2) and is refused: invokeMethod alone reports it,
    // when the lookup fails, so it is not valid in encoded bytes.
    if (in.status() != QDataStream::Ok || tag != kReplyTag || !in.atEnd() ||
        kind > static_cast<quint8>(ChannelReply::Kind::NotImplemented))
        return std::nullopt;
    reply.kind = static_cast<ChannelReply::Kind>(kind);
    return reply;
}

void setBinaryHandler(const QString &channel, BinaryHandler handler) {
    if (handler)
        handlers().insert(channel, std::move(handler));
    else
        handlers().remove(channel);
}

void setHandler(const QString &channel, Handler handler) {
    // An empty handler must be passed on as empty: wrapped in the lambda below it would count as a
    // handler, and calling it would throw.
    if (!handler) {
        setBinaryHandler(channel, {});
        return;
    }
    setBinaryHandler(channel, [handler = std::move(handler)](const QByteArray &call) {
        QString method;
        QVariant argument;
        if (!decodeCall(call, &method, &argument))
            return encodeReply(ChannelReply::error(QStringLiteral("bad_call"),
                                                   QStringLiteral("Undecodable call")));
        return encodeReply(handler(method, argument));
    });
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &argument, QObject *context,
                                 ReplyCallback done) const {
    const QByteArray call = encodeCall(method, argument);
    QPointer<QObject> guard(context);
    // A null guard alone cannot tell a context that was never given from one destroyed since; only
    // the latter suppresses the reply.
    const bool hasContext = context != nullptr;
    // Queued so that a caller never re-enters itself through the host.
    // The call is delivered even when the caller is gone by then (a screen that asked for
    // "expand" and was replaced at once still wants the window expanded); only the reply
    // needs the caller.
    QTimer::singleShot(0, [name = name_, call, guard, hasContext, done = std::move(done)] {
        const auto reply = [&](const ChannelReply &value) {
            if (!hasContext || guard)
                done(value);
        };
        // Looked up at delivery, so a handler installed after invokeMethod returned but before
        // this turn still gets the call.
        const auto it = handlers().constFind(name);
        if (it == handlers().constEnd()) {
            ChannelReply none;
            none.kind = ChannelReply::Kind::NoHandler;
            reply(none);
            return;
        }
        // Copied because the handler may replace or remove itself while running, which would
        // destroy the table's entry.
        const BinaryHandler handler = *it;
        const auto decoded = decodeReply(handler(call));
        reply(decoded ? *decoded
                      : ChannelReply::error(QStringLiteral("bad_reply"),
                                            QStringLiteral("Undecodable reply")));
    });
}

} // namespace velka::channel
