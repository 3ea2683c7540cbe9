#include "card_settings.h"

#include "common/provider_lookup.h"
#include "preferences_store.h"

#include <QMetaObject>
#include <QMetaType>

#include <optional>

namespace velka::providers {

namespace {

constexpr char kScopeProperty[] = "velka.cardSettings";

// An integer as stored: a number from the registry, or whole-number text from the INI file.
// Anything else (a real, a word, a list) counts as not there.
std::optional<int> storedInteger(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    case QMetaType::QString: {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

CardSettings::CardSettings(QObject *parent) : QObject(parent) {
    QMetaObject::invokeMethod(this, &CardSettings::load, Qt::QueuedConnection);
}

void CardSettings::load() {
    const QSettings settings = openPreferences();
    if (const auto count = storedInteger(settings.value(QLatin1String(kStocksPerCardKey)));
        count && isValidStocksPerCard(*count)) {
        stocksPerCard_ = *count;
        emit changed();
    }
    if (const auto index = storedInteger(settings.value(QLatin1String(kTextSizeKey)));
        index && isValidTextSize(*index)) {
        textSize_ = *index;
        emit changed();
    }
}

void CardSettings::setStocksPerCard(int count) {
    if (!isValidStocksPerCard(count) || count == stocksPerCard_)
        return;
    stocksPerCard_ = count;
    emit changed();
    store(kStocksPerCardKey, count);
}

void CardSettings::setTextSize(int index) {
    if (!isValidTextSize(index) || index == textSize_)
        return;
    textSize_ = index;
    emit changed();
    store(kTextSizeKey, index);
}

void CardSettings::store(const char *key, int value) {
    // A failed write keeps the value for this run; nothing else depends on it being stored.
    QSettings settings = openPreferences();
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

CardSettings *CardSettings::of(const QObject *node) {
    return lookUp<CardSettings>(node, kScopeProperty);
}

void CardSettings::publishOn(QObject *owner) {
    publish(owner, kScopeProperty, this);
}

} // namespace velka::providers
