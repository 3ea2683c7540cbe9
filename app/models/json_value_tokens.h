#pragma once

#include "models/json_tokens.h"
#include "models/json_value_reading.h"

#include <QString>

#include <string_view>
#include <vector>

namespace velka::models {

// Hands out an already parsed value as the tokens JsonTextTokens reads from its text, so that
// one record reader serves both. An object's keys come once each, in sorted order.
class JsonValueTokens : public JsonTokenValue {
public:
    explicit JsonValueTokens(const Json &value) : root_(&value) {}

    JsonToken next();
    QString sharedString() const { return string(); }
    qsizetype depth() const { return static_cast<qsizetype>(open_.size()); }
    void skip(JsonToken first);
    QString textForm(JsonToken first);

private:
    struct Open {
        const Json *container;
        Json::const_iterator at;
        bool valueNext; // an object's key has been handed out, its value not yet
    };

    JsonToken enter(const Json &value);

    const Json *root_;
    const Json *current_ = nullptr;
    std::vector<Open> open_;
    bool started_ = false;
};

} // namespace velka::models
