#include "font_loader.h"

#include "theme/font_family.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace velka {

QString fontFolderBesideExecutable() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString resolved = executable.canonicalFilePath();
    const QString folder =
        QFileInfo(resolved.isEmpty() ? executable.absoluteFilePath() : resolved).absolutePath();
    return folder + QStringLiteral("/data/fonts");
}

namespace {

void useFallbackOnly() {
    QFont::removeSubstitutions(QLatin1String(theme::kFontFamily));
    QFont::insertSubstitution(QLatin1String(theme::kFontFamily),
                              QLatin1String(theme::kFallbackFontFamily));
}

} // namespace

bool loadFontFamily(const QString &folder) {
    static const char *const weights[] = {"Regular", "Medium", "Bold"};

    QStringList paths;
    for (const char *weight : weights) {
        const QString path = folder + QStringLiteral("/NotoSansKR-") + QLatin1String(weight) +
                             QStringLiteral(".ttf");
        if (!QFileInfo::exists(path)) {
            useFallbackOnly();
            return false;
        }
        paths << path;
    }

    QList<int> ids;
    QStringList families;
    const auto undo = [&ids] {
        for (int id : ids)
            QFontDatabase::removeApplicationFont(id);
    };
    for (const QString &path : paths) {
        // By path, not by bytes: the font engine then maps the file and reads only the tables
        // and glyphs it uses, where a copy in memory would cost about 6 MiB per weight.
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            // A damaged file must not cost the user the whole start-up: fall back instead.
            undo();
            useFallbackOnly();
            return false;
        }
        ids << id;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }

    // The files name their family "Noto Sans KR"; the code knows it as "NotoSansKR".
    families << QLatin1String(theme::kFallbackFontFamily);
    QFont::removeSubstitutions(QLatin1String(theme::kFontFamily));
    QFont::insertSubstitutions(QLatin1String(theme::kFontFamily), families);
    return true;
}

} // namespace velka
