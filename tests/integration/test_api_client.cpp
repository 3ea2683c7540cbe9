/*
 * Sends real HTTP requests from an ApiClient to a ScriptedHttpServer in the same process, then
 * checks both ends: the ApiResponse the caller gets and the request the server recorded. A test
 * scripts the server first, fills an ApiRequest and passes it to send(), which waits for the
 * callback. The server and client are made anew for every test row, and the configured base URL
 * points at that server, so a request with only a path reaches it. Slots ending in _data fill the
 * table that the slot of the same name reads with QFETCH.
 */
#include "around_deadline.h"
#include "await_callback.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "net/api_client.h"
#include "scripted_http_server.h"

#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;
using velka::net::ApiClient;
using velka::net::ApiRequest;
using velka::net::ApiResponse;
using Outcome = ApiResponse::Outcome;

// QTest keeps table values by meta type; this lets the deadline table carry an Outcome column.
Q_DECLARE_METATYPE(Outcome)

namespace {

// A redirect to location, with a short page as servers send one.
ScriptedHttpServer::Answer redirectTo(int status, const QByteArray &location) {
    ScriptedHttpServer::Answer answer;
    answer.status = status;
    answer.reason = "Moved";
    answer.headers = {{"Location", location}, {"Content-Type", "text/html"}};
    answer.chunks = {"<a href=\"" + location + "\">moved</a>"};
    return answer;
}

} // namespace

class ApiClientTest : public QObject {
    Q_OBJECT

    ScriptedHttpServer *server_ = nullptr;
    // Both pointers are owned by hand: init() makes the objects and cleanup() deletes them, so a
    // test that replaces one must leave a deletable or null pointer behind.
    ApiClient *client_ = nullptr;

    // Turns the callback API into a plain call: it starts the request with this test object as the
    // caller and waits until the response has been reported.
    ApiResponse send(const ApiRequest &request) {
        const auto response = velka::test::awaitOnce<ApiResponse>(
            [&](auto done) { client_->send(request, this, std::move(done)); });
        // QVERIFY leaves a function with a bare return, which does not compile where an
        // ApiResponse must be returned. Ending the process also keeps the empty result from being
        // dereferenced below.
        if (!response)
            qFatal("the request did not report exactly once");
        return *response;
    }

private slots:
    // QTest runs this before each test row. The server has to exist before the configuration is
    // loaded, because its base URL goes into the text.
    void init() {
        velka::setConsoleSink([](const QString &) {});
        server_ = new ScriptedHttpServer;
        client_ = new ApiClient;
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + server_->baseUrl() +
                                                "\nAPI_KEY=test-key");
    }
    void cleanup() {
        // The client goes first, while the server it may still be talking to exists.
        delete client_;
        delete server_;
        velka::setConsoleSink({});
    }

    void urlBuilding_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<velka::net::QueryItems>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path")
            << "/news/themes/7" << velka::net::QueryItems{} << "/news/themes/7";
        // Reserved characters inside a value must be escaped: a bare & in "a b&c=d/테" would end q
        // early and start a second item named c. The space becomes %20 and 테 becomes its three
        // UTF-8 bytes, ED 85 8C.
        QTest::newRow("query map encoded")
            << "/news/themes/7" << velka::net::QueryItems{{"limit", "20"}, {"q", "a b&c=d/테"}}
            << "/news/themes/7?limit=20&q=a%20b%26c%3Dd%2F%ED%85%8C";
        QTest::newRow("query already in path")
            << "/stocks/005930/detail?startDate=2026-01-01" << velka::net::QueryItems{}
            << "/stocks/005930/detail?startDate=2026-01-01";
        // The path has already opened the query with ?, so the map's item is joined with &.
        QTest::newRow("both") << "/x?a=1" << velka::net::QueryItems{{"b", "2"}} << "/x?a=1&b=2";
    }
    void urlBuilding() {
        QFETCH(QString, path);
        QFETCH(velka::net::QueryItems, query);
        QFETCH(QString, expected);
        const QUrl url = velka::net::buildUrl("https://api.example.test", path, query);
        // QUrl's default text form decodes escapes such as %20 for display, so the comparison asks
        // for the fully encoded form.
        QCOMPARE(url.toString(QUrl::FullyEncoded), "https://api.example.test" + expected);
    }

    void anonymousGetCarriesCommonHeaders() {
        server_->answer.chunks = {QStringLiteral(R"({"title":"반도체"})").toUtf8()};
        ApiRequest request;
        request.path = "/news/themes/3";
        request.query = {{"limit", "1"}};
        request.headers = velka::net::anonymousHeaders();
        const ApiResponse response = send(request);
        QCOMPARE(response.outcome, Outcome::Answered);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.text, std::optional<QString>(R"({"title":"반도체"})"));
        QCOMPARE(server_->requests.size(), 1);
        const auto &seen = server_->requests.first();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.target, QByteArray("/news/themes/3?limit=1"));
        QCOMPARE(seen.headers.value("x-api-key"), QByteArray("test-key"));
        QCOMPARE(seen.headers.value("content-type"), QByteArray("application/json"));
        // Anonymous headers identify the application by its key alone; no session header may slip
        // in.
        QVERIFY(!seen.headers.contains("authorization"));
    }

    void authenticatedPostSendsTokenAndJson() {
        // A success code other than 200 shows that the response reports the server's own status.
        server_->answer.status = 201;
        server_->answer.reason = "Created";
        server_->answer.chunks = {"{}"};
        ApiRequest request;
        request.method = "POST";
        request.path = "/auth/logout";
        request.headers = velka::net::authenticatedHeaders("tok.en");
        request.body = R"({"a":1})";
        const ApiResponse response = send(request);
        QCOMPARE(response.status, 201);
        const auto &seen = server_->requests.first();
        QCOMPARE(seen.method, QByteArray("POST"));
        // The test passes the bare token; the "Bearer " prefix comes from authenticatedHeaders().
        QCOMPARE(seen.headers.value("authorization"), QByteArray("Bearer tok.en"));
        QCOMPARE(seen.headers.value("x-api-key"), QByteArray("test-key"));
        QCOMPARE(seen.body, QByteArray(R"({"a":1})"));
    }

    // Checks the header map directly, with no request sent: the extras must join the common
    // headers, not replace them.
    void authEndpointHeadersAddTheirExtras() {
        const auto headers = velka::net::authEndpointHeaders({{"X-Velka-Platform", "desktop"}});
        QCOMPARE(headers.value("Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(headers.value("x-api-key"), QStringLiteral("test-key"));
        QCOMPARE(headers.value("X-Velka-Platform"), QStringLiteral("desktop"));
    }

    void statusesAreAnswersWithTheirCode_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("404") << 404;
        QTest::newRow("409") << 409;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }
    void statusesAreAnswersWithTheirCode() {
        QFETCH(int, status);
        server_->answer.status = status;
        server_->answer.reason = "Nope";
        server_->answer.chunks = {R"({"code":"X"})"};
        ApiRequest request;
        request.path = "/desktop/theme-leaders";
        const ApiResponse response = send(request);
        // An error status is still an answer: TransportFailure is kept for exchanges that did not
        // complete, and the caller can read the error body.
        QCOMPARE(response.outcome, Outcome::Answered);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, QByteArray(R"({"code":"X"})"));
        // For an answered request the message is the given prefix followed by the status, for
        // example "Failed to load theme news: 404".
        QCOMPARE(response.failureMessage("Failed to load theme news: "),
                 "Failed to load theme news: " + QString::number(status));
    }

    void bodyReadingFollowsTheEndpointRule() {
        // The declared charset contradicts the UTF-8 bytes on purpose, so the two reading rules
        // give different texts. The quoted 값 is five bytes: CharsetText makes five Latin-1
        // characters of them, Utf8Bytes makes three characters.
        server_->answer.headers = {{"Content-Type", "application/json; charset=iso-8859-1"}};
        server_->answer.chunks = {QStringLiteral("\"값\"").toUtf8()};
        ApiRequest request;
        request.path = "/x";
        request.reading = velka::net::BodyReading::CharsetText;
        QCOMPARE(send(request).text,
                 std::optional<QString>(QString::fromLatin1(QStringLiteral("\"값\"").toUtf8())));
        request.reading = velka::net::BodyReading::Utf8Bytes;
        QCOMPARE(send(request).text, std::optional<QString>("\"값\""));
    }

    // The whole request, head and body, must end by its deadline, which runs on the clock
    // seam: checked here with a real limit on the manual clock.
    void deadlineCoversTheWholeRequest_data() {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<Timing>("timing");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("no answer at all") << "silent" << Timing::NeverAnswers << Outcome::TimedOut;
        QTest::newRow("head in time, body dripping past")
            << "dripping" << Timing::Drips << Outcome::TimedOut;
        QTest::newRow("slow body within the deadline")
            << "slow" << Timing::Prompt << Outcome::Answered;
    }
    void deadlineCoversTheWholeRequest() {
        QFETCH(QString, delivery);
        QFETCH(Timing, timing);
        QFETCH(Outcome, outcome);
        auto &answer = server_->answer;
        answer.chunks = {"[1,", "2,", "3]"};
        // The silent row holds back the head, the others only space out the chunks. With 40 ms
        // gaps the three chunks arrive far inside the 20 s limit.
        if (delivery == u"silent")
            answer.delayBeforeHeadMs = 600'000; // never within this test
        else
            answer.delayBetweenChunksMs = delivery == u"dripping" ? 600'000 : 40;
        ApiRequest request;
        request.path = "/board";
        request.deadline = 20s;

        const auto response = velka::test::awaitAroundDeadline<ApiResponse>(
            timing, 20s, [&](auto done) { client_->send(request, this, std::move(done)); },
            [&] {
                // The dripping row has to wait until the answer has started, or the limit could
                // pass before the head and the row would repeat the silent one. The other rows
                // need only the request to have arrived.
                return delivery == u"dripping" ? server_->answersStarted > 0
                                               : !server_->requests.isEmpty();
            });
        QVERIFY(response);
        QCOMPARE(response->outcome, outcome);
        if (outcome == Outcome::Answered)
            QCOMPARE(response->body, QByteArray("[1,2,3]"));
        else
            QCOMPARE(response->failureMessage({}), QStringLiteral("Request timed out"));
    }

    // A redirect is followed within the request's origin only: the API key, the session token
    // and a replayed body never reach another host or port.
    void redirectsStayWithinTheOrigin_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("location"); // "other port", "absolute" or "relative"
        for (int status : {301, 302, 303, 307, 308}) {
            // The refusal is checked with GET for 301 and 302 and with POST for 303, 307 and 308,
            // so requests with and without a body are both covered.
            const QByteArray method = status == 301 || status == 302 ? "GET" : "POST";
            QTest::newRow(qPrintable(QString::number(status) + " to another port, " + method))
                << status << method << "other port";
        }
        // The rows within the origin use only pairs whose method survives the redirect, since the
        // test compares method and body with the original. A 303 after POST is followed with GET
        // and would not fit here.
        QTest::newRow("302 within the origin, GET") << 302 << QByteArray("GET") << "absolute";
        QTest::newRow("307 within the origin, relative, POST")
            << 307 << QByteArray("POST") << "relative";
        QTest::newRow("308 within the origin, POST") << 308 << QByteArray("POST") << "absolute";
    }
    void redirectsStayWithinTheOrigin() {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(QString, location);
        const bool sameOrigin = location != u"other port";
        // A second server on its own port is enough to be another origin, and its request list
        // shows whether anything reached it.
        ScriptedHttpServer other;
        other.answer.chunks = {"{\"elsewhere\":true}"};
        server_->answer.chunks = {"{\"here\":true}"};
        // An empty base leaves "/moved?x=1" as the Location, which the client must resolve against
        // the request's URL.
        const QByteArray base = location == u"relative" ? QByteArray()
                                : sameOrigin            ? server_->baseUrl()
                                                        : other.baseUrl();
        // The queued redirect answers the first request; the standing answer set above serves the
        // one that follows it.
        server_->queued = {redirectTo(status, base + "/moved?x=1")};

        ApiRequest request;
        request.method = method;
        request.path = "/auth/logout";
        request.headers = velka::net::authenticatedHeaders("session.token");
        if (method == "POST")
            request.body = R"({"token":"session.token"})";
        const ApiResponse response = send(request);

        if (!sameOrigin) {
            // A refused redirect is reported as a failure, not as an answer with a 3xx status. The
            // counts below show that the client stopped after one request and did not contact the
            // other server.
            QCOMPARE(response.outcome, Outcome::TransportFailure);
            QCOMPARE(response.errorString, QStringLiteral("Redirect to another origin refused"));
            QCOMPARE(server_->requests.size(), 1);
            QVERIFY(other.requests.isEmpty());
            return;
        }
        QCOMPARE(response.outcome, Outcome::Answered);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("{\"here\":true}"));
        QCOMPARE(server_->requests.size(), 2);
        const auto &followed = server_->requests.last();
        QCOMPARE(followed.target, QByteArray("/moved?x=1"));
        QCOMPARE(followed.headers.value("authorization"), QByteArray("Bearer session.token"));
        // 307 and 308 keep the method and the body.
        QCOMPARE(followed.method, method);
        // In the GET row both bodies are empty; in the POST rows the JSON must arrive a second
        // time.
        QCOMPARE(followed.body, request.body);
    }

    void withoutDeadlineASlowAnswerCompletes() {
        server_->answer.chunks = {"[1,", "2,", "3]"};
        // Two gaps of 150 ms make the answer slow but complete; the request sets no deadline of
        // its own.
        server_->answer.delayBetweenChunksMs = 150;
        ApiRequest request;
        request.path = "/slow";
        const ApiResponse response = send(request);
        QCOMPARE(response.outcome, Outcome::Answered);
        QCOMPARE(response.body, QByteArray("[1,2,3]"));
    }

    void truncatedBodyIsATransportFailure() {
        server_->answer.chunks = {R"({"themes":[)"};
        // The body ends 40 bytes short of its announced length. The part that did arrive is
        // dropped, so a caller cannot mistake half a JSON text for an answer.
        server_->answer.missingBytes = 40;
        ApiRequest request;
        request.path = "/desktop/theme-leaders";
        const ApiResponse response = send(request);
        QCOMPARE(response.outcome, Outcome::TransportFailure);
        QVERIFY(response.body.isEmpty());
    }

    void bodyWithoutLengthEndsAtClose() {
        // Without a Content-Length the closing connection marks the end of the body, so here a
        // close is a normal finish, unlike in the truncated case above.
        server_->answer.sendContentLength = false;
        server_->answer.chunks = {"[1,", "2]"};
        ApiRequest request;
        request.path = "/x";
        QCOMPARE(send(request).body, QByteArray("[1,2]"));
    }

    void oversizedBodyIsRefused() {
        // 65,536 bytes against a limit of 1,024.
        server_->answer.chunks = {QByteArray(64 * 1024, 'x')};
        ApiRequest request;
        request.path = "/big";
        request.maxBodyBytes = 1024;
        const ApiResponse response = send(request);
        QCOMPARE(response.outcome, Outcome::TransportFailure);
        QCOMPARE(response.errorString, QStringLiteral("Response body too large"));
    }

    void refusedConnectionIsATransportFailure() {
        // The address is taken before the server is deleted, so that the request goes to a port
        // where nothing listens any more.
        const QString base = server_->baseUrl();
        delete server_;
        // A failing QCOMPARE returns at once and skips the new server below; with a null pointer
        // the delete in cleanup() then does nothing instead of deleting twice.
        server_ = nullptr;
        ApiRequest request;
        request.url = QUrl(base + "/nobody-home");
        QCOMPARE(send(request).outcome, Outcome::TransportFailure);
        server_ = new ScriptedHttpServer;
    }

    void absoluteUrlTakesQueryToo() {
        server_->answer.chunks = {"{}"};
        ApiRequest request;
        request.url = QUrl(server_->baseUrl() + "/updates/primary/version.json");
        // The query map is added to a full URL just as to a path, with the space in "1 2" sent as
        // %20.
        request.query = {{"t", "1 2"}};
        QCOMPARE(send(request).status, 200);
        QCOMPARE(server_->requests.first().target,
                 QByteArray("/updates/primary/version.json?t=1%202"));
    }

    // A widget says it is going from its own destructor, before a guard of it reads null: the
    // answer must still not reach it.
    void noCallbackAfterTheCallerIsGone_data() {
        QTest::addColumn<bool>("widget");
        QTest::newRow("object") << false;
        QTest::newRow("widget") << true;
    }
    void noCallbackAfterTheCallerIsGone() {
        QFETCH(bool, widget);
        server_->answer.delayBeforeHeadMs = 200;
        server_->answer.chunks = {"{}"};
        QObject *caller = widget ? new QWidget : new QObject;
        int calls = 0;
        ApiRequest request;
        request.path = "/x";
        // Calls the client directly, because send() above names the test object as the caller and
        // ends the process if no callback comes.
        client_->send(request, caller, [&](const ApiResponse &) { ++calls; });
        // The caller is deleted about 50 ms in, with the request under way and the answer due at
        // 200 ms. The second wait runs to about 450 ms, long enough for a wrongly delivered
        // callback to be counted.
        QTest::qWait(50);
        delete caller;
        QTest::qWait(400);
        QCOMPARE(calls, 0);
    }
};

// The widget row needs a QApplication, which QTEST_MAIN sets up when the test is built with Qt
// Widgets.
QTEST_MAIN(ApiClientTest)
#include "test_api_client.moc"
