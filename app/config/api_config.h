#pragma once

#include <QMap>
#include <QString>

namespace velka::config {

// Header name to value.
using HeaderMap = QMap<QString, QString>;

// Where the service's API lives and how requests identify the client. Stateless: every
// read is computed from the deployment settings.
class ApiConfig {
public:
    // API_BASE_URL when set and non-empty, else the local development server. Logs a line
    // on every read.
    static QString baseUrl();

    // API_KEY_APP, then API_KEY, then the build's fallback key; "" when none can be had.
    static QString apiKey();

    // A fresh map: "Content-Type": "application/json", plus "x-api-key" when a key exists.
    static HeaderMap headers();

    // The API server on the developer's own machine, for builds whose settings name none.
    static QString localDevelopmentUrl();

    // Builds the fallback key from the given constant (base64 of the key); "" on any fault.
    static QString decodeKey(const char *constant);
    // The same for the constant the build placed into the library.
    static QString decodeKey();
};

} // namespace velka::config
