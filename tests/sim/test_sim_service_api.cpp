// Contract tests of the simulator's service API over real loopback sockets: status rules,
// sessions, and the shapes the client reads.

#include "sim_contract_fixture.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

using namespace velka::sim;

namespace {

// Qt reports every JSON number as a double, whole ones included. A missing key or a number in
// quotes gives false.
bool isNumber(const QJsonValue &value) {
    return value.isDouble();
}

// Lists the entry names of a zip held in memory, without unpacking it. Data that cannot be opened
// gives an empty list, and a damaged archive gives the names read before the damage.
QStringList zipEntries(const QByteArray &zip) {
    QStringList names;
    struct archive *reader = archive_read_new();
    archive_read_support_format_zip(reader);
    if (archive_read_open_memory(reader, zip.constData(), size_t(zip.size())) == ARCHIVE_OK) {
        // The entry belongs to the reader and is reused for each header, so the name is copied out
        // straight away and only the reader is freed, whether or not the opening worked.
        struct archive_entry *entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname_utf8(entry));
    }
    archive_read_free(reader);
    return names;
}

} // namespace

class TestSimServiceApi : public QObject {
    Q_OBJECT

    SimContractFixture f;
    QString token; // a signed-in demo account

    // Goes the client's way: an id token is exchanged for a session token at the login endpoint. A
    // refused login yields an empty string. Every successful call ends the account's earlier
    // session.
    QString signIn(const QString &email) {
        const HttpResult login = f.socialLogin(f.sim.issueIdToken(email));
        return login.object().value("token").toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.sim.errorString()));
        token = signIn("reader@velka.test");
        // Stops the run here if the login fails; otherwise each guarded endpoint would fail later
        // with a less telling 401.
        QVERIFY(!token.isEmpty());
    }

    // Every endpoint: the API key first, then the session where one is needed, then 200.
    void statusRules_data() {
        // needsSession separates the guarded desktop endpoints from the news and market data,
        // which ask for the API key alone.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("needsSession");
        QTest::newRow("realtime access") << QByteArray("GET") << "/desktop/realtime/access" << true;
        QTest::newRow("board") << QByteArray("GET") << "/desktop/theme-leaders" << true;
        QTest::newRow("theme stocks")
            << QByteArray("GET") << "/desktop/theme-leaders/101/stocks" << true;
        QTest::newRow("news") << QByteArray("GET") << "/news/themes/101?limit=1" << false;
        QTest::newRow("night futures")
            << QByteArray("GET") << "/market-data/kospi200-night-futures/history" << false;
        QTest::newRow("us indices") << QByteArray("GET") << "/index-data/us-kis" << false;
        QTest::newRow("daily") << QByteArray("GET") << "/stocks/005930/detail?limit=5" << false;
        QTest::newRow("weekly") << QByteArray("GET") << "/stocks/005930/weekly-prices?limit=104"
                                << false;
        QTest::newRow("monthly") << QByteArray("GET") << "/stocks/005930/monthly-prices?limit=60"
                                 << false;
    }
    void statusRules() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, needsSession);
        // send adds no key by itself, so the first two requests lack it or carry a wrong one. Both
        // must end in 403 even where the session is missing as well, which shows that the key is
        // checked first.
        QCOMPARE(f.send(method, path).status, 403);
        QCOMPARE(f.send(method, path, {{"x-api-key", "wrong"}}).status, 403);
        QCOMPARE(f.api(method, path).status, needsSession ? 401 : 200);
        // A bad token matters only where a session is needed; the open endpoints ignore it and
        // still answer 200.
        QCOMPARE(f.api(method, path, "not.a.token").status, needsSession ? 401 : 200);
        const HttpResult ok = f.api(method, path, token);
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.isJson());
        QVERIFY(ok.header("Content-Type").startsWith("application/json"));
        // Key and session are both good, so the 405 can come only from the method.
        QCOMPARE(f.api("DELETE", path, token).status, 405);
    }

    void socialLoginAnswers() {
        // The first login of an address creates the account and answers 201. The same address
        // further down gets 200.
        const HttpResult first =
            f.socialLogin(f.sim.issueIdToken("new.user@velka.test", "새 사용자"));
        QCOMPARE(first.status, 201);
        const QJsonObject user = first.object().value("user").toObject();
        // Six fields are checked by name below. The exact count also catches a field that is added
        // or dropped.
        QCOMPARE(user.keys().size(), 7);
        QVERIFY(user.value("id").toInteger() > 0);
        QCOMPARE(user.value("provider").toString(), "google");
        QCOMPARE(user.value("email").toString(), "new.user@velka.test");
        QCOMPARE(user.value("nickname").toString(), "새 사용자");
        QCOMPARE(user.value("role").toString(), "user");
        QVERIFY(user.value("isAdmin").isBool());
        QVERIFY(!first.object().value("token").toString().isEmpty());
        QCOMPARE(f.socialLogin(f.sim.issueIdToken("new.user@velka.test")).status, 200);

        f.sim.addAccount("kakao.member@velka.test", AccountState::KakaoLinkRequired);
        const HttpResult kakao = f.socialLogin(f.sim.issueIdToken("kakao.member@velka.test"));
        QCOMPARE(kakao.status, 403);
        QCOMPARE(kakao.object().value("code").toString(), "KAKAO_LINK_REQUIRED");
        // The test hook follows the same rule: no session for an account that must link first.
        QVERIFY(f.sim.issueSessionToken("kakao.member@velka.test").isEmpty());
        QVERIFY(!f.sim.hasActiveSession("kakao.member@velka.test"));
        // The two states differ in status: an account to be linked with Kakao gets 403 and a code
        // in the body, one that belongs to another provider gets 409.
        f.sim.addAccount("other.provider@velka.test", AccountState::AccountLinkRequired);
        QCOMPARE(f.socialLogin(f.sim.issueIdToken("other.provider@velka.test")).status, 409);

        // Only id tokens our own token endpoint issued: not another run's, not an altered one.
        SimServer other;
        SimOptions options;
        options.logRequests = false;
        // A second simulator issues an id token for an address that f knows well. It must still be
        // refused, so the email alone does not make a token good.
        QVERIFY(other.start(options));
        QCOMPARE(f.socialLogin(other.issueIdToken("reader@velka.test")).status, 401);
        QString altered = f.sim.issueIdToken("reader@velka.test");
        // Changes the third character after the first dot, in the token's second part. With the
        // dot at index 10 that is index 13. It becomes "A", or "B" if it was "A" already, so the
        // altered token always differs from the issued one.
        altered[altered.indexOf('.') + 3] = altered[altered.indexOf('.') + 3] == 'A' ? 'B' : 'A';
        QCOMPARE(f.socialLogin(altered).status, 401);
        // Sent with send and hand-written headers, so it carries no platform header, and the next
        // check expects none in the record. The login helper does add it, as the request after
        // that shows.
        const HttpResult kakaoProvider =
            f.send("POST", "/auth/social-login",
                   {{"x-api-key", simApiKey}, {"Content-Type", "application/json"}},
                   R"({"provider":"kakao","token":"x"})");
        QCOMPARE(kakaoProvider.status, 400);
        QVERIFY(f.sim.lastRequest("/auth/social-login").header("X-Velka-Platform").isEmpty());
        // Another address than the class's shared account, because this login succeeds and would
        // end that account's session.
        f.socialLogin(f.sim.issueIdToken("reader2@velka.test"));
        QCOMPARE(f.sim.lastRequest("/auth/social-login").header("x-velka-platform"), "windows");
    }

    void verifyTokenAndSessionRules() {
        // The token under test travels in the JSON body, and the session argument stays empty. So
        // a replaced or expired token can still be asked about, and the answer names the reason.
        const auto verify = [this](const QString &t) {
            return f.api("POST", "/auth/verify-token", {},
                         QJsonDocument(QJsonObject{{"token", t}}).toJson());
        };
        const QString first = signIn("session@velka.test");
        HttpResult answer = verify(first);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.object().value("valid"), QJsonValue(true));
        QCOMPARE(answer.object().value("user").toObject().value("email").toString(),
                 "session@velka.test");
        QVERIFY(QDateTime::fromString(answer.object().value("expiresAt").toString(), Qt::ISODate)
                    .isValid());

        // One session per account: the newer sign-in ends the older on every guarded endpoint.
        const QString second = signIn("session@velka.test");
        for (const QString &path : {QStringLiteral("/desktop/theme-leaders"),
                                    QStringLiteral("/desktop/theme-leaders/102/stocks"),
                                    QStringLiteral("/desktop/realtime/access")}) {
            // The old and new tokens are tried on the same path one after the other, so the 401 is
            // due to the replaced session and not to the endpoint.
            QCOMPARE(f.api("GET", path, first).status, 401);
            QCOMPARE(f.api("GET", path, second).status, 200);
        }
        QCOMPARE(verify(first).object().value("reason").toString(), "session_replaced");
        const HttpResult replacedLogout = f.api("POST", "/auth/logout", first);
        QCOMPARE(replacedLogout.status, 401);
        QCOMPARE(replacedLogout.object().value("reason").toString(), "session_replaced");

        // Logout revokes; a second logout has nothing to revoke.
        QCOMPARE(f.api("POST", "/auth/logout", second).status, 200);
        QCOMPARE(f.api("GET", "/desktop/theme-leaders", second).status, 401);
        QCOMPARE(verify(second).object().value("reason").toString(), "logged_out");
        QCOMPARE(f.api("POST", "/auth/logout", second).status, 401);

        // Expiry, by the clock and by the test hook.
        const QString third = signIn("session@velka.test");
        // 86401 seconds, one past a full day, is enough for the token to expire.
        f.now = f.now.addSecs(24 * 3600 + 1);
        QCOMPARE(f.api("GET", "/desktop/theme-leaders", third).status, 401);
        QCOMPARE(verify(third).object().value("reason").toString(), "token_expired");
        QVERIFY(!f.sim.hasActiveSession("session@velka.test"));
        // With the clock turned back the same token works again, so expiry is judged against the
        // clock at each request and is not recorded when it is noticed. The next step relies on
        // this to start from a live session.
        f.now = f.now.addSecs(-(24 * 3600 + 1));
        QCOMPARE(f.api("GET", "/desktop/theme-leaders", third).status, 200);
        QVERIFY(f.sim.hasActiveSession("session@velka.test"));
        // Ends the session without touching the clock, so the 401 that follows is due to the hook
        // alone.
        QVERIFY(f.sim.expireSession("session@velka.test"));
        QCOMPARE(f.api("GET", "/desktop/theme-leaders", third).status, 401);
        QVERIFY(!f.sim.hasActiveSession("session@velka.test"));
        QCOMPARE(f.api("POST", "/auth/logout", third).status, 401); // guarded like the rest

        // An unreadable token is a valid question with the answer false, whereas a body without a
        // token is a bad request and gets 400.
        QCOMPARE(verify("garbage").object().value("valid"), QJsonValue(false));
        QCOMPARE(f.api("POST", "/auth/verify-token", {}, "{}").status, 400);
    }

    void realtimeAccessPerAccount() {
        const QString allowed = f.sim.issueSessionToken("premium@velka.test");
        QCOMPARE(f.api("GET", "/desktop/realtime/access", allowed).object().value("allowed"),
                 QJsonValue(true));
        // Takes effect on a token that is already out; the account does not have to sign in again.
        f.sim.setRealtimeAccess("premium@velka.test", false);
        QCOMPARE(f.api("GET", "/desktop/realtime/access", allowed).object().value("allowed"),
                 QJsonValue(false));
        const QString basic = f.sim.issueSessionToken("basic@velka.test");
        // A missing permission is an answer here and not an error: status 200 with allowed false.
        // The realtime handshake itself refuses the same account with 403.
        const HttpResult answer = f.api("GET", "/desktop/realtime/access", basic);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.object().value("allowed"), QJsonValue(false));
    }

    void boardShapeAndRanking() {
        const QJsonObject board = f.api("GET", "/desktop/theme-leaders", token).object();
        const QJsonArray themes = board.value("themes").toArray();
        QVERIFY(themes.size() >= 3);
        QVERIFY(QDateTime::fromString(board.value("asOf").toString(), Qt::ISODate).isValid());
        // A date with another offset would parse just as well, so Korean time is checked on the
        // text.
        QVERIFY(board.value("asOf").toString().endsWith("+09:00"));
        int withoutId = 0;
        for (qsizetype i = 0; i < themes.size(); ++i) {
            const QJsonObject theme = themes[i].toObject();
            QVERIFY(theme.value("themeName").isString());
            QVERIFY(isNumber(theme.value("score")));
            // A null id marks the collection of surging stocks. It may be missing, but it can
            // appear once at most and only as the last entry.
            if (theme.value("themeId").isNull()) {
                ++withoutId;
                QCOMPARE(i, themes.size() - 1); // the surging collection comes last
            } else {
                QVERIFY(theme.value("themeId").toInteger() > 0);
            }
            const QJsonArray stocks = theme.value("stocks").toArray();
            QVERIFY(!stocks.isEmpty());
            // Starts above any real change rate, so the first stock passes. After that each rate
            // may equal the one before but not exceed it, and the order starts afresh for every
            // theme.
            double previous = 1e9;
            for (const QJsonValue &value : stocks) {
                const QJsonObject s = value.toObject();
                QVERIFY(
                    QRegularExpression("^[0-9]{6}$").match(s.value("code").toString()).hasMatch());
                QVERIFY(!s.value("name").toString().isEmpty());
                for (const char *key : {"close", "changeRate", "open", "high", "low", "amount"})
                    QVERIFY2(isNumber(s.value(key)), key);
                QVERIFY(s.value("surge").isBool() && s.value("isNew").isBool());
                QVERIFY(s.value("low").toDouble() <= s.value("close").toDouble());
                QVERIFY(s.value("close").toDouble() <= s.value("high").toDouble());
                QVERIFY(s.value("amount").toDouble() > 0);
                // An optional field: leaving it out is fine, but if present it must be an array.
                QVERIFY(!s.contains("registeredThemes") || s.value("registeredThemes").isArray());
                QVERIFY(s.value("changeRate").toDouble() <= previous);
                previous = s.value("changeRate").toDouble();
            }
        }
        QVERIFY(withoutId <= 1);

        // Each request is a step of the session; over a while the ranking moves.
        const auto ranking = [](const QJsonObject &b) {
            // Flattens the board into one list of stock codes in display order. Prices are left
            // out, so two boards count as different only if a stock has come, gone or changed
            // place.
            QStringList order;
            for (const QJsonValue &theme : b.value("themes").toArray()) {
                for (const QJsonValue &s : theme.toObject().value("stocks").toArray())
                    order << s.toObject().value("code").toString();
            }
            return order;
        };
        // A single step might leave the order as it was, so the market is pushed on by 400 before
        // the second board is fetched.
        f.sim.advanceMarket(400);
        QVERIFY(ranking(board) != ranking(f.api("GET", "/desktop/theme-leaders", token).object()));
    }

    void themeStocksPanel() {
        const HttpResult answer = f.api("GET", "/desktop/theme-leaders/107/stocks", token);
        const QJsonArray stocks = answer.object().value("stocks").toArray();
        QCOMPARE(stocks.size(), 7); // every stock of the theme, not only the board's leaders
        for (qsizetype i = 1; i < stocks.size(); ++i)
            QVERIFY(stocks[i - 1].toObject().value("changeRate").toDouble() >=
                    stocks[i].toObject().value("changeRate").toDouble());
        QVERIFY(QDateTime::fromString(answer.object().value("asOf").toString(), Qt::ISODateWithMs)
                    .isValid());
        // 999 is a well-formed id that no theme has, hence 404. "abc" is no id at all, hence 400.
        QCOMPARE(f.api("GET", "/desktop/theme-leaders/999/stocks", token).status, 404);
        QCOMPARE(f.api("GET", "/desktop/theme-leaders/abc/stocks", token).status, 400);
    }

    void themeNews() {
        const HttpResult one = f.api("GET", "/news/themes/101?limit=1");
        QCOMPARE(one.object().value("data").toArray().size(), 1);
        const QJsonObject item = one.object().value("data").toArray().first().toObject();
        for (const char *key : {"id", "title", "url", "source", "published_at"})
            QVERIFY2(item.contains(key), key);
        // Only the path of the article's link is used, and the request goes to this simulator
        // without an API key. The page must exist, so a headline can be opened.
        QVERIFY(f.send("GET", QUrl(item.value("url").toString()).path()).status == 200);
        // Theme 118 exists but has no news, which gives an empty list; the unknown theme after it
        // gives 404.
        QCOMPARE(f.api("GET", "/news/themes/118?limit=20").object().value("data").toArray().size(),
                 0);
        QCOMPARE(f.api("GET", "/news/themes/9999?limit=20").status, 404);
        QCOMPARE(f.api("GET", "/news/themes/101?limit=0").status, 400);

        // Over all themes: bracket tags, character references, and today, yesterday, earlier.
        bool bracket = false, reference = false;
        QSet<QDate> days;
        // Days are counted in Korean time, nine hours ahead of UTC. An item from 00:30 there falls
        // on the previous day in UTC, and the check for today and yesterday would go wrong.
        const QDate today = f.now.toOffsetFromUtc(9 * 3600).date();
        // No single theme has to show every kind of headline, so the flags and days are gathered
        // over all ids from 101 to 120 and checked after the loop.
        for (int id = 101; id <= 120; ++id) {
            const QJsonArray items =
                f.api("GET", QStringLiteral("/news/themes/%1?limit=20").arg(id))
                    .object()
                    .value("data")
                    .toArray();
            QVERIFY(items.size() <= 20);
            // Starting from the clock makes the first comparison rule out items from the future,
            // and the later ones then enforce the order.
            QDateTime previous = f.now;
            for (const QJsonValue &value : items) {
                const QString title = value.toObject().value("title").toString();
                bracket = bracket || title.startsWith('[');
                // The titles arrive with HTML character references still in them, so a reader of
                // this endpoint has to decode them.
                reference = reference || title.contains("&quot;") || title.contains("&#39;") ||
                            title.contains("&amp;");
                const QDateTime at = QDateTime::fromString(
                    value.toObject().value("published_at").toString(), Qt::ISODateWithMs);
                QVERIFY(at.isValid() && at <= previous); // newest first, none in the future
                previous = at;
                days.insert(at.toOffsetFromUtc(9 * 3600).date());
            }
        }
        QVERIFY(bracket && reference);
        QVERIFY(days.contains(today) && days.contains(today.addDays(-1)));
        QVERIFY(
            std::any_of(days.begin(), days.end(), [&](QDate d) { return d < today.addDays(-1); }));
    }

    // The session opens at 18:00 and lasts 11 hours, to 05:00. maxPoints is the number of whole
    // minutes passed: 210 at 21:30, 480 at 02:00 and 660 for a finished session. minPoints lies 20
    // to 40 lower, which allows for minutes without a point.
    void nightFutures_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDateTime>("sessionStart");
        QTest::addColumn<int>("minPoints");
        QTest::addColumn<int>("maxPoints");
        QTest::newRow("evening") << kst(2024, 3, 14, 21, 30) << int(NightFuturesMode::Auto)
                                 << "READY" << kst(2024, 3, 14, 18, 0) << 190 << 210;
        QTest::newRow("after midnight") << kst(2024, 3, 15, 2, 0) << int(NightFuturesMode::Auto)
                                        << "READY" << kst(2024, 3, 14, 18, 0) << 440 << 480;
        // 16 March 2024 is a Saturday, so the answer is the session that opened on Friday evening,
        // complete.
        QTest::newRow("saturday: the last session, whole")
            << kst(2024, 3, 16, 12, 0) << int(NightFuturesMode::Auto) << "READY"
            << kst(2024, 3, 15, 18, 0) << 620 << 660;
        // At 18:00 sharp the session has begun but no minute is complete, so the list is empty
        // although the session's times are already given.
        QTest::newRow("first minute") << kst(2024, 3, 14, 18, 0) << int(NightFuturesMode::Auto)
                                      << "EMPTY" << kst(2024, 3, 14, 18, 0) << 0 << 0;
        // The clock of the first row again, so only the mode explains the missing points.
        QTest::newRow("unconfigured")
            << kst(2024, 3, 14, 21, 30) << int(NightFuturesMode::Unconfigured) << "UNCONFIGURED"
            << kst(2024, 3, 14, 18, 0) << 0 << 0;
    }
    void nightFutures() {
        QFETCH(QDateTime, at);
        QFETCH(int, mode);
        QFETCH(QString, status);
        QFETCH(QDateTime, sessionStart);
        QFETCH(int, minPoints);
        QFETCH(int, maxPoints);
        // The clock and the mode are put back as soon as the answer is in, before the first check.
        // A failing check returns from the test at once, and the rest of the class would otherwise
        // run at this row's time.
        const QDateTime saved = f.now;
        f.now = at;
        f.sim.setNightFuturesMode(NightFuturesMode(mode));
        const QJsonObject body =
            f.api("GET", "/market-data/kospi200-night-futures/history").object();
        f.sim.setNightFuturesMode(NightFuturesMode::Auto);
        f.now = saved;
        QCOMPARE(body.value("status").toString(), status);
        const QDateTime start =
            QDateTime::fromString(body.value("sessionStart").toString(), Qt::ISODate);
        const QDateTime end =
            QDateTime::fromString(body.value("sessionEnd").toString(), Qt::ISODate);
        QCOMPARE(start, sessionStart);
        QCOMPARE(start.secsTo(end), 11 * 3600);
        const QJsonArray points = body.value("points").toArray();
        QVERIFY2(points.size() >= minPoints && points.size() <= maxPoints,
                 qPrintable(QString::number(points.size())));
        for (const QJsonValue &value : points) {
            const QJsonObject p = value.toObject();
            const QDateTime minute =
                QDateTime::fromString(p.value("snapshotMinute").toString(), Qt::ISODate);
            // A point stands for a finished minute, so the minute's end may not lie past the clock
            // or the session's end. At 21:30 the latest one allowed is 21:29.
            QVERIFY(minute >= start && minute.addSecs(60) <= qMin(at, end));
            QVERIFY(p.value("price").toDouble() > 0);
            QVERIFY(isNumber(p.value("change")) && isNumber(p.value("changeRate")));
            QVERIFY(
                QDateTime::fromString(p.value("tradedAt").toString(), Qt::ISODateWithMs).isValid());
        }
    }

    void usIndices() {
        const QJsonArray indices = f.api("GET", "/index-data/us-kis").array();
        QStringList found;
        for (const QJsonValue &value : indices) {
            const QJsonObject index = value.toObject();
            // An index counts only if it comes from the expected provider with a positive value
            // and a numeric rate. Entries that do not qualify are skipped, and the three codes
            // checked below must be among the rest.
            if (index.value("source_provider").toString() == "KIS" &&
                index.value("index_value").toDouble() > 0 && isNumber(index.value("change_rate")))
                found << index.value("index_code").toString();
        }
        QVERIFY(found.contains("US500") && found.contains("IXIC") && found.contains("DJI"));
    }

    void candlesAgreeAcrossIntervals() {
        const HttpResult daily = f.api(
            "GET",
            "/stocks/005930/detail?from=2023-03-14&to=2024-03-14&limit=250&priceBasis=INTEGRATED");
        const QJsonArray days = daily.object().value("dailyPrices").toArray();
        QCOMPARE(days.size(), 250); // the limit: a year holds a few more trading days
        // The newest day comes first. ISO dates sort as text in the order of time, so the plain
        // string comparisons here and in the loop are comparisons of dates.
        QCOMPARE(days.first().toObject().value("date").toString(), "2024-03-14");
        QVERIFY(days.last().toObject().value("date").toString() >= "2023-03-14");
        for (qsizetype i = 0; i < days.size(); ++i) {
            const QJsonObject d = days[i].toObject();
            QVERIFY(d.value("low").toDouble() > 0);
            QVERIFY(d.value("low").toDouble() <=
                    qMin(d.value("open").toDouble(), d.value("close").toDouble()));
            QVERIFY(d.value("high").toDouble() >=
                    qMax(d.value("open").toDouble(), d.value("close").toDouble()));
            QVERIFY(d.value("volume").toDouble() >= 0);
            // Strictly greater, so besides the wrong order this also catches a day listed twice.
            if (i > 0)
                QVERIFY(days[i - 1].toObject().value("date").toString() >
                        d.value("date").toString());
        }
        // Today's candle is the live price.
        const QJsonArray stocks = f.api("GET", "/desktop/theme-leaders/102/stocks", token)
                                      .object()
                                      .value("stocks")
                                      .toArray();
        for (const QJsonValue &s : stocks) {
            if (s.toObject().value("code").toString() == "005930")
                QCOMPARE(s.toObject().value("close").toDouble(),
                         days.first().toObject().value("close").toDouble());
        }

        const QJsonArray weeks = f.api("GET", "/stocks/005930/weekly-prices?limit=104").array();
        const QJsonArray months = f.api("GET", "/stocks/005930/monthly-prices?limit=60").array();
        QCOMPARE(weeks.size(), 104);
        QCOMPARE(months.size(), 60);
        // The second-newest week and month, rebuilt from the days.
        const auto check = [&](const QJsonObject &period, auto samePeriod) {
            QList<QJsonObject> members;
            for (const QJsonValue &d : days) {
                // The days run from newest to oldest, and prepending turns them round. The first
                // member is then the oldest day, which gives the open, and the last gives the
                // close.
                if (samePeriod(
                        QDate::fromString(d.toObject().value("date").toString(), Qt::ISODate)))
                    members.prepend(d.toObject());
            }
            QVERIFY(!members.isEmpty());
            // The low starts far above any price and the high at 0, so the first day replaces
            // both.
            double high = 0, low = 1e18, volume = 0;
            for (const QJsonObject &m : members) {
                high = qMax(high, m.value("high").toDouble());
                low = qMin(low, m.value("low").toDouble());
                volume += m.value("volume").toDouble();
            }
            QCOMPARE(period.value("date").toString(), members.first().value("date").toString());
            QCOMPARE(period.value("open").toDouble(), members.first().value("open").toDouble());
            QCOMPARE(period.value("close").toDouble(), members.last().value("close").toDouble());
            QCOMPARE(period.value("high").toDouble(), high);
            QCOMPARE(period.value("low").toDouble(), low);
            QCOMPARE(period.value("volume").toDouble(), volume);
        };
        const QDate week =
            QDate::fromString(weeks[1].toObject().value("date").toString(), Qt::ISODate);
        // The days reach back into the previous year, so the week number alone could also match a
        // week of that year. The month check compares the year for the same reason.
        check(weeks[1].toObject(), [&](QDate d) {
            return d.weekNumber() == week.weekNumber() && d.year() == week.year();
        });
        const QDate month =
            QDate::fromString(months[1].toObject().value("date").toString(), Qt::ISODate);
        check(months[1].toObject(),
              [&](QDate d) { return d.month() == month.month() && d.year() == month.year(); });

        // An unknown stock is 404. A date without leading zeros and a limit of 0 are malformed
        // requests and get 400.
        QCOMPARE(f.api("GET", "/stocks/999999/detail").status, 404);
        QCOMPARE(f.api("GET", "/stocks/005930/detail?from=2024-1-5").status, 400);
        QCOMPARE(f.api("GET", "/stocks/005930/weekly-prices?limit=0").status, 400);
    }

    // The text column holds words the page must show, which tells the pages apart beyond their
    // status. The unknown page answers in HTML as well, with its own message.
    void webPages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("terms") << "/web/terms" << 200 << "이용약관";
        QTest::newRow("privacy") << "/web/privacy" << 200 << "개인정보처리방침";
        QTest::newRow("unknown") << "/web/nothing" << 404 << "찾을 수 없습니다";
    }
    void webPages() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        // Fetched without an API key, as a browser would open these pages.
        const HttpResult page = f.send("GET", path);
        QCOMPARE(page.status, status);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        QVERIFY(QString::fromUtf8(page.body).contains(text));
    }

    void updateLocations() {
        // Both locations must be complete by themselves, each with a manifest and the archive it
        // names, so a client can use either one.
        for (const QString &location :
             {QStringLiteral("/updates/primary/pc"), QStringLiteral("/updates/secondary/pc")}) {
            const HttpResult manifest =
                f.send("GET", location + "/version.json", {{"Cache-Control", "no-cache"}});
            QCOMPARE(manifest.status, 200);
            const QJsonObject m = manifest.object();
            QCOMPARE(m.value("version").toString(), "1.0.98+130"); // the project's own: no update
            // The file name in the manifest is relative to the manifest's own location.
            const HttpResult archive = f.send("GET", location + "/" + m.value("file").toString());
            QCOMPARE(archive.status, 200);
            // The digest is taken over the bytes as received and compared with the manifest as
            // lower-case hex, which is what toHex produces.
            QCOMPARE(
                QString::fromLatin1(
                    QCryptographicHash::hash(archive.body, QCryptographicHash::Sha256).toHex()),
                m.value("sha256").toString());
            const QStringList entries = zipEntries(archive.body);
            QVERIFY(entries.contains("Velka/velka"));
            // Everything lies under one top folder, so unpacking puts no entry beside it.
            QVERIFY(std::all_of(entries.begin(), entries.end(),
                                [](const QString &e) { return e.startsWith("Velka/"); }));
        }
        // Only the archive's own name is served; another zip in the same place is not found.
        QCOMPARE(f.send("GET", "/updates/primary/pc/other.zip").status, 404);

        // A second simulator that offers a newer version. It is questioned through its methods and
        // not over HTTP, since the loop above covers the serving.
        SimServer offering;
        SimOptions options;
        options.logRequests = false;
        options.offerVersion = "1.0.99+131";
        QVERIFY(offering.start(options));
        QCOMPARE(offering.offeredVersion(), "1.0.99+131");
        QVERIFY(offering.updateArchiveName().contains("1.0.99"));
        QVERIFY(zipEntries(offering.updateArchive()).contains("Velka/data/version.txt"));
    }

    // A signing key signs version.json; an archive file is served as it is, digest and all.
    void signedManifestOverAGivenArchive() {
        // sodium_init returns 0 the first time, 1 if the library was already set up and -1 on
        // failure, so anything from 0 up will do.
        QVERIFY(sodium_init() >= 0);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        // Declared before the fixture, so it is destroyed after it: the file disappears with this
        // object and has to be there while the simulator serves it.
        QTemporaryFile archiveFile;
        // Starts with a zip's signature but is no archive. That it still arrives unchanged shows
        // the file is passed on without being unpacked or rebuilt.
        const QByteArray hostile("PK\x03\x04 not really a zip");
        QVERIFY(archiveFile.open());
        archiveFile.write(hostile);
        // Closing writes the buffered bytes to disk before the simulator opens the file by name.
        // The file itself stays until the object is destroyed.
        archiveFile.close();

        SimContractFixture g;
        SimOptions options;
        options.offerVersion = "1.0.99+131";
        options.updateArchiveFile = archiveFile.fileName();
        // The key is passed as base64 of libsodium's full 64-byte secret key. A 32-byte value is
        // refused at the start, as the next test shows.
        options.updateSigningKey = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toBase64());
        QVERIFY2(g.start(options), qPrintable(g.sim.errorString()));

        const QJsonObject m = g.send("GET", "/updates/secondary/pc/version.json").object();
        const QString sha256 = m.value("sha256").toString();
        QCOMPARE(sha256,
                 QString::fromLatin1(
                     QCryptographicHash::hash(hostile, QCryptographicHash::Sha256).toHex()));
        // The name comes from the version and not from the file on disk, with the plus sign turned
        // into a hyphen: 1.0.99+131 becomes 1.0.99-131.
        QCOMPARE(m.value("file").toString(), "VelkaPC-1.0.99-131.zip");
        // The manifest was read from the secondary location and the archive from the primary one,
        // so both serve the same file.
        QCOMPARE(g.send("GET", "/updates/primary/pc/VelkaPC-1.0.99-131.zip").body, hostile);

        const QByteArray signature =
            QByteArray::fromBase64(m.value("signature").toString().toLatin1());
        QCOMPARE(signature.size(), int(crypto_sign_BYTES));
        // The signed text is a fixed label, the version and the hex digest, separated by line
        // feeds with none at the end. A client has to build it byte for byte. Since the digest is
        // part of it, the signature covers the archive too.
        const QByteArray message = "velka-pc-update\n1.0.99+131\n" + sha256.toLatin1();
        // Returns 0 only if the signature fits this message and public key.
        QCOMPARE(crypto_sign_verify_detached(
                     reinterpret_cast<const unsigned char *>(signature.constData()),
                     reinterpret_cast<const unsigned char *>(message.constData()),
                     std::size_t(message.size()), pk),
                 0);
        // Unsigned by default.
        QVERIFY(!f.send("GET", "/updates/primary/pc/version.json").object().contains("signature"));
    }

    // Each row spoils one setting. The last key is proper base64, but it decodes to 32 bytes where
    // 64 are needed, so it is refused for its length.
    void badUpdateSettingsStopTheStart_data() {
        QTest::addColumn<QString>("archiveFile");
        QTest::addColumn<QString>("signingKey");
        QTest::newRow("archive file missing") << "/nonexistent/velka.zip"
                                              << "";
        QTest::newRow("signing key not base64") << ""
                                                << "not base64!";
        QTest::newRow("signing key of 32 bytes")
            << "" << QString::fromLatin1(QByteArray(32, 'k').toBase64());
    }
    void badUpdateSettingsStopTheStart() {
        QFETCH(QString, archiveFile);
        QFETCH(QString, signingKey);
        SimServer sim;
        SimOptions options;
        options.logRequests = false;
        options.updateArchiveFile = archiveFile;
        options.updateSigningKey = signingKey;
        // A bad setting has to stop the start and leave a message in errorString, and not surface
        // later when an update is requested.
        QVERIFY(!sim.start(options));
        QVERIFY(!sim.errorString().isEmpty());
    }

    void unknownPathsAnswer404() {
        // Key and session are both good, so the 404 can be due only to the path.
        QCOMPARE(f.api("GET", "/desktop/nothing", token).status, 404);
        QCOMPARE(f.api("GET", "/", token).status, 404);
    }
};

QTEST_GUILESS_MAIN(TestSimServiceApi)
#include "test_sim_service_api.moc"
