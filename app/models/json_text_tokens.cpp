/*
 * Splits UTF-8 JSON text into tokens, one per call of next(), checking grammar, escapes and
 * encoding on the way without building a document. expect_ holds what may come next and open_ is
 * the stack of open brackets; the helpers for keys, texts, literals and numbers move pos_ forward
 * and set the next state. The content of a key or text is left in text_, a view into the input or
 * into a buffer, and a number in number_, so both must be taken before later tokens replace them.
 * A failure is final: from then on next() returns Error.
 */
#include "models/json_text_tokens.h"

#include "models/json_value_reading.h"

#include <cmath>
#include <limits>

namespace velka::models {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// char may be signed, and a byte such as 0xE1 would then compare as negative without the cast.
bool inRange(char c, unsigned char low, unsigned char high) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// Gives -1 for anything but a hexadecimal digit; 'b' gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which readEscape ensures. U+AC00 takes
// the three-byte branch and becomes EA B0 80.
void appendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// ASCII bytes that stand for themselves in a text: not a quote, a backslash or a control
// character.
constexpr auto kPlainTextByte = [] {
    // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in readString.
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

} // namespace

// Keeps pointers to the caller's bytes, so these must outlive the reader and the texts it hands
// out in place.
JsonTextTokens::JsonTextTokens(QByteArrayView utf8)
    : pos_(utf8.data()), end_(utf8.data() + utf8.size()) {}

JsonToken JsonTextTokens::next() {
    if (expect_ == Expect::Done)
        return JsonToken::End;
    if (expect_ == Expect::Failed)
        return JsonToken::Error;
    if (!started_) {
        started_ = true;
        // A byte order mark (EF BB BF) is passed over at the very start; one that is cut short or
        // wrong fails the text.
        if (pos_ != end_ && static_cast<unsigned char>(*pos_) == 0xEF) {
            if (end_ - pos_ < 3 || static_cast<unsigned char>(pos_[1]) != 0xBB ||
                static_cast<unsigned char>(pos_[2]) != 0xBF)
                return fail();
            pos_ += 3;
        }
    }
    skipSpace();
    switch (expect_) {
    case Expect::Value:
        return value();
    // The closing brace is accepted here and after a value, but not after a comma, where key() is
    // called directly: {} is read, {"a":1,} fails.
    case Expect::FirstMember:
        if (pos_ != end_ && *pos_ == '}') {
            ++pos_;
            return close(JsonToken::ObjectEnd);
        }
        return key();
    case Expect::FirstElement:
        if (pos_ != end_ && *pos_ == ']') {
            ++pos_;
            return close(JsonToken::ArrayEnd);
        }
        return value();
    case Expect::AfterValue:
        break;
    case Expect::Done:
    case Expect::Failed:
        return fail();
    }
    // The outermost value is complete. Spaces were passed above, so any byte left over is an
    // error.
    if (open_.empty()) {
        if (pos_ != end_)
            return fail();
        expect_ = Expect::Done;
        return JsonToken::End;
    }
    // The text ends while an object or array is still open.
    if (pos_ == end_)
        return fail();
    const char c = *pos_++;
    const bool inObject = open_.back() == '{';
    if (c == ',') {
        // key() and value() look at the byte at pos_ at once and do not pass spaces themselves.
        skipSpace();
        return inObject ? key() : value();
    }
    // The bracket must match the innermost open one: [1} fails.
    if (c == (inObject ? '}' : ']'))
        return close(inObject ? JsonToken::ObjectEnd : JsonToken::ArrayEnd);
    return fail();
}

// A scalar has been read completely by the time its token is returned, so there is nothing left to
// pass.
void JsonTextTokens::skip(JsonToken first) {
    if (first != JsonToken::ObjectStart && first != JsonToken::ArrayStart)
        return;
    // The container that first opened is already counted in depth(), so the loop ends once its own
    // closing bracket has been read.
    const qsizetype outer = depth() - 1;
    while (depth() > outer) {
        const JsonToken token = next();
        // After a failure the depth no longer falls; without this exit the loop would not end.
        if (token == JsonToken::Error || token == JsonToken::End)
            return;
    }
}

QString JsonTextTokens::textForm(JsonToken first) {
    if (first == JsonToken::String)
        return string();
    // Rare: anything but a text is worded as the parsed value would be.
    const char *start = tokenStart_;
    // start had to be copied first: skip moves tokenStart_ along with every value nested inside.
    // Afterwards pos_ is just behind the value, so start to pos_ is exactly its source text.
    skip(first);
    // The empty text does not tell the caller of the failure; the next token, Error, does.
    if (expect_ == Expect::Failed)
        return {};
    const Json value = Json::parse(start, pos_, nullptr, false);
    return value.is_discarded() ? QString() : models::textForm(value);
}

QString JsonTextTokens::sharedString() {
    // An unescaped text lives in a buffer the next text overwrites: not worth keeping.
    if (!textInPlace_ || text_.empty())
        return string();
    const auto byte = [this](std::size_t at) { return static_cast<unsigned char>(text_[at]); };
    // Mixes the length with the middle and last bytes: "abc" gives 3 * 31 + 98 * 7 + 99 = 878. The
    // last index needs a text that is not empty, as checked above.
    const std::size_t hash =
        text_.size() * 31 + byte(text_.size() / 2) * 7 + byte(text_.size() - 1);
    SharedString &slot = shared_[hash % shared_.size()];
    // Different texts can share a slot, so the full text is compared; a clash costs a new string
    // and cannot return the wrong one.
    if (slot.utf8 != text_) {
        slot.utf8 = text_;
        slot.string = string();
    }
    return slot.string;
}

// Reads whatever is left, and is true when the rest is well formed and nothing but spaces follows
// the outermost value.
bool JsonTextTokens::finish() {
    for (;;) {
        const JsonToken token = next();
        if (token == JsonToken::End)
            return true;
        if (token == JsonToken::Error)
            return false;
    }
}

JsonToken JsonTextTokens::fail() {
    expect_ = Expect::Failed;
    return JsonToken::Error;
}

JsonToken JsonTextTokens::close(JsonToken token) {
    open_.pop_back();
    // A closed container is itself a value of the one around it, so a comma, a closing bracket or
    // the end comes next.
    expect_ = Expect::AfterValue;
    return token;
}

JsonToken JsonTextTokens::key() {
    // Keys have a buffer of their own: members() still uses the key's view after reading the first
    // token of its value, which may be a text with escapes.
    if (pos_ == end_ || *pos_ != '"' || !readString(unescapedKey_))
        return fail();
    skipSpace();
    if (pos_ == end_ || *pos_ != ':')
        return fail();
    ++pos_;
    expect_ = Expect::Value;
    return JsonToken::Key;
}

JsonToken JsonTextTokens::value() {
    // Kept for textForm, which needs the source text of the value.
    tokenStart_ = pos_;
    if (pos_ == end_)
        return fail();
    switch (*pos_) {
    case '{':
        ++pos_;
        open_ += '{';
        expect_ = Expect::FirstMember;
        return JsonToken::ObjectStart;
    case '[':
        ++pos_;
        open_ += '[';
        expect_ = Expect::FirstElement;
        return JsonToken::ArrayStart;
    case '"':
        if (!readString(unescapedString_))
            return fail();
        expect_ = Expect::AfterValue;
        return JsonToken::String;
    case 't':
        return literal("true", JsonToken::True);
    case 'f':
        return literal("false", JsonToken::False);
    case 'n':
        return literal("null", JsonToken::Null);
    default:
        return numberToken();
    }
}

JsonToken JsonTextTokens::literal(std::string_view word, JsonToken token) {
    // substr stops at the end of the input, so a cut-off "tru" compares unequal. What follows the
    // word is not looked at: "truex" gives True here and fails on the next call.
    if (std::string_view(pos_, static_cast<std::size_t>(end_ - pos_)).substr(0, word.size()) !=
        word)
        return fail();
    pos_ += word.size();
    expect_ = Expect::AfterValue;
    return token;
}

JsonToken JsonTextTokens::numberToken() {
    const char *start = pos_;
    const bool negative = *pos_ == '-';
    if (negative)
        ++pos_;
    // Every byte that starts no other value arrives here, so this is also where stray characters
    // fail, as do "+5" and ".5".
    if (pos_ == end_ || !isDigit(*pos_))
        return fail();
    quint64 magnitude = 0;
    bool overflow = false;
    // A leading zero ends the integer part: "012" gives 0, and the next call fails on the 1.
    if (*pos_ == '0') {
        ++pos_;
    } else {
        // Nineteen digits always fit; only longer runs need the check.
        constexpr quint64 kMax = std::numeric_limits<quint64>::max();
        for (int count = 0; pos_ != end_ && isDigit(*pos_); ++pos_, ++count) {
            const auto digit = static_cast<quint64>(*pos_ - '0');
            // Tests whether magnitude * 10 + digit would pass kMax without computing it. With
            // 1844674407370955161 read so far, a 5 still fits and gives exactly kMax, while a 6
            // overflows.
            if (count >= 19 && magnitude > (kMax - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
        }
    }
    bool real = false;
    if (pos_ != end_ && *pos_ == '.') {
        ++pos_;
        // The point needs a digit after it, so "1." fails; the exponent below has the same rule.
        if (!readDigits())
            return fail();
        real = true;
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
        ++pos_;
        if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-'))
            ++pos_;
        if (!readDigits())
            return fail();
        real = true;
    }
    expect_ = Expect::AfterValue;
    // An integer beyond 64 bits becomes a double, as the JSON parser keeps it.
    constexpr quint64 kMinMagnitude = quint64(std::numeric_limits<qint64>::max()) + 1;
    // Without a minus sign the whole unsigned range stays exact. With one, the limit is
    // 9223372036854775808, one more than the largest qint64.
    if (!real && !overflow && (!negative || magnitude <= kMinMagnitude)) {
        if (negative) {
            number_.kind = JsonNumber::Kind::Integer;
            // The smallest qint64 has no positive counterpart, so it is named directly: negating
            // it would overflow.
            number_.integer = magnitude == kMinMagnitude ? std::numeric_limits<qint64>::min()
                                                         : -static_cast<qint64>(magnitude);
        } else {
            number_.kind = JsonNumber::Kind::Unsigned;
            number_.unsignedValue = magnitude;
        }
        return JsonToken::Number;
    }
    // Parses the number's own characters again, sign included, because magnitude lacks the
    // fraction and exponent and stops growing on overflow.
    const auto parsed =
        parseDecimalReal(std::string_view(start, static_cast<std::size_t>(pos_ - start)), false);
    // The JSON parser refuses a number too large for a double.
    if (!parsed || !std::isfinite(*parsed))
        return fail();
    number_.kind = JsonNumber::Kind::Real;
    number_.real = *parsed;
    return JsonToken::Number;
}

// One digit or more.
bool JsonTextTokens::readDigits() {
    if (pos_ == end_ || !isDigit(*pos_))
        return false;
    while (pos_ != end_ && isDigit(*pos_))
        ++pos_;
    return true;
}

// At the opening quote. Text without escapes is handed out in place.
bool JsonTextTokens::readString(std::string &unescaped) {
    ++pos_;
    const char *start = pos_;
    for (;;) {
        // Most bytes of a text are plain ASCII: past them with one look each.
        const char *plain = pos_;
        while (plain != end_ && kPlainTextByte[static_cast<unsigned char>(*plain)])
            ++plain;
        pos_ = plain;
        if (pos_ == end_)
            return false;
        const auto c = static_cast<unsigned char>(*pos_);
        if (c == '"') {
            text_ = std::string_view(start, static_cast<std::size_t>(pos_ - start));
            textInPlace_ = true;
            ++pos_;
            return true;
        }
        if (c == '\\')
            break;
        // JSON allows control characters in a text in escaped form, not raw.
        if (c < 0x20)
            return false;
        if (c < 0x80)
            ++pos_;
        else if (!readUtf8Sequence())
            return false;
    }
    // At the first backslash the text can no longer be a plain view of the input. What came before
    // it is copied, replacing the buffer's old content, and the rest is appended piece by piece.
    unescaped.assign(start, pos_);
    for (;;) {
        if (pos_ == end_)
            return false;
        const auto c = static_cast<unsigned char>(*pos_);
        if (c == '"') {
            ++pos_;
            text_ = unescaped;
            // Tells sharedString not to keep this text, whose buffer will be reused.
            textInPlace_ = false;
            return true;
        }
        if (c == '\\') {
            if (!readEscape(unescaped))
                return false;
            // readEscape has already moved pos_ behind the escape.
            continue;
        }
        if (c < 0x20)
            return false;
        const char *from = pos_;
        if (c < 0x80)
            ++pos_;
        else if (!readUtf8Sequence())
            return false;
        // Copied after the check, so a character of several bytes goes in whole.
        unescaped.append(from, pos_);
    }
}

// At the backslash; appends what the escape stands for.
bool JsonTextTokens::readEscape(std::string &unescaped) {
    if (end_ - pos_ < 2)
        return false;
    const char kind = pos_[1];
    pos_ += 2;
    switch (kind) {
    case '"':
    case '\\':
    case '/':
        unescaped += kind;
        return true;
    case 'b':
        unescaped += '\b';
        return true;
    case 'f':
        unescaped += '\f';
        return true;
    case 'n':
        unescaped += '\n';
        return true;
    case 'r':
        unescaped += '\r';
        return true;
    case 't':
        unescaped += '\t';
        return true;
    case 'u':
        break;
    default:
        return false;
    }
    // Reads four hexadecimal digits as one UTF-16 unit: "00e9" gives 233. On failure it returns -1
    // and leaves pos_ where it was.
    const auto unit = [this]() -> int {
        if (end_ - pos_ < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(pos_[i]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        pos_ += 4;
        return value;
    };
    const int first = unit();
    // A low surrogate cannot come first; it is valid just as the second half of a pair.
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
        return false;
    char32_t code = static_cast<char32_t>(first);
    if (first >= 0xD800 && first <= 0xDBFF) {
        // A high surrogate needs its low half as the very next escape.
        if (end_ - pos_ < 2 || pos_[0] != '\\' || pos_[1] != 'u')
            return false;
        pos_ += 2;
        const int second = unit();
        // The lower bound also catches the -1 of a malformed second escape.
        if (second < 0xDC00 || second > 0xDFFF)
            return false;
        code = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) +
               (static_cast<char32_t>(second) - 0xDC00);
    }
    appendUtf8(unescaped, code);
    return true;
}

// At a byte of 0x80 or more: one well-formed sequence of two to four bytes, no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool JsonTextTokens::readUtf8Sequence() {
    // The lead bytes, each with its length and the range of its second byte (RFC 3629).
    struct Lead {
        unsigned char first, last;
        int length;
        // The second byte carries the special cases: after E0 it starts at A0 and after F0 at 90
        // to shut out overlong forms, after ED it ends at 9F to shut out surrogates, and after F4
        // at 8F to stay within U+10FFFF.
        unsigned char low, high;
    };
    // Hangul first: most of the service's non-ASCII text.
    static constexpr Lead kLeads[] = {
        {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    const auto lead = static_cast<unsigned char>(*pos_);
    for (const Lead &entry : kLeads) {
        if (lead < entry.first || lead > entry.last)
            continue;
        // The length is tested first, so that no byte behind the end of the input is read.
        if (end_ - pos_ < entry.length || !inRange(pos_[1], entry.low, entry.high))
            return false;
        for (int i = 2; i < entry.length; ++i) {
            if (!inRange(pos_[i], 0x80, 0xBF))
                return false;
        }
        pos_ += entry.length;
        return true;
    }
    // No entry covers 80 to C1 or F5 to FF: stray continuation bytes, leads of overlong forms and
    // leads beyond the Unicode range.
    return false;
}

} // namespace velka::models
