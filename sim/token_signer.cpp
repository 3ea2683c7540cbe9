/*
 * Makes and checks compact HS256 tokens. sign() joins the encoded header and claims with a dot and
 * appends the MAC of exactly that text; verify() recomputes the MAC over the received text before
 * it parses any JSON. Both use signature() with the key drawn in the constructor, so a second
 * signer rejects the first one's tokens.
 */
#include "token_signer.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace velka::sim {

QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    quint8 difference = 0;
    // Differences pile up in one byte that stays zero only if every pair matched.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= quint8(a[i]) ^ quint8(b[i]);
    return difference == 0;
}

TokenSigner::TokenSigner(const QString &keyId) : keyId_(keyId) {
    // The range filled below is counted in 32-bit words, so the size must stay a multiple of four:
    // 32 bytes are eight words.
    key_.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(key_.data()),
                                         reinterpret_cast<quint32 *>(key_.data() + key_.size()));
}

QByteArray TokenSigner::signature(const QByteArray &signingInput) const {
    return QMessageAuthenticationCode::hash(signingInput, key_, QCryptographicHash::Sha256);
}

QString TokenSigner::sign(const Json &claims) const {
    Json header = Json::object();
    header.set("alg", "HS256").set("kid", keyId_).set("typ", "JWT");
    const QByteArray input = base64Url(header.toText()) + '.' + base64Url(claims.toText());
    return QString::fromLatin1(input + '.' + base64Url(signature(input)));
}

std::optional<QJsonObject> TokenSigner::verify(const QString &token) const {
    const QByteArray text = token.toLatin1();
    // Exactly two dots make lastDot valid and leave one dot in input, which then splits into
    // header and claims.
    if (token.size() > 8192 || text.count('.') != 2)
        return std::nullopt;
    const qsizetype lastDot = text.lastIndexOf('.');
    const QByteArray input = text.left(lastDot);
    // Decoding is strict here, so a stray character rejects the token.
    const auto given = QByteArray::fromBase64Encoding(text.mid(lastDot + 1),
                                                      QByteArray::Base64UrlEncoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!given || !constantTimeEquals(given.decoded, signature(input)))
        return std::nullopt;
    const QList<QByteArray> parts = input.split('.');
    const auto header =
        QByteArray::fromBase64Encoding(parts.value(0), QByteArray::Base64UrlEncoding);
    const auto claims =
        QByteArray::fromBase64Encoding(parts.value(1), QByteArray::Base64UrlEncoding);
    const QJsonDocument headerDoc = QJsonDocument::fromJson(header.decoded);
    // A header that does not parse gives an empty object, so it fails here too.
    if (headerDoc.object().value("alg").toString() != u"HS256")
        return std::nullopt;
    const QJsonDocument claimsDoc = QJsonDocument::fromJson(claims.decoded);
    if (!claimsDoc.isObject())
        return std::nullopt;
    return claimsDoc.object();
}

} // namespace velka::sim
