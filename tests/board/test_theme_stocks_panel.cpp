// A theme's stocks panel over the real root, loading from velka-sim or from a server that
// answers fixed bytes.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/board/chart_request.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/stock_day_bar.h"
#include "desktop/board/theme_stocks_panel.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "scripted_http_server.h"
#include "services/theme_board_service.h"
#include "theme/desktop_palette.h"
#include "theme/theme_scope.h"
#include "themed_root.h"
#include "widgets/load_state_view.h"
#include "widgets/overlay_host.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

using namespace std::chrono_literals;
using velka::app::VelkaDesktopApp;
using velka::desktop::LoadStateView;
using velka::desktop::OverlayRoute;
using velka::desktop::board::setChartOpener;
using velka::desktop::board::showThemeStocksPanel;
using velka::desktop::board::SidePanel;
using velka::desktop::board::ThemeStockRow;
using velka::desktop::board::ThemeStocksInfo;
using velka::desktop::board::ThemeStocksPanel;
using velka::models::DesktopStock;
using velka::services::ThemeBoardService;
using velka::services::ThemeStocksAnswer;
using velka::services::TokenSource;
using velka::theme::Brightness;
using velka::theme::DesktopPalette;
using State = velka::desktop::LoadStateView::State;

// Lets State travel through the QTest data table as a QVariant, which the "state" column of
// fixedAnswers_data needs. The macro specializes a Qt template, so it has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(velka::desktop::LoadStateView::State)

namespace {

// looks() measures against this size: the panel's frame must touch the right edge, x = 1099, and
// be as tall as the window, 760.
constexpr QSize kWindow(1100, 760);

// One stock object as the service writes it.
QByteArray stockJson(const char *code, const char *name, double close, double changeRate,
                     double amount) {
    // The price before the change, from which open, high and low are built so that they agree with
    // the rate. For 182000 at 12.5 %: previous is 161778, open lies half way up at 171889, high is
    // 183820 (1 % over the larger of the two) and low 160160 (1 % under the smaller).
    const double previous = close / (1 + changeRate / 100);
    // The first arg() call fills %1 and %2 together, and each later one fills the lowest marker
    // left, so the calls must stay in the order of the numbers and a name must not hold a marker
    // such as %3 itself. Format 'f' writes 1.2e12 out as 1200000000000, without an exponent.
    return QStringLiteral(R"({"code":"%1","name":"%2","close":%3,"changeRate":%4,"open":%5,)"
                          R"("high":%6,"low":%7,"amount":%8,"surge":false,"isNew":false})")
        .arg(QLatin1String(code), QString::fromUtf8(name))
        .arg(close, 0, 'f', 0)
        .arg(changeRate, 0, 'f', 2)
        .arg(previous * (1 + changeRate / 200), 0, 'f', 0)
        .arg(qMax(close, previous) * 1.01, 0, 'f', 0)
        .arg(qMin(close, previous) * 0.99, 0, 'f', 0)
        .arg(amount, 0, 'f', 0)
        .toUtf8();
}

// A theme's stocks in the service's order: the limit-up stock first, one unchanged, one down.
QByteArray fixedStocks() {
    // Tests pick these stocks by index: 0 for the filled rate box, 1 for a plain rise, 3 for both
    // 0 % and the name too long for its row, 4 for a fall. The count of six also stands in the
    // expected information texts, so adding or moving a stock means changing fixedAnswers_data,
    // rowClickOpensChart_data and looks().
    return "[" + stockJson("005930", "삼성전자", 71200, 29.99, 1.2e12) + "," +
           stockJson("000660", "SK하이닉스", 182000, 12.5, 8.5e11) + "," +
           stockJson("042700", "한미반도체", 98700, 4.21, 2.1e11) + "," +
           stockJson("058470", "리노공업아주긴이름의반도체검사장비와테스트소켓주식회사", 201500, 0,
                     3.4e10) +
           "," + stockJson("240810", "원익IPS", 31250, -2.35, 9.9e10) + "," +
           stockJson("036930", "주성엔지니어링", 27800, -0.5, 4.2e10) + "]";
}
// Marks rows 0, 2 and 4 of fixedStocks(). 999999 is in no fixed answer, so it must not lead to a
// row or a mark.
const QSet<QString> kFixedOnCard = {"005930", "042700", "240810", "999999"};

// The arguments of one call to the chart opener, kept so that a test can compare them after the
// click. The fields stand in the order of the opener's parameters, because rowClickOpensChart
// fills them by position.
struct ChartCall {
    QWidget *context = nullptr;
    QString code;
    QString name;
    double changeRate = 0;
    double close = 0;
};

} // namespace

// A test that opens a panel first settles which server answers, then shows the root, opens the
// panel and waits on its load state with a QTRY macro, which keeps the event loop turning. init()
// and cleanup() run around every data row, so nothing stored in the members carries over from one
// row to the next.
class ThemeStocksPanelTest : public QObject {
    Q_OBJECT

    // Each test starts from fresh preferences: one may change the stored text size.
    std::unique_ptr<QTemporaryDir> preferences_;
    // Started for every test, including those that then point the client at scripted_ instead.
    ClientSimFixture fixture_;
    // Null unless the test called useScripted().
    std::unique_ptr<ScriptedHttpServer> scripted_;
    // Owns the window a test works in; widgets that a test creates with it as parent are deleted
    // with it in cleanup().
    std::unique_ptr<VelkaDesktopApp> root_;
    // What the panels' token source hands out; a test may change it between loads.
    QString token_;

    // The lambda reads token_ when it is asked, not when the source is made, so a token changed
    // between two loads is used by the second one. It calls done before returning, and it holds a
    // pointer to this test object.
    TokenSource tokenSource() {
        return
            [this](QObject *, std::function<void(std::optional<QString>)> done) { done(token_); };
    }

    // Returns the outcome instead of checking it here: QVERIFY only leaves the function it stands
    // in, so the test itself has to wrap the call to stop when there is no root.
    bool showRoot(Brightness brightness = Brightness::Light) {
        root_ = showThemedRoot(kWindow, brightness);
        return root_ != nullptr;
    }

    // The client talks to a server that answers every request with answer.
    void useScripted(const ScriptedHttpServer::Answer &answer) {
        // The server has to exist before the configuration is loaded, since the base URL is asked
        // from it. Tests call this before showRoot(), so the root starts with the scripted
        // address.
        scripted_ = std::make_unique<ScriptedHttpServer>();
        scripted_->answer = answer;
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + scripted_->baseUrl() +
                                                "\nAPI_KEY=k\n");
    }
    // Sends the whole body as one chunk and leaves the other fields of the answer at their
    // defaults; looks() then sets the status and closeWhileLoadingDropsTheAnswer() the delay.
    static ScriptedHttpServer::Answer okAnswer(const QByteArray &body) {
        ScriptedHttpServer::Answer answer;
        answer.chunks = {body};
        return answer;
    }

    // Either all three pointers are set or all are null, so checking panel alone is enough before
    // using route or frame.
    struct Opened {
        OverlayRoute *route = nullptr;
        SidePanel *frame = nullptr;
        ThemeStocksPanel *panel = nullptr;
    };
    // Opens the panel as the app would and walks from the route to the frame and from the frame to
    // its body. The casts yield null if either is of another type.
    Opened open(const QSet<QString> &onCard, qint64 themeId, const QString &name) {
        Opened opened;
        opened.route =
            showThemeStocksPanel(root_->firstScreen(), onCard, themeId, name, tokenSource());
        if (opened.route == nullptr)
            return {};
        opened.frame = qobject_cast<SidePanel *>(opened.route->content());
        opened.panel = opened.frame != nullptr
                           ? qobject_cast<ThemeStocksPanel *>(opened.frame->body())
                           : nullptr;
        // A break anywhere in the chain gives an empty Opened, never a half-filled one.
        return opened.panel != nullptr ? opened : Opened{};
    }

    // A theme of the live board with an id, and the codes its card shows (the first four).
    struct BoardTheme {
        // Stays -1 when the board has no theme with an id; the tests check for id >= 0 before they
        // go on.
        qint64 id = -1;
        QString name;
        QSet<QString> onCard;
    };
    // Takes the first theme that has an id, since the stocks are requested by id and a theme
    // without one cannot be opened.
    BoardTheme boardTheme() {
        for (const auto &theme : fixture_.boardThemes(QStringLiteral("board@velka.test"))) {
            if (!theme.themeId)
                continue;
            BoardTheme picked{*theme.themeId, theme.themeName, {}};
            // The qMin covers themes with fewer than four stocks, where all of them are on the
            // card.
            for (qsizetype i = 0; i < qMin<qsizetype>(4, theme.stocks.size()); ++i)
                picked.onCard.insert(theme.stocks[i].code);
            return picked;
        }
        return {};
    }

    // What the service answers for the theme now; the stocks endpoint leaves the market still.
    std::optional<ThemeStocksAnswer> serverStocks(qint64 themeId) {
        // Turns the callback into a plain return value. No answer at all and an answer with an
        // error both become nullopt, so the caller has one thing to check. The call is a real
        // request to the simulator and is part of its request count.
        const auto result =
            velka::test::awaitOnce<velka::services::ServiceResult<ThemeStocksAnswer>>(
                [&](auto done) {
                    ThemeBoardService::getThemeStocks(themeId, tokenSource(), this,
                                                      std::move(done));
                });
        if (!result || !result->ok())
            return std::nullopt;
        return result->value();
    }

    // Keeps the order of the rows, so comparing two such lists checks the order as well as the
    // codes.
    static QStringList codesOf(const QList<ThemeStockRow *> &rows) {
        QStringList codes;
        for (const ThemeStockRow *row : rows)
            codes << row->stock().code;
        return codes;
    }

private slots:
    // Runs once, before all tests. If the font cannot be loaded, QTest runs none of them, which
    // matters because text heights and pixel counts are checked further down.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QVERIFY(preferences_->isValid());
        // setPath() does not reach QSettings objects that already exist, so it is called before
        // the test shows its root.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
        QVERIFY(fixture_.start());
        // The same account is used by failuresOfferRetry(), which replaces this session by asking
        // for another token.
        token_ = fixture_.sim->issueSessionToken(QStringLiteral("x@velka.test"));
        QVERIFY(!token_.isEmpty());
    }

    // Runs after a failed test too. The opener goes first because the one set by
    // rowClickOpensChart() refers to a local list that no longer exists by now. The root goes
    // before the servers, so that they outlast the widgets that may still be waiting on them.
    void cleanup() {
        setChartOpener({});
        root_.reset();
        scripted_.reset();
        fixture_.stop();
    }

    // The server's list in its order, the card's stocks marked; a code on the card that the
    // server no longer lists is absent, a listed one not on the card unmarked.
    void loadsTheServersList() {
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        // Asked before the panel opens, so the panel's rows can be compared with a list fetched
        // independently of it.
        const auto expected = serverStocks(theme.id);
        QVERIFY(expected);
        QSet<QString> onCard = theme.onCard;
        // A card code that is not in the server's list. It makes onCard one larger than
        // theme.onCard, and the count of marked rows below must match the smaller set.
        onCard.insert(QStringLiteral("999999"));
        QVERIFY(showRoot());

        const Opened opened = open(onCard, theme.id, theme.name);
        QVERIFY(opened.panel);
        QCOMPARE(opened.frame->title(), theme.name);
        QTRY_COMPARE(opened.panel->loadState()->state(), State::Content);

        QStringList expectedCodes;
        for (const DesktopStock &stock : expected->stocks)
            expectedCodes << stock.code;
        const QList<ThemeStockRow *> rows = opened.panel->rows();
        QCOMPARE(codesOf(rows), expectedCodes);
        int marked = 0;
        for (const ThemeStockRow *row : rows) {
            QCOMPARE(row->isMarked(), onCard.contains(row->stock().code));
            // The tag takes up room only in a marked row; an unmarked one reports an empty
            // rectangle.
            QCOMPARE(row->tagRect().isEmpty(), !row->isMarked());
            marked += row->isMarked();
        }
        // Equal only if every stock on the card was found in the list and the added 999999 marked
        // nothing. With four stocks on the card this is 4, although onCard holds 5.
        QCOMPARE(marked, theme.onCard.size());
        // Makes sure the loop above met unmarked rows as well; otherwise half of its checks would
        // not have been put to use.
        QVERIFY2(marked < rows.size(), "the theme lists stocks beyond its card");

        QVERIFY(opened.panel->info()->isVisible());
        QVERIFY(expected->asOf);
        // Built with the panel's own infoText(), so this checks the count and time handed to it.
        // The wording itself is compared with literal text in fixedAnswers().
        QCOMPARE(opened.panel->info()->text(),
                 ThemeStocksPanel::infoText(rows.size(), expected->asOf));

        const auto request = fixture_.sim->lastRequest(
            QStringLiteral("/desktop/theme-leaders/%1/stocks").arg(theme.id));
        QCOMPARE(request.method, QStringLiteral("GET"));
        QCOMPARE(request.header("authorization"), "Bearer " + token_.toUtf8());
        QCOMPARE(fixture_.sim->requestCount(request.path), 2); // ours, then the panel's
    }

    // Fixed answers: the information text with and without a time, an empty theme, and bodies
    // that fail to read.
    void fixedAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("info"); // empty: no information text
        const QString note = QStringLiteral("\n카드의 실시간 시세와 시각이 다를 수 있습니다.");
        // The panel shows local time, so the expected text is converted on the machine running the
        // test rather than written out. 00:07 UTC reads "3/5 09:07" at UTC+9 and "3/5 00:07" at
        // UTC.
        const QString utcTime =
            QDateTime::fromString(QStringLiteral("2024-03-05T00:07:00.000Z"), Qt::ISODateWithMs)
                .toLocalTime()
                .toString(QStringLiteral("M/d HH:mm"));
        QTest::newRow("asOf UTC") << R"({"asOf":"2024-03-05T00:07:00.000Z","stocks":)" +
                                         fixedStocks() + "}"
                                  << State::Content
                                  << QStringLiteral("6종목 · 시세 기준 ") + utcTime + note;
        // The offset must be honoured before converting: 09:05+09:00 is 00:05 UTC, so a machine on
        // UTC expects "11/25 00:05".
        QTest::newRow("asOf with offset")
            << R"({"asOf":"2024-11-25T09:05:00+09:00","stocks":)" + fixedStocks() + "}"
            << State::Content
            << QStringLiteral("6종목 · 시세 기준 ") +
                   QDateTime::fromString(QStringLiteral("2024-11-25T09:05:00+09:00"), Qt::ISODate)
                       .toLocalTime()
                       .toString(QStringLiteral("M/d HH:mm")) +
                   note;
        QTest::newRow("no asOf") << R"({"stocks":)" + fixedStocks() + "}" << State::Content
                                 << QStringLiteral("6종목") + note;
        // A time that cannot be read is treated like a missing one: the stocks still show and only
        // the time is left out of the text.
        QTest::newRow("asOf not a time") << R"({"asOf":"soon","stocks":)" + fixedStocks() + "}"
                                         << State::Content << QStringLiteral("6종목") + note;
        // An empty list is a valid answer with a message of its own, not a failure, and shows no
        // information text even though asOf is present.
        QTest::newRow("no stocks") << QByteArray(R"({"asOf":"2024-03-05T00:07:00Z","stocks":[]})")
                                   << State::Message << QString();
        QTest::newRow("stocks not a list")
            << QByteArray(R"({"stocks":{}})") << State::Failed << QString();
        // One incomplete stock fails the whole load; the panel does not drop the row and show the
        // rest.
        QTest::newRow("a stock without close")
            << QByteArray(R"({"stocks":[{"code":"1","name":"x","changeRate":1,"open":1,)"
                          R"("high":1,"low":1,"amount":1}]})")
            << State::Failed << QString();
        QTest::newRow("not an object") << QByteArray("[]") << State::Failed << QString();
    }
    void fixedAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(State, state);
        QFETCH(QString, info);
        useScripted(okAnswer(body));
        QVERIFY(showRoot());
        const Opened opened = open(kFixedOnCard, 7, QStringLiteral("반도체"));
        QVERIFY(opened.panel);
        // Waits for any end state and compares afterwards, so a wrong one is reported at once
        // instead of after the full wait of QTRY_COMPARE.
        QTRY_VERIFY(opened.panel->loadState()->state() != State::Loading);
        QCOMPARE(opened.panel->loadState()->state(), state);
        // One request, also for the rows that end in Failed: the panel has not tried again by
        // itself.
        QCOMPARE(scripted_->requests.size(), 1);
        QCOMPARE(scripted_->requests[0].target, "/desktop/theme-leaders/7/stocks");

        const ThemeStocksInfo *label = opened.panel->info();
        // info() is null, not merely hidden, when there is no list to describe.
        QCOMPARE(label != nullptr, !info.isEmpty());
        if (label != nullptr)
            QCOMPARE(label->text(), info);
        if (state == State::Message) {
            QCOMPARE(opened.panel->loadState()->messageLabel()->text(),
                     QStringLiteral("종목 없음"));
            QVERIFY(opened.panel->loadState()->messageLabel()->isVisible());
            QVERIFY(opened.panel->rows().isEmpty());
        }
        if (state == State::Failed)
            QVERIFY(opened.panel->loadState()->retryButton()->isVisible());
    }

    // Every failure offers the retry; the retry shows the ring again and then the list. A 401
    // is a failure like any other: the session is not ended from here.
    void failuresOfferRetry_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("sessionReplaced");
        QTest::newRow("401") << QStringLiteral("status:401") << false;
        // Sets no fault: here the failure comes from the token, which stops being valid when a
        // second one is issued for the same account.
        QTest::newRow("401 session replaced") << QString() << true;
        QTest::newRow("500") << QStringLiteral("status:500") << false;
        QTest::newRow("malformed") << QStringLiteral("malformed") << false;
        QTest::newRow("dropped") << QStringLiteral("drop") << false;
    }
    void failuresOfferRetry() {
        QFETCH(QString, fault);
        QFETCH(bool, sessionReplaced);
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        QVERIFY(fixture_.fault(QStringLiteral("theme-stocks"), fault));
        const QString staleToken = token_;
        // The new token is only checked, not stored, so the panel goes on to load with the
        // replaced one.
        if (sessionReplaced)
            QVERIFY(!fixture_.sim->issueSessionToken(QStringLiteral("x@velka.test")).isEmpty());
        token_ = staleToken;
        QVERIFY(showRoot());

        const Opened opened = open(theme.onCard, theme.id, theme.name);
        QVERIFY(opened.panel);
        LoadStateView *state = opened.panel->loadState();
        QTRY_COMPARE(state->state(), State::Failed);
        QPushButton *retry = state->retryButton();
        QVERIFY(retry->isVisible());
        QCOMPARE(retry->text(), QStringLiteral("종목을 불러오지 못했습니다. 다시 시도"));
        QVERIFY(retry->isEnabled());
        QVERIFY(opened.route->isOpen());
        // The session begun by the second token must survive the panel's 401.
        if (sessionReplaced)
            QVERIFY(fixture_.sim->hasActiveSession(QStringLiteral("x@velka.test")));

        // The cause has to be gone before the click: the fault is cleared and, for a replaced
        // session, token_ gets a valid token, which the token source hands out on the next load.
        fixture_.sim->clearFault(QStringLiteral("theme-stocks"));
        if (sessionReplaced)
            token_ = fixture_.sim->issueSessionToken(QStringLiteral("x@velka.test"));
        QTest::mouseClick(retry, Qt::LeftButton);
        // Checked right after the click, before the event loop is given time to bring in the
        // answer, so the retry must switch to Loading within the click itself.
        QCOMPARE(state->state(), State::Loading);
        QVERIFY(!retry->isVisible());
        QTRY_COMPARE(state->state(), State::Content);
        QVERIFY(!opened.panel->rows().isEmpty());
        QCOMPARE(opened.panel->info()->isVisible(), true);
    }

    // No answer within 20 s of the clock: the retry button, not a moment earlier.
    void timeOutOffersRetry() {
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        // Ten minutes of delay, far beyond the life of the test, so only the deadline can end the
        // load.
        QVERIFY(fixture_.fault(QStringLiteral("theme-stocks"), QStringLiteral("delay:600000")));
        QVERIFY(showRoot());
        // In place before the panel opens, so that the timer for the deadline starts on this clock
        // and the test need not wait for real seconds.
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);

        const Opened opened = open(theme.onCard, theme.id, theme.name);
        QVERIFY(opened.panel);
        // The deadline must be running before time is moved; an advance made earlier would not
        // count towards it.
        QTRY_VERIFY(clock.activeTimerCount() > 0);
        clock.advance(ThemeBoardService::kDeadline - 1ms);
        // Real time for queued events to be handled, so that a failure raised too early would show
        // in the next check.
        QTest::qWait(10);
        QCOMPARE(opened.panel->loadState()->state(), State::Loading);
        clock.advance(1ms);
        QTRY_COMPARE(opened.panel->loadState()->state(), State::Failed);
        QVERIFY(opened.panel->loadState()->retryButton()->isVisible());
    }

    // A click anywhere on a row opens the chart with the row's code, name, rate and close.
    void rowClickOpensChart_data() {
        QTest::addColumn<int>("index");
        // Measuring from the right or the bottom keeps a point on its target when the row's size
        // changes.
        QTest::addColumn<QPoint>("at"); // from the row's top left; negative from its right
        QTest::newRow("marked row, on the name") << 0 << QPoint(20, 16);
        QTest::newRow("unmarked row, on the day bar") << 1 << QPoint(-30, -12);
        QTest::newRow("row at 0 %, in the gap") << 3 << QPoint(-160, 40);
    }
    void rowClickOpensChart() {
        QFETCH(int, index);
        QFETCH(QPoint, at);
        useScripted(okAnswer(R"({"stocks":)" + fixedStocks() + "}"));
        // The opener captures this list by reference, and cleanup() removes the opener after the
        // list is gone, so nothing may click a row in between.
        QList<ChartCall> calls;
        setChartOpener([&calls](QWidget *context, const QString &code, const QString &name,
                                double changeRate, double close) {
            calls << ChartCall{context, code, name, changeRate, close};
        });
        QVERIFY(showRoot());
        const Opened opened = open(kFixedOnCard, 7, QStringLiteral("반도체"));
        QVERIFY(opened.panel);
        QTRY_COMPARE(opened.panel->loadState()->state(), State::Content);
        ThemeStockRow *row = opened.panel->rows().value(index);
        QVERIFY(row);
        // For a row 400 px wide, an x of -30 becomes 370 and an x of 20 stays 20; y works the same
        // way with the height.
        const QPoint point(at.x() >= 0 ? at.x() : row->width() + at.x(),
                           at.y() >= 0 ? at.y() : row->height() + at.y());
        // A point outside the row would make the test fail for the wrong reason, so a change in
        // the row's size shows up here first.
        QVERIFY(row->rect().contains(point));

        QTest::mouseClick(row, Qt::LeftButton, {}, point);
        QCOMPARE(calls.size(), 1);
        const DesktopStock &stock = row->stock();
        QCOMPARE(calls[0].code, stock.code);
        QCOMPARE(calls[0].name, stock.name);
        QCOMPARE(calls[0].changeRate, stock.changeRate);
        QCOMPARE(calls[0].close, stock.close);
        // The context handed to the opener must belong to the root's window.
        QVERIFY(calls[0].context != nullptr && calls[0].context->window() == root_->window());
        QVERIFY(opened.route->isOpen());
    }

    // Closing while the load is under way completes the route at once; the answer that comes
    // while the panel slides out changes nothing on it.
    void closeWhileLoadingDropsTheAnswer() {
        ScriptedHttpServer::Answer late = okAnswer(R"({"stocks":)" + fixedStocks() + "}");
        // Long enough to close the panel while the request is out; the checks on answersStarted
        // confirm that order.
        late.delayBeforeHeadMs = 250;
        useScripted(late);
        QVERIFY(showRoot());
        // The slide is what keeps the panel alive after close(), and this test is about the answer
        // arriving during that time.
        root_->overlayHost()->setTransitionsEnabled(true);

        const Opened opened = open(kFixedOnCard, 7, QStringLiteral("반도체"));
        QVERIFY(opened.panel);
        // Turns null when the panel is deleted, which happens at the end of the slide and is
        // awaited below.
        QPointer<ThemeStocksPanel> panel = opened.panel;
        QSignalSpy closed(opened.route, &OverlayRoute::closed);
        QTRY_COMPARE(scripted_->requests.size(), 1);
        QCOMPARE(scripted_->answersStarted, 0);
        QCOMPARE(panel->loadState()->state(), State::Loading);
        opened.route->close();
        // No event loop turn lies between close() and this check, so the signal must have come
        // from within the call.
        QCOMPARE(closed.size(), 1);

        // Hold the panel on screen, mid-slide, until the answer has arrived and been read.
        QVariantAnimation *slide = nullptr;
        for (auto *animation : opened.frame->parentWidget()->findChildren<QVariantAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                slide = animation;
        QVERIFY(slide);
        // Without the pause the slide could end, and the panel be deleted, before the delayed
        // answer arrives, and the checks below would have nothing to look at.
        slide->pause();
        QTRY_COMPARE(scripted_->answersStarted, 1);
        // answersStarted tells only that the server has begun to send; the wait gives the client
        // time to receive and handle it.
        QTest::qWait(50);
        QVERIFY(panel);
        QCOMPARE(panel->loadState()->state(), State::Loading);
        QVERIFY(panel->rows().isEmpty());
        QVERIFY(panel->info() == nullptr);

        slide->resume();
        QTRY_VERIFY(panel.isNull());
        // Still one: the end of the slide must not report the closing a second time.
        QCOMPARE(closed.size(), 1);
    }

    // A theme name or a stock name over several lines reads as one line, its breaks as
    // spaces, in the header and in a row: at whole and at fractional device pixel ratios.
    void namesShowOnOneLine_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.25, 1.5})
            QTest::addRow("line feed, %.2f", ratio) << QStringLiteral("\n") << ratio;
        // Two characters that must give one space, since the result is compared with a name
        // holding a single space.
        QTest::newRow("CR LF") << QStringLiteral("\r\n") << 1.25;
        QTest::newRow("line separator") << QStringLiteral("\u2028") << 1.5;
    }
    void namesShowOnOneLine() {
        QFETCH(QString, lineBreak);
        QFETCH(qreal, ratio);
        QVERIFY(showRoot());
        // Draws a header and a row whose names differ only in gap. Everything else is the same on
        // both calls, so any difference between the images comes from the gap. The root owns the
        // widgets.
        const auto shown = [&](const QString &gap) {
            auto *frame = new SidePanel(QStringLiteral("반도체") + gap + QStringLiteral("장비"),
                                        QStringLiteral("테마 종목 · 등락률 순"), root_.get());
            frame->resize(SidePanel::Metrics::width, 120);
            DesktopStock stock;
            stock.code = QStringLiteral("005930");
            stock.name = QStringLiteral("삼성") + gap + QStringLiteral("전자");
            stock.close = 71200;
            stock.changeRate = 1.25;
            stock.open = 70500;
            stock.high = 71800;
            stock.low = 70100;
            stock.amount = 1.2e12;
            auto *row = new ThemeStockRow(stock, true, root_.get());
            row->resize(400, row->height());
            return std::pair{renderedAt(frame, ratio), renderedAt(row, ratio)};
        };
        const auto [brokenHeader, brokenRow] = shown(lineBreak);
        const auto [header, row] = shown(QStringLiteral(" "));
        // Equal images mean that the break neither starts a second line nor leaves a mark or a
        // wider gap.
        QCOMPARE(brokenHeader, header);
        QCOMPARE(brokenRow, row);
    }

    // A larger text size, while the panel is open, grows the rows and the information text;
    // the day bar stays at the row's foot.
    void followsTheTextSize() {
        useScripted(okAnswer(R"({"asOf":"2024-03-05T05:30:00Z","stocks":)" + fixedStocks() + "}"));
        QVERIFY(showRoot());
        const Opened opened = open(kFixedOnCard, 7, QStringLiteral("반도체"));
        QVERIFY(opened.panel);
        QTRY_COMPARE(opened.panel->loadState()->state(), State::Content);
        ThemeStockRow *row = opened.panel->rows().value(0);
        ThemeStocksInfo *info = opened.panel->info();
        const int rowHeight = row->height();
        const int infoHeight = info->height();
        // QRect::bottom() is top + height - 1, so 1 is added to get the edge where the padding
        // begins.
        QCOMPARE(row->dayBar()->geometry().bottom() + 1,
                 rowHeight - ThemeStockRow::Metrics::paddingY);

        root_->cardSettings()->setTextSize(4);
        QCoreApplication::processEvents();
        QTRY_VERIFY(row->height() >= rowHeight + 8); // two lines of 14 and 13 px, 25 % larger
        QCOMPARE(row->dayBar()->geometry().bottom() + 1,
                 row->height() - ThemeStockRow::Metrics::paddingY);
        // The bar keeps its 6 px at the larger text size; only its position moves with the row's
        // foot.
        QCOMPARE(row->dayBar()->height(), 6);
        QTRY_VERIFY(info->height() >= infoHeight + 8);
        saveTestScreenshot(root_->grab().toImage(),
                           QStringLiteral("theme_stocks_panel_loaded_xlarge_light"));
    }

    // The loaded, empty and failed panel in both themes, with the colours a user sees.
    void looks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray loaded =
            R"({"asOf":"2024-03-05T05:30:00.000Z","stocks":)" + fixedStocks() + "}";
        // Three states in two brightnesses give six rows, and name and mode together make up the
        // screenshot's file name.
        for (const bool dark : {false, true}) {
            const char *mode = dark ? "dark" : "light";
            QTest::addRow("loaded %s", mode) << QStringLiteral("loaded") << dark << 200 << loaded;
            QTest::addRow("empty %s", mode)
                << QStringLiteral("empty") << dark << 200 << QByteArray(R"({"stocks":[]})");
            QTest::addRow("failed %s", mode)
                << QStringLiteral("failed") << dark << 500 << QByteArray(R"({"code":"X"})");
        }
    }
    void looks() {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ScriptedHttpServer::Answer answer = okAnswer(body);
        answer.status = status;
        useScripted(answer);
        QVERIFY(showRoot(dark ? Brightness::Dark : Brightness::Light));
        const DesktopPalette &palette = dark ? DesktopPalette::dark() : DesktopPalette::light();

        const Opened opened = open(kFixedOnCard, 7, QStringLiteral("반도체 소재·부품·장비"));
        QVERIFY(opened.panel);
        // Accepts any end state, because the three kinds of row end differently; what each must
        // show is checked below.
        QTRY_VERIFY(opened.panel->loadState()->state() != State::Loading);
        QCOMPARE(opened.frame->width(), SidePanel::Metrics::width);
        QCOMPARE(opened.frame->height(), kWindow.height());
        QCoreApplication::processEvents();
        const QImage shot = root_->grab().toImage();
        saveTestScreenshot(
            shot, QStringLiteral("theme_stocks_panel_%1_%2").arg(name, dark ? "dark" : "light"));

        // From here on, positions in the window are used directly as pixel positions in the shot,
        // which fits only a shot with one pixel per logical pixel.
        const QRect frame = inWindow(opened.frame, opened.frame->rect());
        QCOMPARE(frame.right(), kWindow.width() - 1);
        QCOMPARE(shot.pixelColor(frame.center().x(), frame.top() + 3), palette.ink);

        if (name == QLatin1String("failed")) {
            QPushButton *retry = opened.panel->loadState()->retryButton();
            QVERIFY(retry->isVisible());
            QCOMPARE(retry->text(), QStringLiteral("종목을 불러오지 못했습니다. 다시 시도"));
            return;
        }
        if (name == QLatin1String("empty")) {
            QVERIFY(opened.panel->loadState()->messageLabel()->isVisible());
            QCOMPARE(opened.panel->loadState()->messageLabel()->text(),
                     QStringLiteral("종목 없음"));
            QVERIFY(opened.panel->info() == nullptr);
            return;
        }

        const QList<ThemeStockRow *> rows = opened.panel->rows();
        QCOMPARE(rows.size(), 6);
        // Read from the theme in force at the row, so the comparison holds in light and dark.
        const QColor surface = velka::theme::ThemeScope::themeOf(rows[0]).colorScheme.surface;
        for (const ThemeStockRow *row : rows) {
            // Backgrounds in the empty middle of the row, under the line above it.
            const QRect area = inWindow(row, row->rect());
            // Four pixels down is clear of the line at the row's top, which is checked separately
            // below.
            const QColor background = shot.pixelColor(area.center().x(), area.top() + 4);
            QCOMPARE(background, row->isMarked() ? palette.softBackground : surface);
            QCOMPARE(row->dayBar()->width(), row->width() - 2 * ThemeStockRow::Metrics::paddingX);
            const QRect tag = inWindow(row, row->tagRect().toAlignedRect());
            // Smoothed glyph edges blend with the background, so only some pixels have the exact
            // text colour. The checks on text therefore ask for a minimum count, not for a certain
            // pixel.
            if (row->isMarked())
                QVERIFY(countColor(shot, tag, palette.muted) > 10);
        }
        // The line between rows.
        const QRect second = inWindow(rows[1], rows[1]->rect());
        QCOMPARE(shot.pixelColor(second.center().x(), second.top()), palette.border);

        // +29.99 %: white on a rise box; +12.50 % in rise; 0 % in textSecondary; below 0 in fall.
        const QRect box = inWindow(rows[0], rows[0]->rateRect().toAlignedRect());
        // Two pixels in from the left edge, to hit the box's fill and not its digits.
        QCOMPARE(shot.pixelColor(box.left() + 2, box.center().y()), palette.rise);
        QVERIFY(countColor(shot, box, QColor(Qt::white)) > 10);
        const auto rateArea = [&](int i) {
            return inWindow(rows[i], rows[i]->rateRect().toAlignedRect());
        };
        QVERIFY(countColor(shot, rateArea(1), palette.rise) > 10);
        // At the left edge of the rate there is plain surface: a rise of 12.5 % colours the digits
        // but gets no box, unlike row 0.
        QCOMPARE(shot.pixelColor(rateArea(1).left(), rateArea(1).center().y()), surface);
        QVERIFY(countColor(shot, rateArea(3), palette.textSecondary) > 10);
        QVERIFY(countColor(shot, rateArea(4), palette.fall) > 10);
        // The information text under the card, in the board's secondary text colour.
        ThemeStocksInfo *info = opened.panel->info();
        const QRect infoArea = inWindow(info, info->rect());
        QVERIFY(infoArea.top() > inWindow(rows[5], rows[5]->rect()).bottom());
        QVERIFY(countColor(shot, infoArea, palette.textSecondary) > 20);
        // The long name is cut before the rate; the name is in textPrimary.
        QVERIFY(rows[3]->nameRect().right() < rows[3]->rateRect().left());
        QVERIFY(countColor(shot, inWindow(rows[3], rows[3]->nameRect().toAlignedRect()),
                           palette.textPrimary) > 10);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ThemeStocksPanelTest)
#include "test_theme_stocks_panel.moc"
