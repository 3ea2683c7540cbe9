#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

namespace velka::providers {

// A theme the user follows: its id, and its name as last seen, so that it can be named while
// it is not on the board.
struct StarredTheme {
    qint64 id = 0;
    QString name;

    bool operator==(const StarredTheme &other) const = default;
};

// The themes the user has starred, in the order they were starred, kept in the preferences
// store under "desktop_starred_themes" (per user of the PC, whoever is signed in). Stored as
// JSON text, `[{"id": 101, "name": "HBM"}, ...]`, the same in the registry and the INI file.
class StarredThemes : public QObject {
    Q_OBJECT

public:
    static constexpr char kKey[] = "desktop_starred_themes";
    // Each starred theme off the board costs a request per refresh: the list stays short.
    static constexpr int kMaxThemes = 30;
    static constexpr int kMaxNameLength = 100;
    // Stored text beyond this is not read at all.
    static constexpr int kMaxStoredLength = 16 * 1024;

    // Loads the stored list at once, so that the first board is already in starred order.
    explicit StarredThemes(QObject *parent = nullptr);

    [[nodiscard]] const QList<StarredTheme> &themes() const { return themes_; }
    [[nodiscard]] QList<qint64> ids() const;
    // The same as a set, for look-ups by id (the board's order, alerts).
    [[nodiscard]] QSet<qint64> idSet() const;
    [[nodiscard]] bool contains(qint64 id) const;
    // The name stored with id; empty when it is not starred.
    [[nodiscard]] QString nameOf(qint64 id) const;

    // Stars or unstars id; starring a starred theme updates its name. Starring fails (false)
    // for an id that is not positive, or when kMaxThemes are starred already. Notifies, then
    // stores.
    bool setStarred(qint64 id, const QString &name, bool starred);
    bool toggle(qint64 id, const QString &name) { return setStarred(id, name, !contains(id)); }

    // The list a stored value holds: anything that is not text of a JSON array is none; entries
    // that are not {"id": positive whole number, "name": text} are dropped, as are later
    // entries with an id already read and everything past kMaxThemes. Names are cut to
    // kMaxNameLength.
    static QList<StarredTheme> fromStored(const QVariant &value);
    static QString toStored(const QList<StarredTheme> &themes);

    static StarredThemes *of(const QObject *node);
    void publishOn(QObject *owner);

signals:
    void changed();

private:
    void store() const;

    QList<StarredTheme> themes_;
};

} // namespace velka::providers
