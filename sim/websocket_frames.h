#pragma once

#include <QByteArray>

namespace velka::sim::ws {

// The server side of RFC 6455 framing, kept in our hands rather than QWebSocket's so that the
// feed can stop answering pings or send broken frames on purpose.
enum class Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

struct Frame {
    Opcode opcode = Opcode::Text;
    QByteArray payload;
};

enum class Decode { Frame, NeedMore, ProtocolError, TooBig };

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
QByteArray acceptKey(const QByteArray &clientKey);
// A valid key is the base64 of 16 bytes.
bool isValidClientKey(const QByteArray &clientKey);

// An unmasked server frame.
QByteArray encodeFrame(Opcode opcode, const QByteArray &payload);
QByteArray encodeClose(quint16 code, const QByteArray &reason);

// Takes one client frame off the front of buffer. Client frames must be masked; control
// frames must be final and at most 125 bytes.
Decode decodeFrame(QByteArray &buffer, Frame *frame, qint64 maxPayload);

} // namespace velka::sim::ws
