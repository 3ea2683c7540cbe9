#pragma once

#include "json_value.h"

#include <QByteArray>
#include <QString>

namespace velka::sim {

// What the two update locations serve: version.json and the zip it names, whose top folder
// "Velka" mirrors the installation folder.
class UpdateSite {
public:
    // payloadDir: its contents go under "Velka/"; empty gives a small placeholder install.
    bool build(const QString &version, const QString &payloadDir, QString *error);

    QString version() const { return version_; }
    QString archiveName() const { return archiveName_; }
    QByteArray archive() const { return archive_; }
    Json manifest() const;

private:
    QString version_;
    QString archiveName_;
    QByteArray archive_;
    QString sha256_;
};

// A zip of the given files (path inside the archive, contents, executable or not).
struct ArchiveEntry {
    QString path;
    QByteArray data;
    bool executable = false;
};
QByteArray writeZip(const QList<ArchiveEntry> &entries, QString *error);

} // namespace velka::sim
