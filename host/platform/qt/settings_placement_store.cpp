#include "settings_placement_store.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace velka::host {

std::optional<std::vector<unsigned char>> SettingsPlacementStore::load() const {
    const QVariant value = QSettings().value(QLatin1String(kKey));
    // Only binary data is a placement; text or numbers under the key are not.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void SettingsPlacementStore::save(const WindowPlacementBytes &bytes) {
    QSettings settings;
    settings.setValue(QLatin1String(kKey), QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                                      static_cast<qsizetype>(bytes.size())));
    settings.sync();
}

} // namespace velka::host
