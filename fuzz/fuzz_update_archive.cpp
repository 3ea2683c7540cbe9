// The update archive comes from a download: reading it must never crash, and an archive it
// accepts must unpack inside a scratch folder and nowhere else, to exactly what was checked.
#include "services/update_archive.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Every path under the target, links not followed, resolves inside the scratch folder.
bool staysInside(const QString &scratch, const QString &target) {
    const QString root = QFileInfo(scratch).canonicalFilePath() + u'/';
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty() && !resolved.startsWith(root))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (velka::services::checkUpdateArchive(bytes))
        return 0;

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 0;
    QFile archive(scratch.filePath(QStringLiteral("update.zip")));
    if (!archive.open(QIODevice::WriteOnly) || archive.write(bytes) != bytes.size())
        return 0;
    archive.close();
    const QString target = scratch.filePath(QStringLiteral("files"));
    const auto failure = velka::services::unpackUpdateArchive(archive.fileName(), target);
    if (!failure) {
        // What was written is the listing that was checked, as Windows compares it.
        const auto listed = velka::services::listUpdateArchive(archive.fileName());
        const auto *listing = std::get_if<velka::services::UpdateArchiveListing>(&listed);
        if (!QFileInfo(target + u'/' + QLatin1String(velka::services::kUpdateProgramPath))
                 .isFile() ||
            !staysInside(scratch.path(), target) || listing == nullptr ||
            velka::services::compareUnpackedTree(target, *listing))
            std::abort();
    } else if (QFileInfo::exists(target)) {
        // A refused or failed unpack leaves nothing behind.
        std::abort();
    }
    return 0;
}
