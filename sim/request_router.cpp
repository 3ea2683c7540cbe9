/*
 * Turns a request's path into a Route holding the kind of handler, the fault names, the accepted
 * method and an argument cut from the path. routeRequest() tests the fixed service paths first,
 * then the configured site paths, then the control prefix, and the first match wins. A path that
 * matches nothing gives a default Route of kind Unknown. The request's method is not checked
 * against the route here; it just picks between the two Google authorization kinds and is copied
 * for control requests.
 */
#include "request_router.h"

namespace velka::sim {

namespace {

Route make(RouteKind kind, const QString &endpoint, const QByteArray &method, bool service,
           const QString &argument = {}, const QStringList &aliases = {}) {
    Route route;
    route.kind = kind;
    route.endpoint = endpoint;
    route.method = method;
    route.serviceApi = service;
    route.argument = argument;
    route.aliases = aliases;
    return route;
}

Route updateRoute(const QStringList &rest, const QString &location) {
    // An update file sits directly under its prefix; the bare prefix or a deeper path yields an
    // Unknown route.
    if (rest.size() != 1)
        return {};
    if (rest[0] == u"version.json")
        return make(RouteKind::UpdateManifest, "update-" + location + "-manifest", "GET", false,
                    location, {QStringLiteral("update-manifest")});
    // The location stays in the argument so that the same file name under both prefixes can be
    // told apart, as in "primary/app.zip".
    return make(RouteKind::UpdateArchive, "update-" + location + "-archive", "GET", false,
                location + '/' + rest[0], {QStringLiteral("update-archive")});
}

// The segments of path after prefix, or nullopt when path is not under prefix.
std::optional<QStringList> under(const QStringList &segments, const QString &prefix) {
    const QStringList head = prefix.split('/', Qt::SkipEmptyParts);
    // Whole segments are compared, so the prefix "/web" covers "/web/a" but not "/website/a". An
    // empty prefix would match every path.
    if (segments.size() < head.size() || segments.mid(0, head.size()) != head)
        return std::nullopt;
    return segments.mid(head.size());
}

} // namespace

Route routeRequest(const HttpRequest &request, const SitePaths &paths) {
    const QStringList s = request.segments();
    const QString path = '/' + s.join('/');

    if (path == u"/auth/verify-token")
        return make(RouteKind::VerifyToken, "verify-token", "POST", true);
    if (path == u"/auth/social-login")
        return make(RouteKind::SocialLogin, "social-login", "POST", true);
    if (path == u"/auth/logout")
        return make(RouteKind::Logout, "logout", "POST", true);
    if (path == u"/desktop/realtime/access")
        return make(RouteKind::RealtimeAccess, "realtime-access", "GET", true);
    if (path == u"/desktop/realtime")
        return make(RouteKind::Feed, "feed", "GET", true);
    if (path == u"/desktop/theme-leaders")
        return make(RouteKind::ThemeLeaders, "theme-leaders", "GET", true);
    // The id is the third segment: "/desktop/theme-leaders/12/stocks" gives the argument "12".
    if (s.size() == 4 && s[0] == u"desktop" && s[1] == u"theme-leaders" && s[3] == u"stocks")
        return make(RouteKind::ThemeStocks, "theme-stocks", "GET", true, s[2]);
    if (s.size() == 3 && s[0] == u"news" && s[1] == u"themes")
        return make(RouteKind::News, "news", "GET", true, s[2]);
    if (path == u"/market-data/kospi200-night-futures/history")
        return make(RouteKind::NightFutures, "night-futures", "GET", true);
    if (path == u"/index-data/us-kis")
        return make(RouteKind::UsIndices, "us-indices", "GET", true);
    // An unknown last segment falls through to the configured paths below instead of ending the
    // search.
    if (s.size() == 3 && s[0] == u"stocks") {
        if (s[2] == u"detail")
            return make(RouteKind::StockDaily, "stock-daily", "GET", true, s[1]);
        if (s[2] == u"weekly-prices")
            return make(RouteKind::StockWeekly, "stock-weekly", "GET", true, s[1]);
        if (s[2] == u"monthly-prices")
            return make(RouteKind::StockMonthly, "stock-monthly", "GET", true, s[1]);
    }
    // This is an exact comparison with the rebuilt path, so the setting needs its leading slash
    // and no trailing one.
    if (path == paths.googleAuth)
        return make(request.method == "POST" ? RouteKind::GoogleDecision : RouteKind::GoogleAuth,
                    "google-auth", request.method == "POST" ? "POST" : "GET", false);
    if (path == paths.googleToken)
        return make(RouteKind::GoogleToken, "google-token", "POST", false);
    if (const auto rest = under(s, paths.updatePrimary))
        return updateRoute(*rest, QStringLiteral("primary"));
    if (const auto rest = under(s, paths.updateSecondary))
        return updateRoute(*rest, QStringLiteral("secondary"));
    // The bare web prefix names no page, so it is passed over and can end as Unknown.
    if (const auto rest = under(s, paths.web); rest && !rest->isEmpty())
        return make(RouteKind::Web, "web", "GET", false, rest->join('/'));
    // The control route echoes the request's own method, so any method fits it, and it has no
    // fault name.
    if (!s.isEmpty() && s[0] == u"__sim")
        return make(RouteKind::Control, {}, request.method, false, s.mid(1).join('/'));
    return {};
}

} // namespace velka::sim
