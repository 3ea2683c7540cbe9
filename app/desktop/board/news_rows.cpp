/*
 * Turns raw feed items and stock data into the plain values the news panel shows, holding no state
 * beyond constant tables and patterns. A title passes through newsTitleText, which decodes and
 * trims it, and only then fits splitTitle, which expects that form. newsRows parses each item's
 * time, sorts, and puts a dayLabel header before each run of items with the same label. Links and
 * stock chips have their own small rules, where unusable input yields an empty or neutral result
 * instead of an error.
 */
#include "news_rows.h"

#include "common/market_numbers.h"
#include "net/iso_date_time.h"
#include "theme/market_colors.h"
#include "theme/outside_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velka::desktop::board {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr int kMaxTagLength = 12;

// The character a numeric reference names; none when it names no character that can stand
// in a text (beyond Unicode, a surrogate half, or U+0000).
std::optional<QString> numericReference(QStringView digits, int base) {
    // "&#x1F600;" arrives as "1F600" with base 16, becomes 128512, and ends up as one character
    // stored in two UTF-16 units.
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, base);
    // A digit run too long for 64 bits clears ok, so this range check must come before the
    // narrowing cast.
    if (!ok || value == 0 || value > kMaxCodePoint)
        return std::nullopt;
    const auto codePoint = static_cast<char32_t>(value);
    if (QChar::isSurrogate(codePoint))
        return std::nullopt;
    return QString::fromUcs4(&codePoint, 1);
}

// The keys must match the names listed in the pattern of decodeEntities: a name added only here is
// never looked up.
std::optional<QString> namedReference(QStringView name) {
    static const QList<std::pair<QStringView, QChar>> names = {
        {u"amp", u'&'},   {u"lt", u'<'},   {u"gt", u'>'},          {u"quot", u'"'},
        {u"apos", u'\''}, {u"nbsp", u' '}, {u"middot", u'\u00B7'}, {u"hellip", u'\u2026'},
    };
    for (const auto &[key, character] : names)
        if (name == key)
            return QString(character);
    return std::nullopt;
}

// Grapheme clusters, so that a tag of twelve emoji or of decomposed syllables still counts
// as twelve.
int visibleLength(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary gives -1 past the end, so an empty text counts 0, and "e" followed by a
    // combining accent counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QString decodeEntities(const QString &text) {
    // [0-9] rather than \d: only ASCII digits make a reference.
    static const QRegularExpression reference(
        QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos|nbsp|middot|hellip);"));
    if (!text.contains(u'&'))
        return text;

    QString decoded;
    decoded.reserve(text.size());
    // End of the source already written out. For "A&amp;lt;B" the match covers 1 to 6: "A" and "&"
    // are written, copied becomes 6, and the tail "lt;B" follows unscanned, giving "A&lt;B".
    qsizetype copied = 0;
    auto matches = reference.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QStringView captured = match.capturedView(1);
        std::optional<QString> replacement;
        // Tested before the plain '#', which would also match and hand "x41" to the decimal
        // parser.
        if (captured.startsWith(u"#x"))
            replacement = numericReference(captured.mid(2), 16);
        else if (captured.startsWith(u'#'))
            replacement = numericReference(captured.mid(1), 10);
        else
            replacement = namedReference(captured);
        if (!replacement)
            continue; // stays as written, copied with the text around it
        decoded += QStringView(text).mid(copied, match.capturedStart() - copied);
        decoded += *replacement;
        copied = match.capturedEnd();
    }
    decoded += QStringView(text).mid(copied);
    return decoded;
}

QString newsTitleText(const QString &rawTitle) {
    // Trimming comes second so that outer spaces written as references go too: "&#32;A" gives "A".
    return decodeEntities(rawTitle).trimmed();
}

QString dayLabel(const QDateTime &localTime, const QDate &today) {
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // "ddd" is Qt's short weekday name: 수 for Wednesday.
    const QString date = korean.toString(localTime.date(), QStringLiteral("M월 d일 (ddd)"));
    // Counted from the item's day to today: yesterday is 1, tomorrow is -1 and falls to the
    // default.
    switch (localTime.date().daysTo(today)) {
    case 0:
        return QStringLiteral("오늘 · ") + date;
    case 1:
        return QStringLiteral("어제 · ") + date;
    default:
        return date;
    }
}

NewsTitle splitTitle(const QString &decodedTrimmedTitle) {
    // The tag's length is checked by grapheme below; Unicode properties let \s take the
    // ideographic space Korean feeds put after a tag.
    static const QRegularExpression tagged(QStringLiteral("^\\[([^\\]]+)\\]\\s*(.+)$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = tagged.match(decodedTrimmedTitle);
    if (match.hasMatch()) {
        const QString tag = match.captured(1);
        const int length = visibleLength(tag);
        // A longer bracket is taken as part of the headline: with 13 characters inside, the title
        // comes back uncut, brackets included.
        if (length >= 1 && length <= kMaxTagLength)
            return {tag, match.captured(2)};
    }
    return {QString(), decodedTrimmedTitle};
}

QList<NewsRow> newsRows(const QList<models::NewsData> &items, const QDate &today) {
    QList<NewsRow> dated;
    dated.reserve(items.size());
    for (const models::NewsData &item : items) {
        NewsRow row;
        row.item = item;
        row.time = net::parseIsoDateTime(item.publishedAt);
        dated.append(std::move(row));
    }
    // Dated items sort before undated ones, and two undated items compare as equal, which keeps
    // the ordering strict and leaves them in feed order.
    std::stable_sort(dated.begin(), dated.end(), [](const NewsRow &a, const NewsRow &b) {
        if (!a.time || !b.time)
            return a.time.has_value() && !b.time.has_value();
        return *a.time > *b.time;
    });

    QList<NewsRow> rows;
    // Upper bound: every item on a day of its own, each with a header.
    rows.reserve(dated.size() * 2);
    // Starts unset rather than empty, so the first item always gets a header.
    std::optional<QString> previous;
    for (NewsRow &row : dated) {
        const QString label = row.time ? dayLabel(*row.time, today) : kUndatedLabel;
        // Comparing with the last label is enough because the sort has put the items of one day
        // next to each other.
        if (label != previous) {
            rows.append(
                NewsRow{.kind = NewsRow::Kind::Header, .label = label, .item = {}, .time = {}});
            previous = label;
        }
        rows.append(std::move(row));
    }
    return rows;
}

std::optional<QUrl> openableUrl(const QString &url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    // A relative address such as "/news/1" parses as valid but has no host, so it is turned away
    // here.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return parsed;
}

QString stockChipText(double changeRate, const QString &name) {
    if (!std::isfinite(changeRate))
        return theme::oneParagraph(name);
    return theme::oneParagraph(name) + u' ' + market::signedPercent(changeRate);
}

QColor stockChipColor(double changeRate, const QColor &neutral) {
    // An infinite rate would pass one of the sign tests below and take a rise or fall colour.
    if (!std::isfinite(changeRate))
        return neutral;
    if (changeRate > 0)
        return QColor::fromRgba(theme::kFixedRise);
    if (changeRate < 0)
        return QColor::fromRgba(theme::kFixedFall);
    return neutral;
}

QList<NewsStockRef> mentionedStocks(const QList<NewsStockRef> &stocks, const QString &title) {
    QList<NewsStockRef> named;
    // contains() is true for an empty name, so without the first test a nameless stock would be
    // listed for every title.
    for (const NewsStockRef &stock : stocks)
        if (!stock.name.isEmpty() && title.contains(stock.name))
            named.append(stock);
    return named;
}

} // namespace velka::desktop::board
