#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velka::config {

// Whether the client may talk to url: https anywhere, plain http only on a loopback address
// (the local simulator), never any other scheme.
bool isSecureServiceUrl(const QUrl &url);

// The URL a deployment key names (Google's endpoints, the update locations, the web site),
// or none when it is absent, empty, malformed or not a secure service URL.
std::optional<QUrl> secureDeploymentUrl(const QString &key);

} // namespace velka::config
