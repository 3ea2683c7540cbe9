/*
 * Walks a parsed JSON value depth first, one token per call, without copying its strings. next
 * takes keys and closing tokens from the innermost open container, while enter turns a value into
 * its token and pushes the container it opens. skip and textForm act on the value whose first
 * token was just returned, so they must come before another next.
 */
#include "models/json_value_tokens.h"

namespace velka::models {

// For {"a": [1]} the calls give ObjectStart, Key, ArrayStart, Number, ArrayEnd, ObjectEnd, then
// End.
JsonToken JsonValueTokens::next() {
    if (!started_) {
        started_ = true;
        return enter(*root_);
    }
    if (open_.empty())
        return JsonToken::End;
    Open &open = open_.back();
    const bool inObject = open.container->is_object();
    if (open.at == open.container->cend()) {
        open_.pop_back();
        return inObject ? JsonToken::ObjectEnd : JsonToken::ArrayEnd;
    }
    if (inObject && !open.valueNext) {
        open.valueNext = true;
        text_ = open.at.key();
        return JsonToken::Key;
    }
    const Json &value = *open.at;
    // Advance before enter: it may push onto open_, and a reallocation would leave the reference
    // open dangling.
    ++open.at;
    open.valueNext = false;
    return enter(value);
}

void JsonValueTokens::skip(JsonToken first) {
    // Dropping the container just entered skips all of it, as the parent's iterator already stands
    // past it.
    if (first == JsonToken::ObjectStart || first == JsonToken::ArrayStart)
        open_.pop_back();
}

QString JsonValueTokens::textForm(JsonToken first) {
    QString text = models::textForm(*current_);
    skip(first);
    return text;
}

JsonToken JsonValueTokens::enter(const Json &value) {
    current_ = &value;
    switch (value.type()) {
    case Json::value_t::object:
        open_.push_back({&value, value.cbegin(), false});
        return JsonToken::ObjectStart;
    case Json::value_t::array:
        open_.push_back({&value, value.cbegin(), false});
        return JsonToken::ArrayStart;
    case Json::value_t::string:
        text_ = value.get_ref<const std::string &>();
        return JsonToken::String;
    case Json::value_t::boolean:
        return value.get<bool>() ? JsonToken::True : JsonToken::False;
    case Json::value_t::null:
        return JsonToken::Null;
    case Json::value_t::number_integer:
        number_ = {JsonNumber::Kind::Integer, value.get<std::int64_t>(), 0, 0};
        return JsonToken::Number;
    case Json::value_t::number_unsigned:
        number_ = {JsonNumber::Kind::Unsigned, 0, value.get<std::uint64_t>(), 0};
        return JsonToken::Number;
    case Json::value_t::number_float:
        number_ = {JsonNumber::Kind::Real, 0, 0, value.get<double>()};
        return JsonToken::Number;
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    // Never in a value parsed from text.
    return JsonToken::Error;
}

} // namespace velka::models
