/*
 * Runs the simulated service on a loopback port. Each request passes through dispatch(), respond()
 * and answer(), with faults applied on the way and the outcome put in a bounded log. start()
 * builds the services from the options and joins them with callbacks, so the API and the feed see
 * the current clock, market mode and night mode at each call. A feed request that asks for an
 * upgrade leaves this path: upgradeFeed() checks it and hands its socket to the FeedHub. SimServer
 * is the front for code in the same process, and its account settings can be given before start().
 */
#include "sim_server.h"

#include "sim_defaults.h"
#include "sim_state.h"
#include "web_pages.h"
#include "websocket_frames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cstdio>

namespace velka::sim {

namespace {

// Past this size the oldest entry goes, so requestCount() and lastRequest() look at the latest 500
// requests at most.
constexpr int maxLoggedRequests = 500;

// Flushed line by line, since stdout into a pipe is normally buffered in blocks and a reading
// process would see the lines late.
void printLine(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

HttpResponse faultStatusResponse(int status) {
    return HttpResponse::error(status, QStringLiteral("SIMULATED_FAULT"),
                               QString::fromLatin1(reasonPhrase(status)));
}

} // namespace

SimOptions::SimOptions()
    : googleEmail(QStringLiteral("demo@velka.test")), apiKey(QString::fromLatin1(defaults::apiKey)),
      clientId(QString::fromLatin1(defaults::clientId)),
      clientSecret(QString::fromLatin1(defaults::clientSecret)) {}

// A missing header and an empty one both give an empty array; hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    return findHeader(headers, name).value_or(QByteArray());
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    return findHeader(headers, name).has_value();
}

// --- SimState ----------------------------------------------------------------------------------

SimState::SimState(SimServer *owner_) : owner(owner_) {
    connect(&server, &QTcpServer::newConnection, this, &SimState::onNewConnection);
    // Set here and not in start(), so the paths are known before the first start.
    paths.googleAuth = QString::fromLatin1(defaults::googleAuthPath);
    paths.googleToken = QString::fromLatin1(defaults::googleTokenPath);
    paths.web = QString::fromLatin1(defaults::webPath);
    paths.updatePrimary = QString::fromLatin1(defaults::updatePrimaryPath);
    paths.updateSecondary = QString::fromLatin1(defaults::updateSecondaryPath);
    // Accounts the demo can pick on the consent page to see each answer of the login.
    presets = {{QStringLiteral("kakao@velka.test"), AccountState::KakaoLinkRequired, {}},
               {QStringLiteral("linked@velka.test"), AccountState::AccountLinkRequired, {}},
               {QStringLiteral("basic@velka.test"), AccountState::Normal, false}};
}

// The connections are child objects, which QObject deletes only after this class's own members are
// gone. Stopping first drops them while the state their callbacks use still exists.
SimState::~SimState() {
    stop();
}

QDateTime SimState::now() const {
    return options.clock ? options.clock() : QDateTime::currentDateTimeUtc();
}

// Freezing twice keeps the first moment. Unfreezing returns straight to the present time and does
// not resume from where the market stood.
void SimState::setFrozen(bool frozen) {
    if (frozen && !frozenAt)
        frozenAt = now();
    else if (!frozen)
        frozenAt.reset();
}

// Works out the state anew at each call from the mode and one moment, which is the frozen time if
// there is one. The market must exist, since the closing time belongs to its session date and not
// to today.
MarketStatus SimState::marketStatus() const {
    const QDateTime current = frozenAt.value_or(now());
    const QDateTime closeTime(market->sessionDate(), QTime(15, 30), QTimeZone(kstOffset));
    MarketStatus status;
    MarketMode mode = marketMode;
    if (mode == MarketMode::Auto) {
        const QDateTime local = current.toOffsetFromUtc(kstOffset);
        // The opening minute counts and the closing one does not: 09:00:00 is open, 15:29:59 is
        // open, 15:30:00 is closed.
        const bool trading = isTradingDay(local.date()) && local.time() >= QTime(9, 0) &&
                             local.time() < QTime(15, 30);
        mode = trading ? MarketMode::Open : MarketMode::Closed;
    }
    switch (mode) {
    case MarketMode::Delayed:
        status.open = true;
        status.source = QStringLiteral("delayed");
        // Delayed data trails by 20 minutes, so at 10:00 the last trade is given as 09:40.
        status.asOf = current.addSecs(-20 * 60);
        break;
    case MarketMode::Closed:
        status.open = false;
        status.source = QStringLiteral("snapshot");
        // Closed can be forced during the session, when the close is still ahead. At 11:00 on the
        // session day this gives 11:00, and at 18:00 it gives 15:30.
        status.asOf = qMin(closeTime, current);
        break;
    // Open is what arrives here, as Auto was resolved above.
    default:
        status.open = true;
        status.source = QStringLiteral("live");
        status.asOf = current;
        break;
    }
    // The same instant, expressed with the Korean offset whatever zone the clock uses.
    status.asOf = status.asOf.toOffsetFromUtc(kstOffset);
    status.frozen = frozenAt.has_value();
    return status;
}

// Can be called again: it stops the running server and replaces the services, while the presets
// and the request log stay. The options come first because now() reads their clock, and listening
// comes last so that no request meets a service that is not built. On failure the reason is in
// error and nothing listens.
bool SimState::start(const SimOptions &opts) {
    stop();
    options = opts;
    marketMode = options.market;
    nightMode = options.nightFutures;
    // Faults set before start() are lost here; those in the options are the ones that count.
    faults.reset();
    for (const QString &entry : options.faults) {
        QString message;
        if (!setFaultLine(entry, &message)) {
            error = QStringLiteral("bad fault \"%1\": %2").arg(entry, message);
            return false;
        }
    }
    const QString version = options.offerVersion.isEmpty()
                                ? QString::fromLatin1(defaults::appVersion)
                                : options.offerVersion;
    if (!updates.build({version, options.updatePayloadDir, options.updateArchiveFile,
                        options.updateSigningKey},
                       &error))
        return false;

    // Hands out now() itself and not a fixed time. It ignores frozenAt, so freezing the market
    // does not stop the clock given to the accounts.
    const auto clock = [this] { return now(); };
    accounts = std::make_unique<AccountStore>(clock, options.tokenLifetimeSeconds,
                                              options.realtimeByDefault);
    GoogleOAuth::Settings google_settings{options.clientId, options.clientSecret, paths.googleAuth,
                                          options.autoApprove, options.googleEmail};
    google = std::make_unique<GoogleOAuth>(google_settings, clock);

    const QDateTime local = now().toOffsetFromUtc(kstOffset);
    QDate sessionDate = latestTradingDayOnOrBefore(local.date());
    // Before 09:00 on a trading day today's session has not begun, so Auto shows the one before:
    // Tuesday at 08:30 gives Monday, if Monday was a trading day. The fixed modes use today's date
    // at any hour.
    if (marketMode == MarketMode::Auto && sessionDate == local.date() && local.time() < QTime(9, 0))
        sessionDate = latestTradingDayOnOrBefore(local.date().addDays(-1));
    market = std::make_unique<MarketSession>(options.seed, sessionDate);
    market->setBoardThemeCount(options.boardThemes);
    // setFrozen() keeps a time that is already set, so without the reset a restart would stay
    // frozen at the earlier run's moment.
    frozenAt.reset();
    setFrozen(options.frozen);
    history = std::make_unique<PriceHistory>(options.seed);
    news = std::make_unique<NewsDesk>(options.seed, now());
    night = std::make_unique<NightMarket>(options.seed);

    // The context holds plain pointers to services owned here, so the API has to be rebuilt
    // whenever they are replaced.
    ServiceApi::Context context;
    context.accounts = accounts.get();
    context.market = market.get();
    context.history = history.get();
    context.news = news.get();
    context.night = night.get();
    context.google = google.get();
    context.clock = clock;
    context.status = [this] { return marketStatus(); };
    context.nightMode = [this] { return nightMode; };
    // Asked for at each use, because with port 0 the address is known only after listen().
    context.baseUrl = [this] { return owner->baseUrl(); };
    api = std::make_unique<ServiceApi>(context);

    FeedHub::Hooks hooks;
    hooks.current = [this] { return api->feedMessage(); };
    hooks.next = [this] {
        // The board moves only while the market is open and not frozen, and the message is
        // returned either way. Delayed counts as open, so its prices move too.
        if (const MarketStatus status = marketStatus(); status.open && !status.frozen)
            market->step();
        return api->feedMessage();
    };
    // Lets the feed check a token again after the handshake: an expired session or a withdrawn
    // realtime right makes this false. The account is read only after the check came out Valid.
    hooks.sessionLive = [this](const QString &token) {
        const SessionResult session = accounts->check(token);
        return session.check == SessionCheck::Valid && session.account->realtimeAllowed;
    };
    feed = std::make_unique<FeedHub>(hooks, options.feedIntervalMs);
    // Done before listening, so the first login already meets the preset states.
    applyAccountPresets();

    if (!server.listen(QHostAddress::LocalHost, options.port)) {
        error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                    .arg(options.port)
                    .arg(server.errorString());
        return false;
    }
    return true;
}

// Feed sockets no longer belong to an HttpConnection, so they are closed separately. The services
// are kept, and the market and accounts can still be used after a stop.
void SimState::stop() {
    server.close();
    if (feed)
        feed->closeAll();
    for (HttpConnection *connection : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        connection->drop();
}

// Does nothing until start() has made the store, and start() then calls it. All presets are
// applied again each time, which puts a preset account back to its preset state.
void SimState::applyAccountPresets() {
    if (!accounts)
        return;
    for (const AccountPreset &preset : presets) {
        Account &account = accounts->account(preset.email);
        account.state = preset.state;
        if (preset.realtime)
            account.realtimeAllowed = *preset.realtime;
    }
}

bool SimState::setFault(const QString &endpoint, const QString &fault, QString *message) {
    if (!faults.set(endpoint, fault, message))
        return false;
    faultsChanged(endpoint);
    return true;
}

bool SimState::setFaultLine(const QString &line, QString *message) {
    const qsizetype equals = line.indexOf('=');
    // Covers both a missing "=" and an empty endpoint name. The split is at the first "=", so the
    // fault text may contain more of them.
    if (equals <= 0) {
        *message = QStringLiteral("expected endpoint=fault");
        return false;
    }
    return setFault(line.left(equals).trimmed(), line.mid(equals + 1), message);
}

// An empty name clears every fault, which is what the control endpoint and resetFaults() rely on.
void SimState::clearFaults(const QString &endpoint) {
    if (endpoint.isEmpty())
        faults.reset();
    else
        faults.clear(endpoint);
    faultsChanged(endpoint);
}

// Open feed connections do not pass through dispatch() again, so a change has to be pushed to
// them. The wildcard and the empty name include the feed.
void SimState::faultsChanged(const QString &endpoint) {
    if (feed && (endpoint == u"feed" || endpoint == u"*" || endpoint.isEmpty()))
        feed->applyFault(faults.peek(QStringLiteral("feed")));
}

void SimState::onNewConnection() {
    // One signal can stand for several waiting connections, hence the loop. Each HttpConnection
    // becomes a child of this object, which is how stop() finds it.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        new HttpConnection(
            socket,
            [this](HttpConnection *connection, const HttpRequest &request) {
                dispatch(connection, request);
            },
            this);
    }
}

// Picks the fault once, at arrival, and carries it along, so a change made during a delay does not
// affect this request. Routes without an endpoint name get no fault.
void SimState::dispatch(HttpConnection *connection, const HttpRequest &request) {
    const Route route = routeRequest(request, paths);
    std::optional<Fault> fault;
    if (!route.endpoint.isEmpty()) {
        QString cleared;
        fault = faults.take(route.endpoint, route.aliases, &cleared);
        // Taking a fault can also clear its entry; the feed is then told, as after a manual clear.
        if (!cleared.isEmpty())
            faultsChanged(cleared);
    }
    if (fault && fault->drop) {
        // Status 0 stands for "no answer was sent" and is printed as "dropped".
        record(request, route, 0, fault);
        connection->drop();
        return;
    }
    // The client may hang up during the delay, and the guard then turns null. The timer's callback
    // keeps its own copies of the request, route and fault.
    QPointer<HttpConnection> guard(connection);
    if (fault && fault->delayMs > 0) {
        QTimer::singleShot(fault->delayMs, this, [this, guard, request, route, fault] {
            respond(guard, request, route, fault);
        });
        return;
    }
    respond(guard, request, route, fault);
}

void SimState::respond(QPointer<HttpConnection> connection, const HttpRequest &request,
                       const Route &route, const std::optional<Fault> &fault) {
    // A request whose connection is gone is neither answered nor recorded.
    if (!connection)
        return;
    // A fault with a status wins over the upgrade and is sent as plain HTTP, so the client sees
    // its handshake refused.
    if (route.kind == RouteKind::Feed && !(fault && fault->status) &&
        request.headerHasToken("Upgrade", "websocket")) {
        upgradeFeed(connection, request, fault);
        return;
    }
    HttpResponse response;
    // The real handler is not run, so a faulted login or logout changes no session.
    if (fault && fault->status)
        response = faultStatusResponse(fault->status);
    else
        response = answer(route, request);
    record(request, route, response.status, fault);
    connection->respond(response, fault.value_or(Fault{}), request.keepAlive());
}

// An empty configured key switches the check off. The comparison takes the same time wherever the
// keys differ.
bool SimState::apiKeyAccepted(const HttpRequest &request) const {
    return options.apiKey.isEmpty() ||
           constantTimeEquals(request.header("x-api-key"), options.apiKey.toUtf8());
}

// The order decides which error wins: an unknown path gives 404 first, then a wrong method 405,
// then a wrong key 403. Control requests come before all of these, as they have their own rules
// for method and peer.
HttpResponse SimState::answer(const Route &route, const HttpRequest &request) {
    if (route.kind == RouteKind::Control)
        return control(request, route);
    if (route.kind == RouteKind::Unknown)
        return HttpResponse::error(
            404, "NOT_FOUND",
            QStringLiteral("Cannot %1 %2").arg(QString::fromLatin1(request.method), request.path));
    if (request.method != route.method) {
        return HttpResponse::error(405, "METHOD_NOT_ALLOWED", "Method not allowed")
            .withHeader("Allow", route.method);
    }
    if (route.serviceApi && !apiKeyAccepted(request))
        return HttpResponse::error(403, "INVALID_API_KEY", "유효하지 않은 API 키입니다.");
    switch (route.kind) {
    // Reached only by feed requests that did not ask for a WebSocket upgrade.
    case RouteKind::Feed:
        return HttpResponse::error(426, "UPGRADE_REQUIRED", "WebSocket upgrade required")
            .withHeader("Upgrade", "websocket");
    case RouteKind::GoogleAuth:
        return google->authorize(request);
    case RouteKind::GoogleDecision:
        return google->decide(request);
    case RouteKind::GoogleToken:
        return google->token(request);
    case RouteKind::UpdateManifest:
    case RouteKind::UpdateArchive:
        return updateFile(route);
    case RouteKind::Web:
        return webPage(route);
    // The other kinds belong to the ServiceApi; a new RouteKind lands there too unless it gets a
    // case above.
    default:
        return api->handle(route, request);
    }
}

HttpResponse SimState::updateFile(const Route &route) const {
    if (route.kind == RouteKind::UpdateManifest)
        return HttpResponse::json(200, updates.manifest().toText())
            .withHeader("Cache-Control", "no-cache");
    // Drops the part before the first slash and compares the rest, so "a/b.zip" is checked as
    // "b.zip".
    if (route.argument.section('/', 1) != updates.archiveName())
        return HttpResponse::error(404, "NOT_FOUND", "No such file");
    HttpResponse response;
    response.headers = {{"Content-Type", "application/zip"},
                        {"Content-Disposition",
                         "attachment; filename=\"" + updates.archiveName().toLatin1() + '"'}};
    response.body = updates.archive();
    response.binary = true;
    return response;
}

HttpResponse SimState::webPage(const Route &route) const {
    if (route.argument == u"terms")
        return HttpResponse::html(200, termsPage());
    if (route.argument == u"privacy")
        return HttpResponse::html(200, privacyPage());
    if (route.argument.startsWith(u"news/")) {
        bool ok = false;
        const qint64 id = route.argument.mid(5).toLongLong(&ok);
        // An id that is no number and an id without an article both fall through to the 404 page.
        if (const NewsItem *item = ok ? news->item(id) : nullptr)
            return HttpResponse::html(200, newsArticlePage(*item));
    }
    return HttpResponse::html(404, notFoundPage());
}

// Each refusal is an ordinary HTTP answer that is recorded and ends the connection, since
// keep-alive is passed as false. The checks run from the form of the handshake to the key, the
// session and the account's realtime right. After releaseSocket() the feed has the socket, and the
// connection is not used again.
void SimState::upgradeFeed(HttpConnection *connection, const HttpRequest &request,
                           const std::optional<Fault> &fault) {
    const Route route = routeRequest(request, paths);
    const auto refuse = [&](const HttpResponse &response) {
        record(request, route, response.status, fault);
        connection->respond(response, fault.value_or(Fault{}), false);
    };
    const QByteArray key = request.header("Sec-WebSocket-Key");
    if (request.method != "GET" || !request.headerHasToken("Connection", "upgrade") ||
        !ws::isValidClientKey(key))
        return refuse(HttpResponse::error(400, "BAD_HANDSHAKE", "Invalid WebSocket handshake"));
    // 13 is the version of the WebSocket standard; the header tells the client which one to use.
    if (request.header("Sec-WebSocket-Version").trimmed() != "13")
        return refuse(HttpResponse::error(426, "UNSUPPORTED_VERSION", "Unsupported version")
                          .withHeader("Sec-WebSocket-Version", "13"));
    if (!apiKeyAccepted(request))
        return refuse(HttpResponse::error(403, "INVALID_API_KEY", "유효하지 않은 API 키입니다."));
    const SessionResult session = api->authenticate(request);
    if (session.check != SessionCheck::Valid)
        return refuse(ServiceApi::unauthorized(session.check));
    if (!session.account->realtimeAllowed)
        return refuse(HttpResponse::error(403, "REALTIME_NOT_ALLOWED",
                                          "실시간 테마를 이용할 수 없는 계정입니다."));
    // Bytes read past the handshake may already be the client's first frames, so they go to the
    // feed along with the socket.
    QByteArray unread;
    QTcpSocket *socket = connection->releaseSocket(&unread);
    socket->write("HTTP/1.1 101 Switching Protocols\r\n"
                  "Upgrade: websocket\r\n"
                  "Connection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  ws::acceptKey(key) + "\r\n\r\n");
    record(request, route, 101, fault);
    // The token goes along so that the sessionLive hook can check it later. If no fault was taken
    // for this request, one standing for the feed still applies.
    feed->accept(socket, unread, bearerToken(request.header("Authorization")).value_or(QString()),
                 fault ? fault : faults.peek(QStringLiteral("feed")));
}

void SimState::record(const HttpRequest &request, const Route &route, int status,
                      const std::optional<Fault> &fault) {
    RecordedRequest entry;
    entry.method = QString::fromLatin1(request.method);
    entry.path = request.path;
    entry.query = request.query;
    // Headers and body are kept in full for callers in this process, so they may hold tokens; the
    // printed line and the control endpoint leave the values out.
    entry.headers = request.headers;
    entry.body = request.body;
    entry.endpoint = route.endpoint;
    entry.status = status;
    log.append(entry);
    if (log.size() > maxLoggedRequests)
        log.removeFirst();
    if (options.logRequests) {
        // Method, path and status only: queries and bodies may carry codes and tokens.
        QString line = QStringLiteral("🛰️ [velka-sim] %1 %2 %3")
                           .arg(entry.method, request.path,
                                status ? QString::number(status) : QStringLiteral("dropped"));
        if (fault)
            line += QStringLiteral(" (fault %1)").arg(fault->describe());
        printLine(line);
    }
    // Sent after the entry is in the log, and in respond() before the answer goes out, so a
    // listener knows of the request before the client has its reply.
    emit owner->requestHandled(entry);
}

// --- SimServer ---------------------------------------------------------------------------------

SimServer::SimServer(QObject *parent) : QObject(parent), state_(std::make_unique<SimState>(this)) {}

// Defined here because the unique_ptr can only delete SimState where its full type is known.
SimServer::~SimServer() = default;

bool SimServer::start(const SimOptions &options) {
    return state_->start(options);
}
void SimServer::stop() {
    state_->stop();
}
bool SimServer::isListening() const {
    return state_->server.isListening();
}
QString SimServer::errorString() const {
    return state_->error;
}
// The port really in use, also when the options asked for 0; it is 0 while nothing listens.
quint16 SimServer::port() const {
    return state_->server.serverPort();
}

QString SimServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString SimServer::wsUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1/desktop/realtime").arg(port());
}

QStringList SimServer::updateLocations() const {
    return {baseUrl() + state_->paths.updatePrimary + u'/',
            baseUrl() + state_->paths.updateSecondary + u'/'};
}

QStringList SimServer::endpointNames() {
    return FaultTable::endpointNames();
}

bool SimServer::setFault(const QString &endpoint, const QString &fault, QString *error) {
    return state_->setFault(endpoint, fault, error);
}

// An empty name would clear every fault, so it is ignored here; resetFaults() is the call for
// that.
void SimServer::clearFault(const QString &endpoint) {
    if (!endpoint.isEmpty())
        state_->clearFaults(endpoint);
}

void SimServer::resetFaults() {
    state_->clearFaults({});
}

// Stored as a preset because start() builds a new account store, which would forget it.
void SimServer::addAccount(const QString &email, AccountState accountState, bool realtimeAllowed) {
    state_->presets.append({email, accountState, realtimeAllowed});
    state_->applyAccountPresets();
}

void SimServer::setRealtimeAccess(const QString &email, bool allowed) {
    // Kept as a preset too, so it holds when set before start() and across restarts.
    bool known = false;
    // An address can have several presets and the last one wins, so the loop changes them all and
    // does not stop at the first.
    for (SimState::AccountPreset &preset : state_->presets) {
        if (preset.email.compare(email, Qt::CaseInsensitive) == 0) {
            preset.realtime = allowed;
            known = true;
        }
    }
    if (!known)
        state_->presets.append({email, AccountState::Normal, allowed});
    // Sets the one flag directly; applying the presets again would also put account states back.
    if (state_->accounts)
        state_->accounts->account(email).realtimeAllowed = allowed;
}

QString SimServer::issueIdToken(const QString &email, const QString &name) {
    return state_->google ? state_->google->issueIdToken(email, name) : QString();
}

// Signs the account in without the login pages and returns its session token, or an empty string
// before the first start().
QString SimServer::issueSessionToken(const QString &email) {
    if (!state_->accounts)
        return {};
    return state_->accounts->signIn(email, GoogleOAuth::displayNameFor(email)).token;
}

bool SimServer::expireSession(const QString &email) {
    return state_->accounts && state_->accounts->expire(email);
}

bool SimServer::hasActiveSession(const QString &email) const {
    if (!state_->accounts)
        return false;
    const Account *account = state_->accounts->find(email);
    return account && state_->accounts->isLive(*account);
}

QList<RecordedRequest> SimServer::requests() const {
    return state_->log;
}

// Searches from the newest entry back. An empty path matches any request, and a default record
// comes back when nothing matches. The query is stored apart, so the path is compared without it.
RecordedRequest SimServer::lastRequest(const QString &path) const {
    for (qsizetype i = state_->log.size() - 1; i >= 0; --i) {
        if (path.isEmpty() || state_->log[i].path == path)
            return state_->log[i];
    }
    return {};
}

int SimServer::requestCount(const QString &path) const {
    int count = 0;
    for (const RecordedRequest &request : state_->log) {
        if (path.isEmpty() || request.path == path)
            ++count;
    }
    return count;
}

void SimServer::clearRequests() {
    state_->log.clear();
}

// Moves the market whatever its mode, even while frozen; before start() it does nothing.
void SimServer::advanceMarket(int steps) {
    if (state_->market)
        state_->market->step(steps);
}

// Holds until the next start(), which takes the mode from its options again. The frozen state and
// the night mode behave the same way.
void SimServer::setMarketMode(MarketMode mode) {
    state_->marketMode = mode;
}
void SimServer::setMarketFrozen(bool frozen) {
    state_->setFrozen(frozen);
}
void SimServer::setBoardThemes(int count) {
    // Out-of-range counts are clamped, where the control endpoint refuses them: 50 becomes 40, and
    // -1 becomes 0, the day's own board.
    if (state_->market)
        state_->market->setBoardThemeCount(qBound(0, count, 40));
}
void SimServer::setNightFuturesMode(NightFuturesMode mode) {
    state_->nightMode = mode;
}
int SimServer::feedConnectionCount() const {
    return state_->feed ? state_->feed->count() : 0;
}
QString SimServer::offeredVersion() const {
    return state_->updates.version();
}
QString SimServer::updateArchiveName() const {
    return state_->updates.archiveName();
}
QByteArray SimServer::updateArchive() const {
    return state_->updates.archive();
}

} // namespace velka::sim
