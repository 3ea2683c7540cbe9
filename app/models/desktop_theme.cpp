#include "models/desktop_theme.h"

namespace velka::models {

namespace {

const Json *required(const Json &object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool readText(const Json &object, std::string_view key, QString &out) {
    const Json *value = required(object, key);
    if (!value || !value->is_string())
        return false;
    const std::string &text = value->get_ref<const std::string &>();
    out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return true;
}

bool readNumber(const Json &object, std::string_view key, double &out) {
    const Json *value = required(object, key);
    if (!value)
        return false;
    const auto number = numberValue(*value);
    if (!number)
        return false;
    out = *number;
    return true;
}

bool literalTrue(const Json &object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

std::optional<QString> DesktopStock::themeLabel() const {
    if (!registeredThemes)
        return std::nullopt;
    switch (registeredThemes->size()) {
    case 0:
        return QStringLiteral("미분류");
    case 1:
        return registeredThemes->first();
    default:
        return registeredThemes->first() + QStringLiteral(" 외 ") +
               QString::number(registeredThemes->size() - 1);
    }
}

std::optional<DesktopStock> DesktopStock::fromJson(const Json &object) {
    if (!object.is_object())
        return std::nullopt;
    DesktopStock stock;
    if (!readText(object, "code", stock.code) || !readText(object, "name", stock.name) ||
        !readNumber(object, "close", stock.close) ||
        !readNumber(object, "changeRate", stock.changeRate) ||
        !readNumber(object, "open", stock.open) || !readNumber(object, "high", stock.high) ||
        !readNumber(object, "low", stock.low) || !readNumber(object, "amount", stock.amount))
        return std::nullopt;
    stock.surge = literalTrue(object, "surge");
    stock.isNew = literalTrue(object, "isNew");
    if (const Json *themes = member(object, "registeredThemes")) {
        if (!themes->is_array())
            return std::nullopt;
        QStringList names;
        names.reserve(static_cast<qsizetype>(themes->size()));
        for (const Json &name : *themes) {
            if (!name.is_string())
                return std::nullopt;
            const std::string &text = name.get_ref<const std::string &>();
            names.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        stock.registeredThemes = std::move(names);
    }
    return stock;
}

std::optional<QList<DesktopStock>> DesktopStock::listFromJson(const Json &array) {
    if (!array.is_array())
        return std::nullopt;
    QList<DesktopStock> stocks;
    stocks.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        auto stock = fromJson(element);
        if (!stock)
            return std::nullopt;
        stocks.append(std::move(*stock));
    }
    return stocks;
}

std::optional<DesktopTheme> DesktopTheme::fromJson(const Json &object) {
    if (!object.is_object())
        return std::nullopt;
    DesktopTheme theme;
    if (const Json *id = member(object, "themeId")) {
        theme.themeId = integerValue(*id);
        if (!theme.themeId)
            return std::nullopt;
    }
    if (!readText(object, "themeName", theme.themeName))
        return std::nullopt;
    // Checked and dropped: nothing uses the score.
    double score = 0;
    if (!readNumber(object, "score", score))
        return std::nullopt;
    const Json *stocks = required(object, "stocks");
    if (!stocks)
        return std::nullopt;
    auto list = DesktopStock::listFromJson(*stocks);
    if (!list)
        return std::nullopt;
    theme.stocks = std::move(*list);
    return theme;
}

std::optional<QList<DesktopTheme>> DesktopTheme::listFromJson(const Json &array) {
    if (!array.is_array())
        return std::nullopt;
    QList<DesktopTheme> themes;
    themes.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        auto theme = fromJson(element);
        if (!theme)
            return std::nullopt;
        themes.append(std::move(*theme));
    }
    return themes;
}

std::optional<ThemeBoard> ThemeBoard::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const Json *themes = required(value, "themes");
    if (!themes)
        return std::nullopt;
    auto list = DesktopTheme::listFromJson(*themes);
    if (!list)
        return std::nullopt;
    ThemeBoard board;
    board.themes = std::move(*list);
    if (const Json *asOf = member(value, "asOf"))
        board.asOfText = textForm(*asOf);
    return board;
}

std::optional<ThemeStocks> ThemeStocks::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const Json *stocks = required(value, "stocks");
    if (!stocks)
        return std::nullopt;
    auto list = DesktopStock::listFromJson(*stocks);
    if (!list)
        return std::nullopt;
    ThemeStocks result;
    result.stocks = std::move(*list);
    if (const Json *asOf = member(value, "asOf"))
        result.asOfText = textForm(*asOf);
    return result;
}

} // namespace velka::models
