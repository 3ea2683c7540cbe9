#pragma once

#include "models/news_records.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The news panel's rules as plain values: what a title, a time, a link and a stock turn into
// on screen. The theme cards share decodeEntities for their headline line.
namespace velka::desktop::board {

// A stock of the theme, as the theme's card hands it to the news panel.
struct NewsStockRef {
    double changeRate = 0; // percent
    QString name;
};

// The header of items whose time is missing or unreadable.
inline const QString kUndatedLabel = QStringLiteral("날짜 미상");

// Replaces the HTML character references that press feeds leave in titles (&amp; &lt; &gt;
// &quot; &apos; &nbsp; &middot; &hellip; and numeric ones) in one pass, so "&amp;lt;" gives
// "&lt;". Names are case-sensitive; a numeric reference beyond U+10FFFF, to a surrogate half or
// to U+0000 is left as written.
QString decodeEntities(const QString &text);

// A feed title as shown: references decoded, outer white space removed.
QString newsTitleText(const QString &rawTitle);

// "오늘 · 3월 5일 (수)", "어제 · 3월 4일 (화)", or the date alone for any other day (later days
// included). Both are local times; only their dates count.
QString dayLabel(const QDateTime &localTime, const QDate &today);

// A title split at a leading "[tag]": a tag of 1 to 12 characters (as a reader counts them, so
// an emoji or a decomposed syllable is one), then the headline. No tag: the whole title.
struct NewsTitle {
    QString tag;
    QString headline;

    bool operator==(const NewsTitle &other) const = default;
};
NewsTitle splitTitle(const QString &decodedTrimmedTitle);

// One row of the news list: a day header or an item with its local publication time.
struct NewsRow {
    enum class Kind { Header, Item };

    Kind kind = Kind::Item;
    QString label;                 // a header's day label
    models::NewsData item;         // an item
    std::optional<QDateTime> time; // an item's local time; none when it does not parse
};

// Items newest first, each day under its header; items without a readable time come last under
// kUndatedLabel. Items of the same time keep their order.
QList<NewsRow> newsRows(const QList<models::NewsData> &items, const QDate &today);

// The link a tile opens: only an http or https address with a host.
std::optional<QUrl> openableUrl(const QString &url);

// "삼성전자 +1.25%": the rate as market::signedPercent writes it. A rate that is not a finite
// number gives the name alone, as there is no rate to show.
QString stockChipText(double changeRate, const QString &name);

// The fixed rise and fall colours (theme/market_colors.h) by the sign; neutral (the theme's
// secondary on-surface colour) for zero and for a rate that is not a finite number.
QColor stockChipColor(double changeRate, const QColor &neutral);

// The stocks named in a title (tag included), in the panel's order. A stock without a name
// is named nowhere.
QList<NewsStockRef> mentionedStocks(const QList<NewsStockRef> &stocks, const QString &title);

} // namespace velka::desktop::board
