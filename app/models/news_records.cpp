/*
 * Builds news, stock and pagination records from parsed JSON, accepting several key spellings and
 * loosely typed values. NewsResponse::fromJson drives the work: it reads the items first, then
 * hands their count to Pagination::fromJson, which may need it to tell whether another page
 * follows. Many unexpected values fall back to a default or are skipped, but a wrong kind in one
 * of three list fields rejects the item and, with it, the whole response.
 */
#include "models/news_records.h"

namespace velka::models {

namespace {

// Keeps a missing or null value apart from an empty text: "" gives a present, empty QString.
std::optional<QString> optionalText(const Json *value) {
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

// A list of texts under key: empty when missing or null, none when of another kind.
std::optional<QStringList> textList(const Json &object, std::string_view key) {
    const Json *value = member(object, key);
    if (!value)
        return QStringList();
    if (!value->is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(static_cast<qsizetype>(value->size()));
    // A null element becomes an empty text rather than being dropped, so positions match the JSON
    // array.
    for (const Json &element : *value)
        list.append(textForm(element));
    return list;
}

// The error pointer is optional; a caller that passes null just gets no message.
void setError(QString *error, const QString &message) {
    if (error)
        *error = message;
}

} // namespace

// --- StockInfo ------------------------------------------------------------------------------

std::optional<double> StockInfo::_parseNullableDouble(const Json *value) {
    if (!value)
        return std::nullopt;
    if (const auto number = numberValue(*value))
        return number;
    // The whole string must be a number: "+1.25" gives 1.25, but "1.25%" and " 1.25" give none.
    if (value->is_string())
        return parseDecimalReal(value->get_ref<const std::string &>(), false);
    return std::nullopt;
}

StockInfo StockInfo::fromJson(const Json &object) {
    StockInfo info;
    info.code = optionalText(member(object, "code"));
    info.name = optionalText(member(object, "name"));
    // The first spelling with a non-null value decides; if that value cannot be read as a number,
    // the later spellings are not tried.
    info.changeRate =
        _parseNullableDouble(firstMember(object, {"changeRate", "change_rate", "changes_ratio"}));
    return info;
}

// --- Pagination -----------------------------------------------------------------------------

qint64 Pagination::_parseInt(const Json *value, qint64 fallback) {
    if (!value)
        return fallback;
    // Reals are truncated, so 2.9 reads as 2.
    if (value->is_number_float())
        return truncateToInt64(value->get<double>());
    if (value->is_number_unsigned() || value->is_number_integer()) {
        // An integer beyond the signed range arrives as a real would: saturated.
        if (const auto integer = integerValue(*value))
            return *integer;
        // Reached only by unsigned values above the signed maximum, as integerValue accepts the
        // rest. As doubles they are at least 2^63, so the result is the largest qint64.
        return truncateToInt64(static_cast<double>(value->get<std::uint64_t>()));
    }
    // A string must be a plain integer: "3" gives 3, while "3.0" gives the fallback.
    if (value->is_string())
        return parseDecimalInteger(value->get_ref<const std::string &>()).value_or(fallback);
    return fallback;
}

bool Pagination::_parseBool(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    // Zero is false and other numbers are true, reals included.
    if (const auto number = numberValue(value))
        return *number != 0;
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        // No character other than these four lowers to t, r, u or e.
        constexpr std::string_view kTrue = "true";
        // The length check keeps the indexing below in range and rules out padded text: "TRUE" is
        // true, " true" and "1" are false.
        if (text.size() != kTrue.size())
            return false;
        for (std::size_t i = 0; i < kTrue.size(); ++i) {
            const char c = text[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != kTrue[i])
                return false;
        }
        return true;
    }
    // Objects and arrays never read as "true".
    return false;
}

Pagination Pagination::fromJson(const Json &object, qsizetype itemCount,
                                const Json *topLevelHasNext) {
    Pagination pagination;
    pagination.page = _parseInt(member(object, "page"), 1);
    pagination.limit = _parseInt(member(object, "limit"), 20);
    pagination.totalPages = _parseInt(firstMember(object, {"totalPages", "total_pages"}));
    pagination.total = _parseInt(member(object, "total"));

    // A "hasNext" key here outranks the top-level flag even when its value is null; "has_next"
    // alone does not, and is read only when there is no top-level flag.
    const bool ownsHasNextKey = object.is_object() && object.contains("hasNext");
    const Json *hasNext = nullptr;
    if (!ownsHasNextKey && topLevelHasNext)
        hasNext = topLevelHasNext;
    else
        hasNext = firstMember(object, {"hasNext", "has_next"});

    // An explicit flag wins, then the page count: page 2 of 3 has a next page. Failing both, a
    // full page suggests more: with a limit of 20, 20 items give true and 19 give false. The
    // itemCount > 0 test keeps an empty page from counting as full when the limit is 0.
    if (hasNext)
        pagination.hasNext = _parseBool(*hasNext);
    else if (pagination.totalPages > 0)
        pagination.hasNext = pagination.page < pagination.totalPages;
    else
        pagination.hasNext = itemCount > 0 && itemCount >= pagination.limit;
    return pagination;
}

// --- NewsData -------------------------------------------------------------------------------

qint64 NewsData::_parseInt(const Json *value) {
    if (!value)
        return 0;
    // Stricter than the pagination reader: reals and integers beyond the signed range end up as 0,
    // not truncated or saturated.
    if (const auto integer = integerValue(*value))
        return *integer;
    if (value->is_string())
        return parseDecimalInteger(value->get_ref<const std::string &>()).value_or(0);
    return 0;
}

std::optional<NewsData> NewsData::fromJson(const Json &object, QString *error) {
    NewsData item;
    item.id = _parseInt(member(object, "id"));
    item.title = textForm(member(object, "title"));
    item.content = optionalText(member(object, "content"));
    item.description = optionalText(member(object, "description"));
    item.url = textForm(member(object, "url"));
    item.source = textForm(member(object, "source"));
    item.publishedAt = textForm(firstMember(object, {"published_at", "publishedAt"}));

    if (const Json *stocks = firstMember(object, {"stocks", "stock_info"});
        stocks && stocks->is_array()) {
        // Elements that are not objects are skipped, so the list can be shorter than the JSON
        // array.
        for (const Json &element : *stocks) {
            if (element.is_object())
                item.stocks.append(StockInfo::fromJson(element));
        }
    }

    if (const Json *themes = firstMember(object, {"related_themes", "relatedThemes"});
        themes && themes->is_array()) {
        for (const Json &element : *themes) {
            // A theme may be an object holding a name or the bare value itself: both {"name":
            // "AI"} and "AI" give AI. Nulls and empty names are left out.
            const Json *name = element.is_object()
                                   ? firstMember(element, {"name", "theme_name", "themeName"})
                                   : (element.is_null() ? nullptr : &element);
            if (!name)
                continue;
            QString text = textForm(*name);
            if (!text.isEmpty())
                item.relatedThemes.append(std::move(text));
        }
    }

    auto stockCodes = textList(object, "stock_codes");
    auto keywords = textList(object, "keywords");
    const Json *themeIds = member(object, "theme_ids");
    // All three lists are checked before the optionals are dereferenced. A missing or null list is
    // fine; another kind rejects the item, and the message names the first offender in this order.
    if (!stockCodes || !keywords || (themeIds && !themeIds->is_array())) {
        setError(error, QStringLiteral("News item %1: \"%2\" is not a list")
                            .arg(item.id)
                            .arg(!stockCodes ? "stock_codes"
                                 : !keywords ? "keywords"
                                             : "theme_ids"));
        return std::nullopt;
    }
    item.stockCodes = std::move(*stockCodes);
    item.keywords = std::move(*keywords);
    if (themeIds) {
        item.themeIds.reserve(static_cast<qsizetype>(themeIds->size()));
        // An unreadable id becomes 0 instead of being dropped, so the list keeps its length.
        for (const Json &element : *themeIds)
            item.themeIds.append(_parseInt(&element));
    }

    item.imageUrl = optionalText(firstMember(object, {"og_image", "image"}));
    item.createdAt = optionalText(member(object, "created_at"));
    item.updatedAt = optionalText(member(object, "updated_at"));
    return item;
}

// --- NewsResponse ---------------------------------------------------------------------------

std::optional<NewsResponse> NewsResponse::fromJson(const Json &value, QString *error) {
    if (!value.is_object()) {
        setError(error, QStringLiteral("News response is not a JSON object"));
        return std::nullopt;
    }
    NewsResponse response;
    if (const Json *items = firstMember(value, {"data", "items", "results"});
        items && items->is_array()) {
        response.data.reserve(static_cast<qsizetype>(items->size()));
        for (const Json &element : *items) {
            if (!element.is_object())
                continue;
            // One rejected item fails the whole response, and the error text set for that item is
            // what the caller gets.
            auto item = NewsData::fromJson(element, error);
            if (!item)
                return std::nullopt;
            response.data.append(std::move(*item));
        }
    }

    // Static, so the pointer taken below stays valid; an empty object makes the pagination reader
    // use its fallbacks.
    static const Json kEmptyObject = Json::object();
    const Json *pagination = firstMember(value, {"pagination", "meta"});
    if (!pagination || !pagination->is_object())
        pagination = &kEmptyObject;
    // Must follow the loop above, because the count is of the items kept, without the skipped
    // elements.
    response.pagination = Pagination::fromJson(*pagination, response.data.size(),
                                               firstMember(value, {"hasNext", "has_next"}));
    return response;
}

} // namespace velka::models
