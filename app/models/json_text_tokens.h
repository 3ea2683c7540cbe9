#pragma once

#include "models/json_tokens.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velka::models {

// Reads JSON text token by token, without building a document, and accepts exactly what the
// JSON parser does: strict grammar, well-formed UTF-8, a leading byte order mark, any depth.
// Records are read straight from it; nothing it hands out is copied unless asked.
class JsonTextTokens : public JsonTokenValue {
public:
    explicit JsonTextTokens(QByteArrayView utf8);

    // The next token; text() of a key stays valid until the next key, of a string until the
    // next string.
    JsonToken next();
    // string(), shared with an equal text read before: names recur all over a board.
    QString sharedString();
    // How many objects and arrays are open.
    qsizetype depth() const { return static_cast<qsizetype>(open_.size()); }

    // Reads past the rest of the value whose first token is first.
    void skip(JsonToken first);
    // The text form of the value whose first token is first (see textForm in
    // json_value_reading.h), read past.
    QString textForm(JsonToken first);
    // Reads to the end: true when all of the text is one JSON value.
    bool finish();

private:
    enum class Expect : quint8 { Value, FirstMember, FirstElement, AfterValue, Done, Failed };

    JsonToken fail();
    JsonToken value();
    JsonToken key();
    JsonToken close(JsonToken token);
    JsonToken literal(std::string_view word, JsonToken token);
    JsonToken numberToken();
    bool readDigits();
    bool readString(std::string &unescaped);
    bool readEscape(std::string &unescaped);
    bool readUtf8Sequence();
    void skipSpace() {
        while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t'))
            ++pos_;
    }

    const char *pos_;
    const char *end_;
    const char *tokenStart_ = nullptr;
    std::string open_; // '{' or '[' for each open container
    std::string unescapedKey_;
    std::string unescapedString_;
    // Texts read in place, by a hash of their bytes; a later text takes a slot over.
    struct SharedString {
        std::string_view utf8;
        QString string;
    };
    std::array<SharedString, 64> shared_;
    bool textInPlace_ = false;
    Expect expect_ = Expect::Value;
    bool started_ = false;
};

// A record read from JSON text: wellFormed false when the text is not JSON at all; record none
// then, or when the JSON is not a valid record.
template <typename T> struct TextReading {
    bool wellFormed = false;
    std::optional<T> record;
};

// Runs read over the whole of utf8, which must hold nothing after the record's value.
template <typename T, typename Read> TextReading<T> readWholeText(QByteArrayView utf8, Read read) {
    JsonTextTokens tokens(utf8);
    TextReading<T> reading;
    reading.record = read(tokens);
    reading.wellFormed = tokens.finish();
    if (!reading.wellFormed)
        reading.record.reset();
    return reading;
}

} // namespace velka::models
