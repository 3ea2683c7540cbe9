/*
 * Looks for an update by asking a list of locations one after the other for their version.json.
 * findUpdate gathers the settings into one shared Search, and tryLocation sends a request and
 * calls itself with the next index from the reply until a manifest is accepted or the list runs
 * out. Each reply body goes through readManifest, which also checks the signature when a key is
 * set, and then through isNewerVersion, which decides whether the caller gets the update or none.
 */
#include "services/update_finder.h"

#include "services/update_signature.h"

#include "config/build_info.h"
#include "config/deployment_url.h"
#include "config/desktop_env.h"
#include "models/json_value_reading.h"
#include "net/api_client.h"
#include "net/context_guard.h"
#include "net/json_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace velka::services {

namespace {

// Held by a shared_ptr that each reply callback captures, so it outlives findUpdate and goes away
// with the last pending callback.
struct Search {
    QStringList locations;
    QString currentVersion;
    std::optional<QString> publicKey;
    // The client drops the answer of a location once the context is gone, which ends the search.
    QPointer<QObject> context;
    std::function<void(std::optional<models::AppUpdate>)> done;
};

// The recursion runs through the reply callback, so only one request is open at a time. An index
// equal to the list's size means every location failed, and the search ends with none.
void tryLocation(const std::shared_ptr<Search> &search, qsizetype index) {
    if (index >= search->locations.size())
        return search->done(std::nullopt);

    // The file name is appended as plain text, so base must already end in "/". updateLocations
    // sees to that; locations given through the options are used as they stand.
    const QString base = search->locations[index];
    net::ApiRequest request;
    request.url = QUrl(base + QStringLiteral("version.json"));
    // Asks caches on the way to check with the server first, so that a stored old manifest does
    // not hide a new release.
    request.headers = {{QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}};
    request.deadline = kUpdateLocationDeadline;
    request.reading = net::BodyReading::Utf8Bytes;
    net::ApiClient::shared().send(
        request, search->context, [search, index, base](const net::ApiResponse &response) {
            std::optional<models::AppUpdate> update;
            if (response.hasStatus(200) && response.text)
                update = readManifest(response.body, base, search->publicKey);
            // A manifest that is malformed or fails its signature counts as no answer, just like a
            // failed request, so the next location still gets its turn.
            if (!update)
                return tryLocation(search, index + 1);
            // A manifest was read: the answer is final, whatever its version.
            if (isNewerVersion(update->version, search->currentVersion))
                search->done(std::move(update));
            else
                search->done(std::nullopt);
        });
}

// The UTF-8 bytes stay in a local because the string_view only points into them. A piece such as
// "beta" counts as 0.
qint64 versionPiece(QStringView piece) {
    const QByteArray text = piece.toUtf8();
    return models::parseDecimalInteger(std::string_view(text.constData(), text.size())).value_or(0);
}

} // namespace

void findUpdate(QObject *context, std::function<void(std::optional<models::AppUpdate>)> done,
                const UpdateFinderOptions &options) {
    auto search = std::make_shared<Search>();
    // An empty list in the options counts as given: it does not fall back to the deployment's
    // locations but ends in the branch below.
    search->locations = options.locations ? *options.locations : updateLocations();
    search->currentVersion = options.currentVersion.value_or(runningVersion());
    search->publicKey = options.publicKey ? options.publicKey : updatePublicKeySetting();
    search->context = context;
    search->done = std::move(done);
    if (search->locations.isEmpty()) {
        // Nothing to ask, yet the answer still comes later, as it would from a location.
        QTimer::singleShot(0, &net::ApiClient::shared(),
                           [search, guard = net::ContextGuard(context)] {
                               // The timer hangs on the shared client and not on context, so the
                               // guard has to be asked when it fires.
                               if (guard.alive())
                                   search->done(std::nullopt);
                           });
        return;
    }
    tryLocation(search, 0);
}

// The first differing piece decides: "1.0.100" beats "1.0.98+130" because 100 > 98, and 130 is not
// reached. "1.0.98" does not beat "1.0.98+130", as its missing fourth piece is 0. Equal versions
// give false, so the running version is not offered again.
bool isNewerVersion(const QString &candidate, const QString &current) {
    static const QRegularExpression separators(QStringLiteral("[.+]"));
    const QList<QStringView> a = QStringView(candidate).split(separators);
    const QList<QStringView> b = QStringView(current).split(separators);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? versionPiece(a[i]) : 0;
        const qint64 y = i < b.size() ? versionPiece(b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QString runningVersion() {
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        return version;
    return QString::fromLatin1(config::kAppVersion) + u'+' + QString::number(config::kBuildNumber);
}

QStringList updateLocations() {
    QStringList locations;
    for (const char *key : {"UPDATE_BASE_URL_1", "UPDATE_BASE_URL_2"}) {
        std::optional<QUrl> url;
        try {
            url = config::secureDeploymentUrl(QString::fromLatin1(key));
        } catch (const config::EnvNotInitializedError &) {
            // With no settings loaded the list is empty, and findUpdate then answers none. An
            // absent single setting is merely skipped below, so the second location works without
            // the first.
            return {};
        }
        if (!url)
            continue;
        QString base = url->toString(QUrl::FullyEncoded);
        // Without the slash, "updates" and "version.json" would join into "updatesversion.json",
        // and resolving a relative file against the base would replace its last segment.
        if (!base.endsWith(u'/'))
            base += u'/';
        locations.append(base);
    }
    return locations;
}

std::optional<models::AppUpdate> readManifest(const QByteArray &body, const QString &manifestBase,
                                              const std::optional<QString> &publicKey) {
    const auto json = net::parseJson(body);
    if (!json || !json->is_object())
        return std::nullopt;
    // A missing key and a value of another type both give none, so a version written as the number
    // 1.0 rejects the manifest.
    const auto text = [&](std::string_view key) -> std::optional<QString> {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_string())
            return std::nullopt;
        return models::textForm(*it);
    };
    auto version = text("version");
    auto file = text("file");
    auto sha256 = text("sha256");
    if (!version || !file || !sha256)
        return std::nullopt;
    // The signature covers the version and the digest but not "file". The archive may therefore
    // move to another URL without new signing, while the digest still fixes its bytes.
    if (publicKey) {
        const auto signature = text("signature");
        if (!signature || !verifyUpdateSignature(*publicKey, *version, *sha256, *signature))
            return std::nullopt;
    }
    // The strings are moved only here because the signature check above still reads them.
    // manifestBase travels along so that a relative "file" can be resolved later.
    return models::AppUpdate{manifestBase, std::move(*version), std::move(*file),
                             std::move(*sha256)};
}

} // namespace velka::services
