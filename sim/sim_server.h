#pragma once

// velka-sim: a local stand-in for the outside service, Google's OAuth endpoints, the update
// locations and the web-site pages, all on one loopback port. Tests start it in-process:
//
//     velka::sim::SimServer sim;
//     velka::sim::SimOptions options;          // port 0: any free port
//     options.logRequests = false;
//     QVERIFY(sim.start(options));
//     ApiConfig points at sim.baseUrl() ...
//
// Everything runs on the thread that owns the SimServer; it needs a running event loop.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace velka::sim {

// How the service treats a Google account at social login.
enum class AccountState {
    Normal,              // 201 on first sign-in (account created), 200 afterwards
    KakaoLinkRequired,   // 403 {"code": "KAKAO_LINK_REQUIRED"}
    AccountLinkRequired, // 409 {"code": "ACCOUNT_LINK_REQUIRED"}
};

// The trading session of the theme boards and the feed.
enum class MarketMode {
    Open,    // always trading: prices move, "marketOpen" true, "source" "live"
    Delayed, // trading, but the feed names a delayed source ("source" "delayed")
    Closed,  // the last session's final board, "marketOpen" false, prices still
    Auto,    // follows the KRX clock: 09:00 to 15:30 KST on weekdays
};

// What the night futures history reports.
enum class NightFuturesMode {
    Auto,         // the current (or last) 18:00-05:00 KST session, "READY" or "EMPTY"
    Empty,        // "EMPTY" with no points
    Unconfigured, // "UNCONFIGURED" with no points
};

struct SimOptions {
    SimOptions(); // fills the deployment defaults below

    // 0 asks for any free port; the program passes the demo settings' port (47600).
    quint16 port = 0;
    quint32 seed = 20240614;
    // The Google authorization stand-in redirects at once instead of showing its consent page.
    bool autoApprove = false;
    // The account that --auto-approve signs in, and the consent page's preset.
    QString googleEmail;
    // The version that version.json offers; empty means the project's own version and build
    // number (so the client finds no update).
    QString offerVersion;
    // A folder whose contents go under "Velka/" in the update archive; empty: placeholder files.
    QString updatePayloadDir;
    // A file served byte for byte as the update archive instead (for hostile archives); its
    // name stays "VelkaPC-<version>.zip" and version.json's sha256 is that of these bytes.
    QString updateArchiveFile;
    // Standard base64 of libsodium's 64-byte Ed25519 secret key: version.json then carries
    // "signature", the detached signature of "velka-pc-update\n" + version + "\n" + sha256.
    // Empty: unsigned manifests.
    QString updateSigningKey;
    // Expected in "x-api-key"; empty accepts any key. Default: the demo settings' API_KEY.
    QString apiKey;
    // The desktop OAuth client the Google stand-in accepts. Default: the demo settings' values.
    QString clientId;
    QString clientSecret;
    int tokenLifetimeSeconds = 24 * 3600;
    int feedIntervalMs = 1000;
    MarketMode market = MarketMode::Open;
    // The board's length: 0 for the day's own board, 1 to 40 for exactly that many themes.
    int boardThemes = 0;
    // Prices and the time of the last trade stand still; the feed goes on sending the same
    // frame (see setMarketFrozen).
    bool frozen = false;
    NightFuturesMode nightFutures = NightFuturesMode::Auto;
    // Realtime access of accounts made by a first sign-in.
    bool realtimeByDefault = true;
    // One console line per request (method, path, status).
    bool logRequests = true;
    // The simulator's clock; empty means the system clock. Token expiry, news times, the night
    // session and the market clock all read it.
    std::function<QDateTime()> clock;
    // Faults set at start, each "endpoint=fault" as for setFault().
    QStringList faults;
};

// What one request carried, for assertions. Kept in memory only, never logged.
struct RecordedRequest {
    QString method;
    QString path; // percent-decoded, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // as sent
    QByteArray body;
    QString endpoint; // the endpoint name (see SimServer::endpointNames), empty when unknown
    int status = 0;   // 101 for an accepted feed handshake, 0 for a dropped connection

    // The first value of a header, by case-insensitive name; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class SimState;

class SimServer : public QObject {
    Q_OBJECT
public:
    explicit SimServer(QObject *parent = nullptr);
    ~SimServer() override;

    // Binds 127.0.0.1 only. False when the port cannot be bound or a fault in options.faults
    // does not parse; errorString() says why.
    bool start(const SimOptions &options);
    void stop();
    bool isListening() const;
    QString errorString() const;
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString wsUrl() const;   // "ws://127.0.0.1:<port>/desktop/realtime"
    // The two update locations, as the deployment names them: each ends in "/".
    QStringList updateLocations() const;

    // --- fault injection ---------------------------------------------------------------------
    // Endpoint names: "verify-token", "social-login", "logout", "realtime-access",
    // "theme-leaders", "theme-stocks", "feed", "news", "night-futures", "us-indices",
    // "stock-daily", "stock-weekly", "stock-monthly", "google-auth", "google-token",
    // "update-manifest", "update-archive" (both locations), "update-primary-manifest",
    // "update-primary-archive", "update-secondary-manifest", "update-secondary-archive", "web",
    // and "*" (every endpoint without a fault of its own).
    //
    // A fault is a comma-separated list, e.g. "delay:1500", "status:503,count:2", "truncate":
    //   delay:MS      wait before the head          status:CODE   answer CODE (handler not run)
    //   malformed     body that does not parse      truncate      half the body, then close
    //   no-length     no Content-Length, close      stall:MS      pause between body chunks
    //   drop          close without any answer      count:N       only the next N requests
    // and for "feed": malformed (frames that are not JSON), invalid-utf8 (text frames that are
    // not UTF-8), silence (no frames), ignore-pings, close[:CODE] (close frame, default 1011);
    // delay, status and drop act on the handshake.
    static QStringList endpointNames();
    bool setFault(const QString &endpoint, const QString &fault, QString *error = nullptr);
    void clearFault(const QString &endpoint);
    void resetFaults();

    // --- accounts and sessions ---------------------------------------------------------------
    // addAccount and setRealtimeAccess also work before start(); the others need a started
    // simulator and answer empty or false before it.
    // Creates the account (or changes an existing one) before any sign-in.
    void addAccount(const QString &email, AccountState state = AccountState::Normal,
                    bool realtimeAllowed = true);
    void setRealtimeAccess(const QString &email, bool allowed);
    // An id token exactly as the Google token stand-in would issue it, for social login
    // without playing the browser.
    QString issueIdToken(const QString &email, const QString &name = {});
    // Signs the account in as a successful social login would (creating it when new) and
    // returns the session token; the account's earlier session ends. Empty for an account that
    // must first be linked, as social login gives it no session either.
    QString issueSessionToken(const QString &email);
    // The account's current session answers as expired from now on. False without a session.
    bool expireSession(const QString &email);
    // True while the account has a session that the service accepts.
    bool hasActiveSession(const QString &email) const;

    // --- requests --------------------------------------------------------------------------
    QList<RecordedRequest> requests() const; // oldest first, the last 500
    // The latest request whose path equals path (any request when path is empty).
    RecordedRequest lastRequest(const QString &path = {}) const;
    int requestCount(const QString &path = {}) const;
    void clearRequests();

    // --- market and updates ----------------------------------------------------------------
    void advanceMarket(int steps = 1); // one random-walk step per board request and feed frame
    void setMarketMode(MarketMode mode);
    // Frozen, neither feed frames nor board requests move the market, and the time of the last
    // trade stays where it was, so every frame is the same; advanceMarket still moves it.
    void setMarketFrozen(bool frozen);
    // The board's length from now on, as SimOptions::boardThemes: 0 for the day's own board.
    void setBoardThemes(int count);
    void setNightFuturesMode(NightFuturesMode mode);
    int feedConnectionCount() const;
    QString offeredVersion() const;
    QString updateArchiveName() const;
    QByteArray updateArchive() const; // the zip that both update locations serve

signals:
    void requestHandled(const velka::sim::RecordedRequest &request);

private:
    std::unique_ptr<SimState> state_;
};

// Parses the program's command line into options; false with a message on bad input.
// Used by main() and testable on its own.
bool parseSimArguments(const QStringList &arguments, SimOptions *options, QString *message);

} // namespace velka::sim
