/*
 * Builds and parses WebSocket frames on plain byte arrays and keeps no state of its own. The
 * handshake functions check a client's key and derive the answer to it. After that, encodeFrame
 * wraps outgoing payloads, and decodeFrame takes incoming frames off a buffer the caller owns, one
 * per call. A caller appends what it receives and calls again until the result is no longer
 * Decode::Frame.
 */
#include "websocket_frames.h"

#include <QCryptographicHash>

namespace velka::sim::ws {

QByteArray acceptKey(const QByteArray &clientKey) {
    return QCryptographicHash::hash(clientKey.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

bool isValidClientKey(const QByteArray &clientKey) {
    const auto decoded = QByteArray::fromBase64Encoding(clientKey.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 16;
}

QByteArray encodeFrame(Opcode opcode, const QByteArray &payload) {
    QByteArray frame;
    frame += char(0x80 | quint8(opcode));
    const quint64 length = quint64(payload.size());
    // Up to 125 the length sits in the second byte itself; 126 or 127 there announces a 16-bit or
    // 64-bit big-endian length. A payload of 300 bytes gives 126, 0x01, 0x2C.
    if (length < 126) {
        frame += char(length);
    } else if (length <= 0xFFFF) {
        frame += char(126);
        frame += char((length >> 8) & 0xFF);
        frame += char(length & 0xFF);
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((length >> shift) & 0xFF);
    }
    return frame + payload;
}

QByteArray encodeClose(quint16 code, const QByteArray &reason) {
    QByteArray payload;
    payload += char(code >> 8);
    payload += char(code & 0xFF);
    // The code has used two of the 125 bytes a control frame may carry.
    payload += reason.left(123);
    return encodeFrame(Opcode::Close, payload);
}

Decode decodeFrame(QByteArray &buffer, Frame *frame, qint64 maxPayload) {
    if (buffer.size() < 2)
        return Decode::NeedMore;
    const auto byte = [&](qsizetype i) { return quint8(buffer.at(i)); };
    const quint8 first = byte(0);
    const quint8 second = byte(1);
    if (first & 0x70)
        return Decode::ProtocolError; // no extension was agreed
    const quint8 opcode = first & 0x0F;
    const bool fin = first & 0x80;
    const bool masked = second & 0x80;
    if (!masked)
        return Decode::ProtocolError;
    const bool control = opcode >= 0x8;
    if (!(opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA)))
        return Decode::ProtocolError;
    quint64 length = second & 0x7F;
    qsizetype at = 2;
    if (length == 126) {
        if (buffer.size() < 4)
            return Decode::NeedMore;
        length = (quint64(byte(2)) << 8) | byte(3);
        at = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return Decode::NeedMore;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | byte(2 + i);
        at = 10;
    }
    if (control && (!fin || length > 125))
        return Decode::ProtocolError;
    // Decided from the header alone, before the payload has to be buffered.
    if (length > quint64(maxPayload))
        return Decode::TooBig;
    if (quint64(buffer.size()) < at + 4 + length)
        return Decode::NeedMore;
    const QByteArray mask = buffer.mid(at, 4);
    QByteArray payload = buffer.mid(at + 4, qsizetype(length));
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(payload[i] ^ mask[i % 4]);
    // Bytes are consumed only once the whole frame is there. Every earlier return leaves buffer
    // and frame as they were, so after NeedMore the call can be repeated with more data.
    buffer.remove(0, at + 4 + qsizetype(length));
    frame->opcode = Opcode(opcode);
    frame->payload = payload;
    return Decode::Frame;
}

} // namespace velka::sim::ws
