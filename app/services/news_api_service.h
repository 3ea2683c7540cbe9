#pragma once

#include "models/news_records.h"
#include "services/service_result.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <optional>

namespace velka::services {

// The service's news of one theme.
class NewsApiService {
public:
    // GET /news/themes/<themeId>?limit=<limit>, anonymous. Fails with "Failed to load theme
    // news: <status>" for any status but 200. The operation has no time limit of its own;
    // callers pass theirs. done runs once, unless context is destroyed first.
    static void getThemeNews(qint64 themeId, qint64 limit, QObject *context,
                             ServiceCallback<models::NewsResponse> done,
                             std::optional<std::chrono::milliseconds> deadline = std::nullopt);

    // Reads the body of a status 200 answer.
    static ServiceResult<models::NewsResponse> readThemeNews(const QByteArray &body);
};

} // namespace velka::services
