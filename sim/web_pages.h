#pragma once

#include <QString>

namespace velka::sim {

struct NewsItem;

// The HTML the simulator serves: Google's consent and error pages, the service's terms and
// privacy pages, and a page per news article.
QString consentPage(const QString &decisionPath, const QString &requestId,
                    const QString &defaultEmail);
QString oauthErrorPage(const QString &heading, const QString &detail);
QString termsPage();
QString privacyPage();
QString newsArticlePage(const NewsItem &item);
QString notFoundPage();

} // namespace velka::sim
