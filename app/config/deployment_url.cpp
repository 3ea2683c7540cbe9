/*
 * Decides which service URLs the client accepts and reads such URLs from the settings. The second
 * function runs each value through the first, so its callers get either an acceptable URL or none.
 */
#include "config/deployment_url.h"

#include "config/desktop_env.h"

#include <QHostAddress>

namespace velka::config {

bool isSecureServiceUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

std::optional<QUrl> secureDeploymentUrl(const QString &key) {
    const auto value = DesktopEnv::value(key);
    if (!value || value->isEmpty())
        return std::nullopt;
    const QUrl url(*value, QUrl::StrictMode);
    if (!isSecureServiceUrl(url))
        return std::nullopt;
    return url;
}

} // namespace velka::config
