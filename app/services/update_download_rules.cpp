#include "services/update_download_rules.h"

#include "config/deployment_url.h"
#include "services/update_finder.h"

#include <algorithm>
#include <iterator>

namespace velka::services {

namespace {

// The last path segment as it is written in the URI, still percent-encoded, so that an
// encoded "/" inside it stays part of the name.
QString archiveName(const QString &file) {
    const QString path = QUrl(file).path(QUrl::FullyEncoded);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QUrl nameUnder(const QString &base, const QString &name) {
    // "./" keeps a name such as "c:x.zip" from reading as a scheme.
    QUrl relative;
    relative.setPath(QStringLiteral("./") + name, QUrl::TolerantMode);
    return QUrl(base).resolved(relative);
}

} // namespace

QList<QUrl> downloadUrls(const QString &manifestBase, const QString &file,
                         const QStringList &locations) {
    QList<QUrl> urls;
    QStringList seen;
    const auto add = [&](const QUrl &url) {
        const QString form = url.toString(QUrl::FullyEncoded);
        const QString name = url.fileName();
        if (!config::isSecureServiceUrl(url) || name.isEmpty() || name == QLatin1String("..") ||
            name == QLatin1String(".") || seen.contains(form))
            return;
        seen.append(form);
        urls.append(url);
    };

    add(QUrl(manifestBase).resolved(QUrl(file)));
    const QString name = archiveName(file);
    if (name.isEmpty())
        return urls;
    add(nameUnder(manifestBase, name));
    for (const QString &location : locations)
        add(nameUnder(location, name));
    return urls;
}

QList<QUrl> downloadUrls(const QString &manifestBase, const QString &file) {
    return downloadUrls(manifestBase, file, updateLocations());
}

QString quote(const QString &text) {
    // PowerShell ends a literal string at any of the single quotation marks, typographic ones
    // included, and reads each of them doubled as one.
    static constexpr char16_t quotes[] = {u'\'', u'\u2018', u'\u2019', u'\u201A', u'\u201B'};
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'\'';
    for (const QChar c : text) {
        quoted += c;
        if (std::find(std::begin(quotes), std::end(quotes), c.unicode()) != std::end(quotes))
            quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

} // namespace velka::services
