#pragma once

#include "http_message.h"

#include <QString>
#include <QStringList>

namespace velka::sim {

// Where the demo settings put the stand-ins of other hosts, as paths on our one port.
struct SitePaths {
    QString googleAuth;
    QString googleToken;
    QString web;
    QString updatePrimary;
    QString updateSecondary;
};

enum class RouteKind {
    Unknown,
    VerifyToken,
    SocialLogin,
    Logout,
    RealtimeAccess,
    ThemeLeaders,
    ThemeStocks,
    Feed,
    News,
    NightFutures,
    UsIndices,
    StockDaily,
    StockWeekly,
    StockMonthly,
    GoogleAuth,
    GoogleDecision,
    GoogleToken,
    UpdateManifest,
    UpdateArchive,
    Web,
    Control,
};

struct Route {
    RouteKind kind = RouteKind::Unknown;
    QString endpoint;        // fault name; empty for unknown paths and the control endpoint
    QStringList aliases;     // broader fault names that also cover it
    QByteArray method;       // the one method it answers
    bool serviceApi = false; // carries the API key
    QString argument;        // theme id, stock code, update file name or web page
};

Route routeRequest(const HttpRequest &request, const SitePaths &paths);

} // namespace velka::sim
