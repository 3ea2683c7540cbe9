#pragma once

#include "json_value.h"

#include <QByteArray>
#include <QString>

namespace velka::sim {

// How the update locations are set up (see SimOptions).
struct UpdateSiteSettings {
    QString version;
    // Its contents go under "Velka/"; empty gives a small placeholder install.
    QString payloadDir;
    // Served verbatim as the archive instead of a built one (hostile archives for tests).
    QString archiveFile;
    // Standard base64 of a 64-byte Ed25519 secret key; empty leaves version.json unsigned.
    QString signingKey;
};

// What the two update locations serve: version.json and the zip it names, whose top folder
// "Velka" mirrors the installation folder.
class UpdateSite {
public:
    bool build(const UpdateSiteSettings &settings, QString *error);

    QString version() const { return version_; }
    QString archiveName() const { return archiveName_; }
    QByteArray archive() const { return archive_; }
    Json manifest() const;

private:
    QString version_;
    QString archiveName_;
    QByteArray archive_;
    QString sha256_;
    QString signature_; // empty: unsigned
};

// The detached Ed25519 signature of version.json's version and digest (standard base64), as
// a publisher signs it; empty when secretKey is not base64 of a 64-byte secret key.
QString signUpdate(const QString &version, const QString &sha256, const QString &secretKey);

// A zip of the given files (path inside the archive, contents, executable or not).
struct ArchiveEntry {
    QString path;
    QByteArray data;
    bool executable = false;
};
QByteArray writeZip(const QList<ArchiveEntry> &entries, QString *error);

} // namespace velka::sim
