/*
 * Decodes the embedded settings from base64 to UTF-8 text, parses them into a key-value map and
 * keeps that map in one process-wide store. loadDesktopEnv() must succeed before the first
 * DesktopEnv::value(), which throws until then.
 */
#include "config/desktop_env.h"

#include "config/embedded_env.h"

#include <QByteArray>
#include <QStringDecoder>

namespace velka::config {

EnvNotInitializedError::EnvNotInitializedError()
    : std::logic_error("DesktopEnv is not initialised: loadDesktopEnv() has not run") {}

namespace {

// The loaded flag tells a store that was never filled from one whose text held no settings.
struct EnvStore {
    bool loaded = false;
    QHash<QString, QString> values;
};

EnvStore &store() {
    static EnvStore instance;
    return instance;
}

} // namespace

QHash<QString, QString> parseEnvText(const QString &text) {
    QHash<QString, QString> result;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView line : lines) {
        // The cut is made at the first "#" wherever it stands, so a value cannot contain one:
        // "A=b#c" gives "b".
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line = line.left(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"export "))
            line = line.mid(7);
        // Splitting at the first "=" leaves later ones in the value: "export A = x=y" gives key
        // "A" and value "x=y". Quotation marks are kept as they are.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // An empty value also claims its key: after "A=", a later "A=1" is ignored.
        if (key.isEmpty() || result.contains(key))
            continue;
        result.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return result;
}

// Both failures throw, so no partly decoded settings are returned.
QHash<QString, QString> decodeEnvConstant(const char *base64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(base64), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EnvDecodeError("embedded settings are not valid base64");
    // Stateless, so that text ending inside a sequence is an error rather than held back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        throw EnvDecodeError("embedded settings are not valid UTF-8");
    return parseEnvText(text);
}

std::optional<QString> DesktopEnv::value(const QString &key) {
    const EnvStore &s = store();
    if (!s.loaded)
        throw EnvNotInitializedError();
    const auto it = s.values.constFind(key);
    if (it == s.values.constEnd())
        return std::nullopt;
    return *it;
}

bool DesktopEnv::isLoaded() {
    return store().loaded;
}

// Replaces all earlier values rather than merging with them.
void DesktopEnv::loadFromText(const QString &text) {
    EnvStore &s = store();
    s.values = parseEnvText(text);
    s.loaded = true;
}

void DesktopEnv::resetForTests() {
    store() = EnvStore{};
}

void loadDesktopEnv() {
    // Decode fully before touching the store, so a failure leaves it as it was.
    auto values = decodeEnvConstant(kEmbeddedEnvBase64);
    EnvStore &s = store();
    s.values = std::move(values);
    s.loaded = true;
}

} // namespace velka::config
