#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velka::services {

// Where the update archive may be fetched, in the order to try: file resolved against
// manifestBase (a full URL stands for itself), then the archive's name under manifestBase
// and under each of locations. A URL equal to an earlier one is dropped, and so is one the
// client may not talk to or one that names a folder rather than a file.
QList<QUrl> downloadUrls(const QString &manifestBase, const QString &file,
                         const QStringList &locations);

// The same, with the deployment's update locations.
QList<QUrl> downloadUrls(const QString &manifestBase, const QString &file);

// text as a PowerShell literal string: between single quotes, each quote inside doubled.
QString quote(const QString &text);

} // namespace velka::services
