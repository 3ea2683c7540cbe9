#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velka::sim {

struct NewsItem {
    qint64 id = 0;
    QString title; // as the service stores it: HTML character references left in
    QString description;
    QString source;
    QDateTime publishedAt; // UTC
    QStringList stockCodes;
    QStringList keywords;
    qint64 themeId = 0;
};

// Korean headlines per theme, published over today, yesterday and the days before, newest
// first. Some open with a bracket tag ("[속보]"), some carry character references
// (&quot; &amp; &#39;) as press feeds deliver them.
class NewsDesk {
public:
    // A theme the press ignored today, so a card can show that there is no news.
    static constexpr qint64 quietThemeId = 118;

    NewsDesk(quint32 seed, const QDateTime &now);

    QList<NewsItem> forTheme(qint64 themeId) const;
    const NewsItem *item(qint64 id) const;

private:
    QHash<qint64, QList<NewsItem>> byTheme_;
    QHash<qint64, NewsItem> byId_;
};

} // namespace velka::sim
