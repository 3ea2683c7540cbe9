/*
 * Keeps an ordered list of id and name pairs in memory and mirrors it to the preferences store as
 * JSON text. The constructor fills the list from the store; later changes go through setStarred,
 * which edits the list, emits changed and then writes the whole list back. Reading is tolerant
 * entry by entry, so one bad element does not cost the rest. Look-ups are linear scans, which the
 * cap on the list keeps short.
 */
#include "starred_themes.h"

#include "common/provider_lookup.h"
#include "preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velka::providers {

namespace {

constexpr char kScopeProperty[] = "velka.starredThemes";
// Ids past 2^53 would not survive JSON's doubles.
constexpr double kMaxId = 9007199254740992.0;

// Turns one array element into an entry. A missing key reads as an undefined value, which fails
// the same type checks as a wrong type.
std::optional<StarredTheme> entryOf(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    if (!id.isDouble() || !name.isString())
        return std::nullopt;
    const double number = id.toDouble();
    // Negated so that a NaN would be refused too. 0 fails the lower bound, 101.5 the floor test,
    // and 101 passes. The range must be checked before the cast to qint64, which is undefined for
    // a double that does not fit.
    if (!(number >= 1 && number <= kMaxId) || std::floor(number) != number)
        return std::nullopt;
    return StarredTheme{qint64(number), name.toString().left(StarredThemes::kMaxNameLength)};
}

} // namespace

StarredThemes::StarredThemes(QObject *parent) : QObject(parent) {
    const QSettings settings = openPreferences();
    themes_ = fromStored(settings.value(QLatin1String(kKey)));
}

QList<qint64> StarredThemes::ids() const {
    QList<qint64> list;
    list.reserve(themes_.size());
    for (const StarredTheme &theme : themes_)
        list << theme.id;
    return list;
}

QSet<qint64> StarredThemes::idSet() const {
    QSet<qint64> set;
    set.reserve(themes_.size());
    for (const StarredTheme &theme : themes_)
        set.insert(theme.id);
    return set;
}

bool StarredThemes::contains(qint64 id) const {
    return std::any_of(themes_.cbegin(), themes_.cend(),
                       [id](const StarredTheme &theme) { return theme.id == id; });
}

QString StarredThemes::nameOf(qint64 id) const {
    for (const StarredTheme &theme : themes_)
        if (theme.id == id)
            return theme.name;
    return {};
}

bool StarredThemes::setStarred(qint64 id, const QString &name, bool starred) {
    const auto found = std::find_if(themes_.begin(), themes_.end(),
                                    [id](const StarredTheme &theme) { return theme.id == id; });
    if (!starred) {
        // Unstarring an id that is not in the list counts as success, without a signal or a write.
        if (found == themes_.end())
            return true;
        themes_.erase(found);
    } else if (found != themes_.end()) {
        const QString kept = name.left(kMaxNameLength);
        // An empty name does not overwrite a known one, and an unchanged name causes neither a
        // signal nor a write.
        if (kept.isEmpty() || found->name == kept)
            return true;
        found->name = kept;
    } else {
        if (id < 1 || double(id) > kMaxId || themes_.size() >= kMaxThemes)
            return false;
        themes_.append(StarredTheme{id, name.left(kMaxNameLength)});
    }
    // The list is already edited here, so a directly connected listener reads the new state.
    emit changed();
    store();
    return true;
}

QList<StarredTheme> StarredThemes::fromStored(const QVariant &value) {
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    if (text.size() > kMaxStoredLength)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return {};
    QList<StarredTheme> themes;
    QSet<qint64> seen;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (themes.size() >= kMaxThemes)
            break;
        const std::optional<StarredTheme> entry = entryOf(element);
        // The first entry with an id wins: of id 5 named "A" and then id 5 named "B", only "A" is
        // kept. Skipped entries do not count towards kMaxThemes.
        if (!entry || seen.contains(entry->id))
            continue;
        seen.insert(entry->id);
        themes << *entry;
    }
    return themes;
}

QString StarredThemes::toStored(const QList<StarredTheme> &themes) {
    QJsonArray array;
    for (const StarredTheme &theme : themes)
        array.append(QJsonObject{{QStringLiteral("id"), double(theme.id)},
                                 {QStringLiteral("name"), theme.name}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void StarredThemes::store() const {
    // A failed write keeps the list for this run; nothing else depends on it being stored.
    QSettings settings = openPreferences();
    // The whole list replaces the stored value, so the order of starring is kept by the array's
    // order alone.
    settings.setValue(QLatin1String(kKey), toStored(themes_));
    settings.sync();
}

StarredThemes *StarredThemes::of(const QObject *node) {
    return lookUp<StarredThemes>(node, kScopeProperty);
}

void StarredThemes::publishOn(QObject *owner) {
    publish(owner, kScopeProperty, this);
}

} // namespace velka::providers
