// The signed-in board endpoints against velka-sim over loopback: the board of leading themes
// and one theme's stocks, through every fault the service can meet.
#include "client_sim_fixture.h"
#include "service_fault_rows.h"
#include "services/theme_board_service.h"

using velka::services::BoardAnswer;
using velka::services::ServiceResult;
using velka::services::ThemeBoardService;
using velka::services::ThemeStocksAnswer;
using velka::services::TokenSource;
using velka::test::awaitOnce;

namespace {

constexpr char kEmail[] = "board@velka.test";

} // namespace

// init() gives each slot run a fresh simulator and session and cleanup() removes the simulator, so
// faults and recorded requests do not leak from one row into the next.
class BoardSimTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    QString token_;

    // Uses an address other than kEmail, because a new session for kEmail would end the one held
    // in token_. Returns -1 when no theme on the board has an id.
    qint64 someThemeId() {
        for (const auto &theme : fixture_.boardThemes(QStringLiteral("other@velka.test")))
            if (theme.themeId)
                return *theme.themeId;
        return -1;
    }

private slots:
    void init() {
        QVERIFY(fixture_.start());
        // The simulator issues the token, so it must be running first, and a token from an earlier
        // slot is of no use to it.
        token_ = fixture_.sim->issueSessionToken(kEmail);
    }
    void cleanup() { fixture_.stop(); }

    void faults_data() {
        addFaultColumns();
        // The status prefix is empty because the board service reports the bare number, such as
        // "503", as its message.
        addFaultRows("board", "theme-leaders", QString());
        addFaultRows("stocks", "theme-stocks", QString());
    }
    void faults() {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(Expect, expect);
        QFETCH(QString, message);
        QFETCH(Timing, timing);
        // Looked up before the fault is set: the lookup reads the board, and a fault on
        // theme-leaders would break it as well.
        const qint64 themeId = someThemeId();
        QVERIFY(themeId >= 0);
        QVERIFY(fixture_.fault(endpoint, fault));
        const TokenSource token = fixedToken(token_);

        // A failed QVERIFY or QCOMPARE in here leaves just the lambda, not the slot. That is why
        // the code after each call tests result again before using it. The parameter is auto
        // because the two endpoints return different answer types.
        const auto check = [&](const auto &result) {
            QVERIFY(result);
            QCOMPARE(outcomeOf(*result), expect);
            // An empty message in the table means that the wording is not checked.
            if (!result->ok() && !message.isEmpty())
                QCOMPARE(result->error().message, message);
            // Takes the number from the fault text itself: "status:503" split at ":" leaves "503",
            // hence 503.
            if (expect == Expect::Status)
                QCOMPARE(result->error().status, fault.section(':', 1).toInt());
        };
        if (endpoint == "theme-leaders") {
            // The helper gets the service's own kDeadline, so these rows follow along when that
            // constant changes.
            const auto result = awaitAroundDeadline<ServiceResult<BoardAnswer>>(
                *fixture_.sim, timing, ThemeBoardService::kDeadline,
                [&](auto done) { ThemeBoardService::getBoard(token, this, std::move(done)); });
            check(result);
            if (result && result->ok()) {
                QVERIFY(!result->value().themes.isEmpty());
                QVERIFY(result->value().asOf);
            }
        } else {
            const auto result = awaitAroundDeadline<ServiceResult<ThemeStocksAnswer>>(
                *fixture_.sim, timing, ThemeBoardService::kDeadline, [&](auto done) {
                    ThemeBoardService::getThemeStocks(themeId, token, this, std::move(done));
                });
            check(result);
            if (result && result->ok()) {
                QVERIFY(!result->value().stocks.isEmpty());
                QVERIFY(result->value().asOf);
            }
        }
        if (timing != Timing::Prompt)
            return; // the simulator records a request only once it starts to answer
        const auto request = fixture_.sim->lastRequest();
        // The theme lookup made a request too, but an earlier one, so the last request belongs to
        // the call above. It must carry both the session and the API key.
        QCOMPARE(request.endpoint, endpoint);
        QCOMPARE(request.header("authorization"), "Bearer " + token_.toUtf8());
        QCOMPARE(request.header("x-api-key"), QByteArray(ClientSimFixture::kApiKey));
    }

    // Both answers carry their time in another form; each arrives as this machine's local
    // time of the same instant.
    void asOfIsLocalTime() {
        const auto board = awaitOnce<ServiceResult<BoardAnswer>>([&](auto done) {
            ThemeBoardService::getBoard(fixedToken(token_), this, std::move(done));
        });
        QVERIFY(board && board->ok() && board->value().asOf);
        // Checked apart from the instant, since secsTo compares instants and would accept the same
        // moment expressed in UTC.
        QCOMPARE(board->value().asOf->timeSpec(), Qt::LocalTime);
        // Allows ten minutes either way. A time zone misread by nine hours would be 32400 seconds
        // out and fail.
        QVERIFY(qAbs(board->value().asOf->secsTo(QDateTime::currentDateTime())) < 600);

        const auto stocks = awaitOnce<ServiceResult<ThemeStocksAnswer>>([&](auto done) {
            // Runs a board lookup of its own before the stocks request goes out; token_ stays
            // valid because that lookup uses another account.
            ThemeBoardService::getThemeStocks(someThemeId(), fixedToken(token_), this,
                                              std::move(done));
        });
        QVERIFY(stocks && stocks->ok() && stocks->value().asOf);
        QCOMPARE(stocks->value().asOf->timeSpec(), Qt::LocalTime);
        QVERIFY(qAbs(stocks->value().asOf->secsTo(QDateTime::currentDateTime())) < 600);
    }

    // Without a stored session nothing is sent; a replaced session is the service's 401.
    void sessionProblems() {
        // Makes the count of 0 below speak for the call without a session alone.
        fixture_.sim->clearRequests();
        const auto none = awaitOnce<ServiceResult<BoardAnswer>>([&](auto done) {
            ThemeBoardService::getBoard(fixedToken(std::nullopt), this, std::move(done));
        });
        QVERIFY(none && !none->ok());
        // The missing session is still reported through the callback, as an error of the service,
        // even though no request leaves.
        QCOMPARE(outcomeOf(*none), Expect::Transport);
        QCOMPARE(fixture_.sim->requestCount(), 0);

        const QString replaced = token_;
        // The new token is deliberately not stored: the copy above has to remain the one that was
        // replaced.
        fixture_.sim->issueSessionToken(kEmail); // signing in again ends the first session
        const auto old = awaitOnce<ServiceResult<BoardAnswer>>([&](auto done) {
            ThemeBoardService::getBoard(fixedToken(replaced), this, std::move(done));
        });
        QVERIFY(old && !old->ok());
        QCOMPARE(old->error().status, 401);
        QCOMPARE(old->error().message, "401");
    }
};

QTEST_GUILESS_MAIN(BoardSimTest)
#include "test_board_sim.moc"
