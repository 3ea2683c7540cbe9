#pragma once

#include "models/json_value_reading.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The theme news answer. The readers are tolerant: several key names for one value, and
// numbers given as integers, reals or text.
namespace velka::models {

// A stock that a news item mentions.
struct StockInfo {
    std::optional<QString> code;
    std::optional<QString> name;
    std::optional<double> changeRate; // percent

    static StockInfo fromJson(const Json &object);

private:
    static std::optional<double> _parseNullableDouble(const Json *value);
};

struct Pagination {
    qint64 page = 1;
    qint64 limit = 20;
    qint64 totalPages = 0;
    qint64 total = 0;
    bool hasNext = false;

    // itemCount is the number of items read beside this object. topLevelHasNext is the
    // envelope's own "hasNext"/"has_next", which stands in for a missing "hasNext" key.
    static Pagination fromJson(const Json &object, qsizetype itemCount,
                               const Json *topLevelHasNext = nullptr);

private:
    static qint64 _parseInt(const Json *value, qint64 fallback = 0);
    static bool _parseBool(const Json &value);
};

// One news item.
struct NewsData {
    qint64 id = 0;
    QString title;
    std::optional<QString> content;
    std::optional<QString> description;
    QString url;
    QString source;
    QString publishedAt; // as sent; the screens parse it
    QList<StockInfo> stocks;
    QStringList relatedThemes;
    QStringList stockCodes;
    QStringList keywords;
    QList<qint64> themeIds;
    std::optional<QString> imageUrl;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // None, with the reason in error, when "stock_codes", "keywords" or "theme_ids" is
    // present but not a list.
    static std::optional<NewsData> fromJson(const Json &object, QString *error = nullptr);

private:
    static qint64 _parseInt(const Json *value);
};

struct NewsResponse {
    QList<NewsData> data;
    Pagination pagination;

    // None, with the reason in error, when value is not an object or an item fails.
    static std::optional<NewsResponse> fromJson(const Json &value, QString *error = nullptr);
};

} // namespace velka::models
