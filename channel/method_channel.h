#pragma once

#include "channel_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace velka::channel {

inline constexpr char kWindowChannel[] = "velka/window";

// A property the application sets on the content area the host gave it: false while its first
// screen is still on its way (checking, signing in, loading), true once it is at rest. The
// host's screenshot waits for it; a content area without the property is at rest once shown.
inline constexpr char kScreenSettledProperty[] = "velkaScreenSettled";

// The one answer to a call.
struct VELKA_CHANNEL_EXPORT ChannelReply {
    enum class Kind {
        Success,        // value holds the result (may be null)
        Error,          // code, message and details describe the failure
        NotImplemented, // the handler does not know the method
        NoHandler,      // nobody serves the channel at all
    };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static ChannelReply success(const QVariant &value = {});
    static ChannelReply error(const QString &code, const QString &message = {},
                              const QVariant &details = {});
    static ChannelReply notImplemented();
};

// Values cross the boundary encoded, keeping their types (a qint32 stays a qint32, a
// double a double), so neither side holds the other's memory.
VELKA_CHANNEL_EXPORT QByteArray encodeCall(const QString &method, const QVariant &argument);
VELKA_CHANNEL_EXPORT bool decodeCall(const QByteArray &bytes, QString *method, QVariant *argument);
VELKA_CHANNEL_EXPORT QByteArray encodeReply(const ChannelReply &reply);
VELKA_CHANNEL_EXPORT std::optional<ChannelReply> decodeReply(const QByteArray &bytes);

// The serving side: takes an encoded call, returns an encoded reply.
using BinaryHandler = std::function<QByteArray(const QByteArray &call)>;
// Convenience for handlers that work on decoded values.
using Handler = std::function<ChannelReply(const QString &method, const QVariant &argument)>;

// Installs (or, with an empty handler, removes) the server of a named channel.
VELKA_CHANNEL_EXPORT void setBinaryHandler(const QString &channel, BinaryHandler handler);
VELKA_CHANNEL_EXPORT void setHandler(const QString &channel, Handler handler);

// The calling side of a named channel.
class VELKA_CHANNEL_EXPORT MethodChannel {
public:
    explicit MethodChannel(QString name) : name_(std::move(name)) {}

    using ReplyCallback = std::function<void(const ChannelReply &)>;

    // Delivers the call on the next turn of the event loop, whatever becomes of context; done
    // runs exactly once, unless context is destroyed first.
    void invokeMethod(const QString &method, const QVariant &argument, QObject *context,
                      ReplyCallback done) const;

    const QString &name() const { return name_; }

private:
    QString name_;
};

} // namespace velka::channel
