#pragma once

#include "models/json_tokens.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>

// The steps of a strict record reader, over JsonTextTokens or JsonValueTokens alike. Each
// step is handed the first token of a value and reads past all of it, whether it fails or not:
// a key given twice counts with its last value, as in a parsed object.
namespace velka::models::reading {

// Reads past what is left of a value that opened at depth outer.
template <typename Tokens> void leave(Tokens &in, qsizetype outer) {
    while (in.depth() > outer) {
        const JsonToken token = in.next();
        if (token == JsonToken::Error || token == JsonToken::End)
            return;
    }
}

// shared: one QString for equal texts, for those that recur (names).
template <typename Tokens, bool shared = false>
std::optional<QString> text(Tokens &in, JsonToken token) {
    if (token != JsonToken::String) {
        in.skip(token);
        return std::nullopt;
    }
    return shared ? in.sharedString() : in.string();
}

template <typename Tokens> std::optional<QString> name(Tokens &in, JsonToken token) {
    return text<Tokens, true>(in, token);
}

template <typename Tokens> std::optional<double> number(Tokens &in, JsonToken token) {
    if (token != JsonToken::Number) {
        in.skip(token);
        return std::nullopt;
    }
    return in.number().toDouble();
}

// An integer that fits 64 bits; none for anything else, reals included.
template <typename Tokens> std::optional<qint64> integer(Tokens &in, JsonToken token) {
    if (token != JsonToken::Number) {
        in.skip(token);
        return std::nullopt;
    }
    return in.number().toInt64();
}

// Only the literal true.
template <typename Tokens> bool literalTrue(Tokens &in, JsonToken token) {
    in.skip(token);
    return token == JsonToken::True;
}

// A member that null leaves out: out is none for null, else what read gives. False when read
// fails.
template <typename T, typename Tokens, typename Read>
bool nullable(Tokens &in, JsonToken token, std::optional<T> &out, Read read) {
    out.reset();
    if (token == JsonToken::Null)
        return true;
    out = read(in, token);
    return out.has_value();
}

// The text form of a value; none for null.
template <typename Tokens> std::optional<QString> textFormOrNone(Tokens &in, JsonToken token) {
    if (token == JsonToken::Null)
        return std::nullopt;
    return in.textForm(token);
}

// Calls read(key, token) with each member's key and its value's first token; read reads past
// the value. False when token opens no object or the tokens break off.
template <typename Tokens, typename Read> bool members(Tokens &in, JsonToken token, Read read) {
    if (token != JsonToken::ObjectStart) {
        in.skip(token);
        return false;
    }
    for (;;) {
        token = in.next();
        if (token == JsonToken::ObjectEnd)
            return true;
        if (token != JsonToken::Key)
            return false;
        const std::string_view key = in.text();
        read(key, in.next());
    }
}

// Every element read by element(in, token); none when token opens no array or an element
// fails, the rest of the array then read past unread.
template <typename T, typename Tokens, typename Element>
std::optional<QList<T>> list(Tokens &in, JsonToken token, Element element) {
    if (token != JsonToken::ArrayStart) {
        in.skip(token);
        return std::nullopt;
    }
    const qsizetype outer = in.depth() - 1;
    QList<T> values;
    for (;;) {
        token = in.next();
        if (token == JsonToken::ArrayEnd)
            return values;
        std::optional<T> value = element(in, token);
        if (!value) {
            leave(in, outer);
            return std::nullopt;
        }
        values.append(std::move(*value));
    }
}

} // namespace velka::models::reading
