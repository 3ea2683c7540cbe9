/*
 * Builds stocks, themes and the two list answers from JSON, either a parsed document or UTF-8
 * text. The readers are templates over the token source, so both forms keep the same rules; the
 * static functions at the end pick the source. Readers nest from answer to theme to stock: the
 * inner ones are handed the first token of their value and read past all of it even when it does
 * not fit, so the outer reader goes on at its own next member. A failure travels upwards as none.
 */
#include "models/desktop_theme.h"

#include "models/json_record_reading.h"
#include "models/json_text_tokens.h"
#include "models/json_value_tokens.h"

namespace velka::models {

namespace {

// The prices a stock must hold, each a JSON number.
struct PriceField {
    std::string_view key;
    // A pointer to member lets the one loop in readStock fill whichever price the key names.
    double DesktopStock::*member;
};
constexpr PriceField kPriceFields[] = {
    {"close", &DesktopStock::close}, {"changeRate", &DesktopStock::changeRate},
    {"open", &DesktopStock::open},   {"high", &DesktopStock::high},
    {"low", &DesktopStock::low},     {"amount", &DesktopStock::amount},
};
// One bit per table row: six prices give (1 << 6) - 1 = 63. A new row widens the mask by itself
// and makes that key required.
constexpr unsigned kAllPrices = (1u << std::size(kPriceFields)) - 1;

// One element that is not a string fails the whole list.
template <typename Tokens> std::optional<QStringList> readNames(Tokens &in, JsonToken token) {
    return reading::list<QString>(in, token, reading::name<Tokens>);
}

template <typename Tokens> std::optional<DesktopStock> readStock(Tokens &in, JsonToken token) {
    DesktopStock stock;
    // Optional, so that a missing key can be told from an empty text, which is accepted.
    std::optional<QString> code;
    std::optional<QString> name;
    unsigned pricesRead = 0; // a bit for each price field whose last value is a number
    bool themesValid = true;
    const auto readMember = [&](std::string_view key, JsonToken value) {
        for (std::size_t field = 0; field < std::size(kPriceFields); ++field) {
            // The first byte rules out most keys before a full compare.
            const std::string_view priceKey = kPriceFields[field].key;
            // Sizes are compared first, and no table key is empty, so front() is not reached with
            // an empty key.
            if (key.size() != priceKey.size() || key.front() != priceKey.front() || key != priceKey)
                continue;
            const auto price = reading::number(in, value);
            if (price)
                stock.*kPriceFields[field].member = *price;
            // The last of repeated keys decides. {"close": 5, "close": "x"} sets bit 0 and then
            // clears it, so the record fails although the member still holds 5.
            pricesRead = price ? pricesRead | (1u << field) : pricesRead & ~(1u << field);
            return;
        }
        if (key == "code") {
            code = reading::text(in, value);
        } else if (key == "name") {
            name = reading::name(in, value);
        } else if (key == "surge") {
            // A flag cannot fail the stock: a missing key, null or 1 all leave it false.
            stock.surge = reading::literalTrue(in, value);
        } else if (key == "isNew") {
            stock.isNew = reading::literalTrue(in, value);
        } else if (key == "registeredThemes") {
            // Null passes and leaves no list, as does a missing key; a value that is neither null
            // nor a list of strings fails the stock.
            themesValid = reading::nullable(in, value, stock.registeredThemes, readNames<Tokens>);
        } else {
            // An unknown value must still be read past, or the tokens inside it would be taken for
            // members of this stock.
            in.skip(value);
        }
    };
    // members has to stay the first operand: it runs readMember, which fills everything the later
    // operands test.
    if (!reading::members(in, token, readMember) || !code || !name || pricesRead != kAllPrices ||
        !themesValid)
        return std::nullopt;
    stock.code = std::move(*code);
    stock.name = std::move(*name);
    return stock;
}

template <typename Tokens>
std::optional<QList<DesktopStock>> readStocks(Tokens &in, JsonToken token) {
    return reading::list<DesktopStock>(in, token, readStock<Tokens>);
}

template <typename Tokens> std::optional<DesktopTheme> readTheme(Tokens &in, JsonToken token) {
    std::optional<qint64> themeId;
    bool idValid = true;
    std::optional<QString> themeName;
    // Checked and dropped: nothing uses the score.
    std::optional<double> score;
    std::optional<QList<DesktopStock>> stocks;
    // The result is kept apart because the lambda fills the variables that are tested together
    // below.
    const bool object = reading::members(in, token, [&](std::string_view key, JsonToken value) {
        if (key == "themeId") {
            // Null is no id: the board's collection of stocks without a theme.
            idValid = reading::nullable(in, value, themeId, reading::integer<Tokens>);
        } else if (key == "themeName") {
            themeName = reading::name(in, value);
        } else if (key == "score") {
            // Although the number is dropped, a theme without a numeric score still fails.
            score = reading::number(in, value);
        } else if (key == "stocks") {
            // A repeated key replaces the earlier list, even a good one with none.
            stocks = readStocks(in, value);
        } else {
            in.skip(value);
        }
    });
    // A missing themeId passes just like null, since idValid starts out true; the other three
    // values must be there.
    if (object && idValid && themeName && score && stocks)
        return DesktopTheme{themeId, std::move(*themeName), std::move(*stocks)};
    return std::nullopt;
}

template <typename Tokens>
std::optional<QList<DesktopTheme>> readThemes(Tokens &in, JsonToken token) {
    return reading::list<DesktopTheme>(in, token, readTheme<Tokens>);
}

// {"<listKey>": [...], "asOf": ...}: the list read by readList, and the text form of "asOf".
template <typename T, typename Tokens, typename ReadList>
std::optional<T> readListAnswer(Tokens &in, std::string_view listKey, ReadList readList) {
    // decltype does not run the call; it takes the type of readList's result, an optional list, so
    // that none can mean a missing or failed list.
    decltype(readList(in, JsonToken::Null)) items;
    std::optional<QString> asOfText;
    const bool object = reading::members(in, in.next(), [&](std::string_view key, JsonToken value) {
        if (key == listKey)
            items = readList(in, value);
        else if (key == "asOf")
            asOfText = reading::textFormOrNone(in, value);
        else
            in.skip(value);
    });
    // A missing asOf does not fail the answer; a missing list does.
    if (!object || !items)
        return std::nullopt;
    // Aggregate initialisation goes by position, so T must declare its list first and the asOf
    // text second.
    return T{std::move(*items), std::move(asOfText)};
}

template <typename Tokens> std::optional<ThemeBoard> readBoard(Tokens &in) {
    return readListAnswer<ThemeBoard>(in, "themes", readThemes<Tokens>);
}

template <typename Tokens> std::optional<ThemeStocks> readStocksAnswer(Tokens &in) {
    return readListAnswer<ThemeStocks>(in, "stocks", readStocks<Tokens>);
}

// One value of a parsed document read as the whole of a record.
template <typename T, typename Read> std::optional<T> fromValue(const Json &value, Read read) {
    // The token source works on the caller's value, and the record is complete before this
    // function returns.
    JsonValueTokens tokens(value);
    return read(tokens, tokens.next());
}

} // namespace

std::optional<QString> DesktopStock::themeLabel() const {
    if (!registeredThemes)
        return std::nullopt;
    // The count shown leaves out the first name: for the names A, B and C the label is "A 외 2".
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
    return fromValue<DesktopStock>(object, readStock<JsonValueTokens>);
}

std::optional<QList<DesktopStock>> DesktopStock::listFromJson(const Json &array) {
    return fromValue<QList<DesktopStock>>(array, readStocks<JsonValueTokens>);
}

std::optional<DesktopTheme> DesktopTheme::fromJson(const Json &object) {
    return fromValue<DesktopTheme>(object, readTheme<JsonValueTokens>);
}

std::optional<QList<DesktopTheme>> DesktopTheme::listFromJson(const Json &array) {
    return fromValue<QList<DesktopTheme>>(array, readThemes<JsonValueTokens>);
}

std::optional<QList<DesktopTheme>> DesktopTheme::listFromTokens(JsonTextTokens &tokens,
                                                                JsonToken first) {
    return readThemes(tokens, first);
}

std::optional<ThemeBoard> ThemeBoard::fromJson(const Json &value) {
    // readBoard draws the first token itself, so this does not go through fromValue, which would
    // already have taken it.
    JsonValueTokens tokens(value);
    return readBoard(tokens);
}

TextReading<ThemeBoard> ThemeBoard::fromUtf8(QByteArrayView utf8) {
    return readWholeText<ThemeBoard>(utf8, readBoard<JsonTextTokens>);
}

std::optional<ThemeStocks> ThemeStocks::fromJson(const Json &value) {
    JsonValueTokens tokens(value);
    return readStocksAnswer(tokens);
}

TextReading<ThemeStocks> ThemeStocks::fromUtf8(QByteArrayView utf8) {
    return readWholeText<ThemeStocks>(utf8, readStocksAnswer<JsonTextTokens>);
}

} // namespace velka::models
