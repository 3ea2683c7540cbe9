#pragma once

#include "json_value.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace velka::sim {

// Compact JSON Web Tokens signed with HMAC-SHA256 under a key made at random for each run,
// so a token from an earlier run, or one altered by a byte, never verifies.
class TokenSigner {
public:
    explicit TokenSigner(const QString &keyId);

    QString sign(const Json &claims) const;
    // The claims of a token whose signature is ours; nullopt otherwise. Expiry is the
    // caller's to judge.
    std::optional<QJsonObject> verify(const QString &token) const;

private:
    QByteArray signature(const QByteArray &signingInput) const;

    QString keyId_;
    QByteArray key_;
};

QByteArray base64Url(const QByteArray &bytes);
// Compares without an early exit, so timing says nothing about where two texts differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace velka::sim
