#pragma once

#include "models/json_text_tokens.h"
#include "models/json_value_reading.h"

#include <QByteArrayView>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Theme board records. The readers are strict: a missing or mistyped required key fails the
// record, and with it the whole answer or message that holds it.
namespace velka::models {

struct DesktopStock {
    QString code;
    QString name;
    double close = 0;      // won
    double changeRate = 0; // percent against the previous close
    double open = 0;
    double high = 0;
    double low = 0;
    double amount = 0; // traded value, won
    bool surge = false;
    bool isNew = false;
    std::optional<QStringList> registeredThemes;

    // "미분류" for no themes, the one name, or the first name and " 외 " and the count of
    // the others; none when the server sent no list.
    std::optional<QString> themeLabel() const;

    // Field by field: the grid leaves a card alone when its theme compares equal.
    bool operator==(const DesktopStock &other) const = default;

    static std::optional<DesktopStock> fromJson(const Json &object);
    // Every element must be a valid stock object.
    static std::optional<QList<DesktopStock>> listFromJson(const Json &array);
};

struct DesktopTheme {
    std::optional<qint64> themeId; // none: the board's collection of stocks without a theme
    QString themeName;
    QList<DesktopStock> stocks;

    bool operator==(const DesktopTheme &other) const = default;

    static std::optional<DesktopTheme> fromJson(const Json &object);
    // Every element must be a valid theme object.
    static std::optional<QList<DesktopTheme>> listFromJson(const Json &array);
    // The same from text, the list's first token already read; reads past the whole list.
    static std::optional<QList<DesktopTheme>> listFromTokens(JsonTextTokens &tokens,
                                                             JsonToken first);
};

// The theme board answer: {"themes": [...], "asOf": "..."}.
struct ThemeBoard {
    QList<DesktopTheme> themes;
    std::optional<QString> asOfText; // the text form of "asOf", none when missing or null

    // None when value is not an object, "themes" is not an array or a theme fails.
    static std::optional<ThemeBoard> fromJson(const Json &value);
    // The same straight from the answer's bytes, without a parsed document.
    static TextReading<ThemeBoard> fromUtf8(QByteArrayView utf8);
};

// One theme's full list of stocks: {"stocks": [...], "asOf": "..."}.
struct ThemeStocks {
    QList<DesktopStock> stocks;
    std::optional<QString> asOfText; // the text form of "asOf", none when missing or null

    // None when value is not an object, "stocks" is not an array or a stock fails.
    static std::optional<ThemeStocks> fromJson(const Json &value);
    static TextReading<ThemeStocks> fromUtf8(QByteArrayView utf8);
};

} // namespace velka::models
