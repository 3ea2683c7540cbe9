// The periodic board page against velka-sim over loopback, on a manual clock: loading,
// refreshing, failing over an earlier board, an expired session, and the header's state.
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/board/column_presets.h"
#include "desktop/board/side_panel.h"
#include "desktop/board/starred_strip.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "desktop/board/theme_leaders_page.h"
#include "font_loader.h"
#include "method_channel.h"
#include "pixel_checks.h"
#include "providers/starred_themes.h"
#include "screenshot_dir.h"
#include "scripted_http_server.h"
#include "services/theme_news.h"
#include "widgets/load_state_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using board_test::ShownRoot;
using velka::clock::ManualClock;
using velka::desktop::LoadStateView;
using velka::desktop::board::StarredStrip;
using velka::desktop::board::ThemeCard;
using velka::desktop::board::ThemeLeadersPage;
using velka::services::TokenSource;
using velka::theme::Brightness;

namespace {

constexpr char kBoardPath[] = "/desktop/theme-leaders";

} // namespace

class ThemeLeadersPageTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<velka::clock::ScopedClock> useClock_;
    ShownRoot shown_;
    int unauthorized_ = 0;

    // The page over the whole root, shown (which starts its first load).
    ThemeLeadersPage *showPage(QSize size = {960, 700}, Brightness brightness = Brightness::Light) {
        if (!shown_.show(size, brightness))
            return nullptr;
        auto *page = new ThemeLeadersPage(
            [this] { ++unauthorized_; }, shown_.root.get(),
            fixedToken(fixture_.sim->issueSessionToken(QStringLiteral("page@velka.test"))),
            clock_.get());
        page->setGeometry(shown_.root->rect());
        page->show();
        page->raise();
        return page;
    }

    int boardRequests() const { return fixture_.sim->requestCount(kBoardPath); }

    static bool settled(ThemeLeadersPage *page) {
        return QTest::qWaitFor([page] { return !page->loading(); }, 5000);
    }

    static QList<qint64> cardIds(const ThemeLeadersPage *page) {
        QList<qint64> list;
        for (const ThemeCard *card : page->grid()->cards())
            list << card->theme().themeId.value_or(-1);
        return list;
    }

    QString stocksPath(qint64 id) const {
        return QStringLiteral("/desktop/theme-leaders/%1/stocks").arg(id);
    }
    int stocksRequests(qint64 id) const { return fixture_.sim->requestCount(stocksPath(id)); }

    // The theme's stocks as the simulator serves them to another reader.
    QJsonArray simStocks(qint64 id) {
        velka::net::ApiRequest request;
        request.path = stocksPath(id);
        request.headers = velka::net::authenticatedHeaders(
            fixture_.sim->issueSessionToken(QStringLiteral("reader@velka.test")));
        request.deadline = std::chrono::seconds(20);
        const auto answer = velka::test::awaitOnce<velka::net::ApiResponse>([&](auto done) {
            velka::net::ApiClient::shared().send(request, nullptr, std::move(done));
        });
        if (!answer || !answer->hasStatus(200))
            return {};
        return QJsonDocument::fromJson(answer->body).object().value("stocks").toArray();
    }

    // A frozen board of `length` themes on a shown page; the last theme starred, then pushed
    // off the board by the simulator's market control and the next load. The strip then
    // holds it. The id and name of that theme, or none.
    std::optional<std::pair<qint64, QString>> pushStarredOff(ThemeLeadersPage *page,
                                                             int length = 5) {
        if (!settled(page) || !page->themes() || page->themes()->size() != length)
            return std::nullopt;
        const velka::models::DesktopTheme last = page->themes()->last();
        if (!last.themeId)
            return std::nullopt;
        shown_.root->starredThemes()->setStarred(*last.themeId, last.themeName, true);
        fixture_.sim->setBoardThemes(length - 2);
        clock_->advance(ThemeLeadersPage::kRefreshInterval);
        if (!QTest::qWaitFor([&] { return page->themes()->size() == length - 2; }, 5000) ||
            !settled(page))
            return std::nullopt;
        return std::make_pair(*last.themeId, last.themeName);
    }

    static QList<qint64> ids(const ThemeLeadersPage *page) {
        QList<qint64> list;
        for (const auto &theme : page->themes().value_or(QList<velka::models::DesktopTheme>{}))
            list << theme.themeId.value_or(-1);
        return list;
    }

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void init() {
        QVERIFY(fixture_.start());
        clock_ = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        useClock_ = std::make_unique<velka::clock::ScopedClock>(*clock_);
        unauthorized_ = 0;
    }
    void cleanup() {
        shown_.root.reset();
        useClock_.reset();
        clock_.reset();
        fixture_.stop();
    }

    // Shown: one load at once, then one per 15 seconds of the clock; the header tells the
    // prices' time; F5 loads as the button does.
    void loadsAndRefreshesOnTheClock() {
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(page->loading());
        QVERIFY(!page->refreshButton()->isEnabled());
        QCOMPARE(page->body()->state(), LoadStateView::State::Loading);
        QVERIFY(settled(page));
        QVERIFY(page->themes() && !page->themes()->isEmpty());
        QCOMPARE(page->body()->state(), LoadStateView::State::Content);
        QCOMPARE(page->grid()->cards().size(), page->themes()->size());
        QVERIFY(page->refreshButton()->isEnabled());
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("장중 주도테마"));
        QCOMPARE(page->refreshButton()->toolTip(), QStringLiteral("새로고침"));
        QVERIFY(page->asOf());
        QCOMPARE(page->statusText()->text(),
                 "시세 기준 " + page->asOf()->toString(QStringLiteral("MM/dd HH:mm")));
        QCOMPARE(boardRequests(), 1);

        clock_->advance(14s);
        QTest::qWait(20);
        QCOMPARE(boardRequests(), 1);
        clock_->advance(1s);
        QVERIFY(settled(page));
        QTRY_COMPARE(boardRequests(), 2);

        QTest::keyClick(page, Qt::Key_F5);
        QVERIFY(settled(page));
        QTRY_COMPARE(boardRequests(), 3);
    }

    // A slow load: the button is off, F5 and a tick in that time are skipped, not queued.
    void oneLoadAtATime() {
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("delay:300")));
        page->refreshButton()->click();
        QVERIFY(page->loading());
        QVERIFY(!page->refreshButton()->isEnabled());
        QTest::keyClick(page, Qt::Key_F5);
        clock_->advance(15s);
        page->load();
        QVERIFY(settled(page));
        QTest::qWait(50);
        QCOMPARE(boardRequests(), 2);
    }

    // After a success, a failure keeps the cards and says so before the old time; the next
    // success clears it. Any status but 200 and 401 is such a failure.
    void failureKeepsTheLastBoard_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("500") << "status:500";
        QTest::newRow("404") << "status:404";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("malformed") << "malformed";
    }
    void failureKeepsTheLastBoard() {
        QFETCH(QString, fault);
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        const QList<ThemeCard *> cards = page->grid()->cards();
        const auto asOf = page->asOf();
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), fault));
        page->load();
        QVERIFY(settled(page));
        QVERIFY(page->error());
        QCOMPARE(page->grid()->cards(), cards);
        QCOMPARE(page->asOf(), asOf);
        QCOMPARE(page->body()->state(), LoadStateView::State::Content);
        QCOMPARE(page->statusText()->text(), "갱신 실패 — 이전 데이터  시세 기준 " +
                                                 asOf->toString(QStringLiteral("MM/dd HH:mm")));

        fixture_.sim->clearFault(QStringLiteral("theme-leaders"));
        page->load();
        QVERIFY(settled(page));
        QVERIFY(!page->error());
        QVERIFY(!page->statusText()->text().startsWith(QStringLiteral("갱신 실패")));
    }

    // The first load fails: the retry button, no status text; it stays while the retry runs.
    void firstFailureShowsRetry() {
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("status:503")));
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        QCOMPARE(page->body()->state(), LoadStateView::State::Failed);
        QCOMPARE(page->body()->retryButton()->text(),
                 QStringLiteral("불러오지 못했습니다. 다시 시도"));
        QVERIFY(page->body()->retryButton()->isVisible());
        QCOMPARE(page->statusText()->text(), QString());
        saveTestScreenshot(shown_.root->grab().toImage(),
                           QStringLiteral("theme_leaders_page_failed_light"));

        fixture_.sim->clearFault(QStringLiteral("theme-leaders"));
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("delay:200")));
        QTest::mouseClick(page->body()->retryButton(), Qt::LeftButton);
        QVERIFY(page->loading());
        QCOMPARE(page->body()->state(), LoadStateView::State::Failed);
        QVERIFY(settled(page));
        QCOMPARE(page->body()->state(), LoadStateView::State::Content);
    }

    // 401: the expired session goes to the shell once; the board and its state stay.
    void unauthorizedLeavesTheState() {
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        const auto themes = ids(page);
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"), QStringLiteral("status:401")));
        page->load();
        QVERIFY(settled(page));
        QCOMPARE(unauthorized_, 1);
        QCOMPARE(ids(page), themes);
        QVERIFY(!page->error());
        QVERIFY(page->refreshButton()->isEnabled());
    }

    // An answer that comes after the page has gone changes nothing and reports nothing.
    void answerAfterThePageIsGone() {
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        QVERIFY(fixture_.fault(QStringLiteral("theme-leaders"),
                               QStringLiteral("delay:150,status:401")));
        page->load();
        delete page;
        QTest::qWait(400);
        QCOMPARE(unauthorized_, 0);
    }

    // An empty board says so and clears the failure text; an answer without "asOf" shows no
    // time even after one that had it.
    void emptyBoardAndNoTime() {
        ScriptedHttpServer server;
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + server.baseUrl() + "\nAPI_KEY=k");
        ScriptedHttpServer::Answer first;
        first.chunks = {R"({"themes": [], "asOf": "2024-06-14T10:21:05+09:00"})"};
        ScriptedHttpServer::Answer failing;
        failing.status = 500;
        failing.chunks = {"{}"};
        server.queued = {first, failing};
        server.answer.chunks = {R"({"themes": []})"};

        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        QCOMPARE(page->body()->state(), LoadStateView::State::Message);
        QCOMPARE(page->body()->messageLabel()->text(),
                 QStringLiteral("조건에 맞는 강세 테마가 없습니다"));
        QVERIFY(page->statusText()->text().startsWith(QStringLiteral("시세 기준 ")));
        page->load();
        QVERIFY(settled(page));
        QVERIFY(page->statusText()->text().startsWith(QStringLiteral("갱신 실패")));
        page->load();
        QVERIFY(settled(page));
        QCOMPARE(page->statusText()->text(), QString());
        QVERIFY(!page->asOf());
        QCOMPARE(page->body()->state(), LoadStateView::State::Message);
        QCOMPARE(server.requests.at(0).headers.value("authorization").left(7), "Bearer ");
    }

    // The simulator's market moves between boards: when the ranking changes, the themes that
    // stay keep their cards, which glide to their new slots.
    void rankChangeMovesCards() {
        ThemeLeadersPage *page = showPage(QSize(1300, 800));
        QVERIFY(page);
        QVERIFY(settled(page));
        QHash<qint64, ThemeCard *> before;
        for (ThemeCard *card : page->grid()->cards())
            before.insert(card->theme().themeId.value_or(-1), card);
        const QList<qint64> first = ids(page);

        bool reordered = false;
        for (int attempt = 0; attempt < 40 && !reordered; ++attempt) {
            fixture_.sim->advanceMarket(5);
            page->load();
            QVERIFY(settled(page));
            QList<qint64> common;
            for (qint64 id : ids(page))
                if (first.contains(id))
                    common << id;
            QList<qint64> firstCommon;
            for (qint64 id : first)
                if (common.contains(id))
                    firstCommon << id;
            reordered = common.size() >= 2 && common != firstCommon;
        }
        QVERIFY2(reordered, "the simulator's ranking never changed");
        int kept = 0;
        for (ThemeCard *card : page->grid()->cards()) {
            const qint64 id = card->theme().themeId.value_or(-1);
            if (before.contains(id)) {
                QCOMPARE(card, before.value(id));
                ++kept;
            }
        }
        QVERIFY(kept >= 2);
        QVERIFY(page->grid()->glide() != nullptr);
    }

    // Starred themes on the board come first, in rank order, their stars filled; the others
    // follow in rank order; unstarred, the board is in rank order again.
    void starredThemesComeFirst() {
        fixture_.sim->setBoardThemes(6);
        fixture_.sim->setMarketFrozen(true);
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        QVERIFY(settled(page));
        const QList<qint64> ranked = ids(page);
        QCOMPARE(ranked.size(), 6);
        QCOMPARE(cardIds(page), ranked);
        velka::providers::StarredThemes *starred = shown_.root->starredThemes();
        starred->setStarred(ranked.at(5), QStringLiteral("여섯째"), true);
        starred->setStarred(ranked.at(3), QStringLiteral("넷째"), true);
        const QList<qint64> expected = {ranked.at(3), ranked.at(5), ranked.at(0),
                                        ranked.at(1), ranked.at(2), ranked.at(4)};
        QCOMPARE(cardIds(page), expected);
        QVERIFY(page->grid()->glide() != nullptr); // the cards glide to their new slots
        clock_->advance(ThemeLeadersPage::kRefreshInterval);
        QTRY_COMPARE(boardRequests(), 2);
        QVERIFY(settled(page));
        QCOMPARE(cardIds(page), expected); // and stay there through a refresh
        // Each keeps the name the board gives it, for when it leaves the board.
        QCOMPARE(starred->nameOf(ranked.at(5)), page->themes()->at(5).themeName);
        QCOMPARE(starred->nameOf(ranked.at(3)), page->themes()->at(3).themeName);
        for (const ThemeCard *card : page->grid()->cards())
            QCOMPARE(card->starred(),
                     card == page->grid()->cards().at(0) || card == page->grid()->cards().at(1));
        QVERIFY(!page->starredStrip()->isVisible()); // both are on the board

        starred->setStarred(ranked.at(5), QString(), false);
        starred->setStarred(ranked.at(3), QString(), false);
        QCOMPARE(cardIds(page), ranked);
    }

    // A starred theme pushed off the board: the strip shows it from its stocks list, as the
    // simulator serves it, in the grid's first column; a click opens its stocks panel, the
    // strip's star unstars it. A column preset still asks for whole columns, and for the
    // strip's height on top of a row of cards.
    void starredThemeOffTheBoard() {
        fixture_.sim->setBoardThemes(5);
        fixture_.sim->setMarketFrozen(true);
        ThemeLeadersPage *page = showPage(QSize(960, 400));
        QVERIFY(page);
        StarredStrip *strip = page->starredStrip();
        const auto off = pushStarredOff(page);
        QVERIFY(off);
        const auto [id, name] = *off;
        QVERIFY(!ids(page).contains(id));
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->entries().size(), 1);
        QCOMPARE(strip->entries().at(0).id, id);
        QCOMPARE(strip->entries().at(0).name, name);
        QTRY_COMPARE(strip->entries().at(0).state, StarredStrip::Entry::State::Loaded);
        const QJsonArray served = simStocks(id);
        QVERIFY(!served.isEmpty());
        QStringList expected;
        for (qsizetype index = 0; index < qMin<qsizetype>(3, served.size()); ++index) {
            const QJsonObject stock = served.at(index).toObject();
            const double rate = stock.value("changeRate").toDouble();
            expected << stock.value("name").toString() + u' ' + (rate > 0 ? "+" : "") +
                            QString::number(rate, 'f', 2) + u'%';
        }
        QCOMPARE(strip->stocksText(0), expected.join(QStringLiteral("  ")));
        QCOMPARE(strip->entries().at(0).stocks.size(), served.size());
        // The tile stands over the grid's first column, below the header.
        QCOMPARE(inWindow(strip, strip->tileRect(0).toRect()).left(),
                 inWindow(page->grid()->cards().at(0)).left());
        QVERIFY(inWindow(strip).bottom() < inWindow(page->grid()).top());

        QList<QVariantMap> fits;
        const QString channel = QString::fromLatin1(velka::channel::kWindowChannel);
        velka::channel::setHandler(channel, [&](const QString &, const QVariant &argument) {
            fits << argument.toMap();
            return velka::channel::ChannelReply::success();
        });
        page->columnPresets()->button(3)->click();
        QTRY_COMPARE(fits.size(), 1);
        velka::channel::setHandler(channel, {});
        const qreal ratio = page->devicePixelRatioF();
        const qreal cardHeight = velka::desktop::board::CardSizes(1.0, 4).cardHeight();
        QCOMPARE(fits.at(0).value("width").toInt(), qCeil(936 * ratio));
        QCOMPARE(fits.at(0).value("height").toInt(),
                 qCeil((cardHeight + 56 + 16 + strip->height()) * ratio));

        auto *host = shown_.root->overlayHost();
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(0).center().toPoint());
        QCOMPARE(host->openRoutes().size(), 1);
        auto *panel =
            qobject_cast<velka::desktop::board::SidePanel *>(host->openRoutes().at(0)->content());
        QVERIFY(panel);
        QCOMPARE(panel->title(), name);
        host->openRoutes().at(0)->close();
        QTRY_VERIFY(host->openRoutes().isEmpty());

        // The same by keyboard, through the tile's stand-ins and their names.
        QCOMPARE(strip->tileButton(0)->accessibleName(), name);
        QCOMPARE(strip->starButton(0)->accessibleName(), QStringLiteral("관심 테마에서 빼기"));
        QCOMPARE(strip->tileButton(0)->geometry(), strip->tileRect(0).toAlignedRect());
        strip->tileButton(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(strip->tileButton(0), Qt::Key_Space);
        QCOMPARE(host->openRoutes().size(), 1);
        host->openRoutes().at(0)->close();
        QTRY_VERIFY(host->openRoutes().isEmpty());

        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->starRect(0).center().toPoint());
        QVERIFY(!shown_.root->starredThemes()->contains(id));
        QVERIFY(strip->entries().isEmpty());
        QVERIFY(!strip->isVisible());
    }

    // The strip reads its lists every 15 seconds of the clock while it is on screen, and not at
    // all while the page is hidden; shown again, it reads at once only when 15 seconds have
    // passed since the last read. A failed read keeps the stocks it had.
    void stripPollsOnlyOnScreen() {
        fixture_.sim->setBoardThemes(5);
        fixture_.sim->setMarketFrozen(true);
        ThemeLeadersPage *page = showPage();
        QVERIFY(page);
        StarredStrip *strip = page->starredStrip();
        const auto off = pushStarredOff(page);
        QVERIFY(off);
        const qint64 id = off->first;
        QTRY_COMPARE(stocksRequests(id), 1);
        QVERIFY(strip->polling());
        QTRY_VERIFY(!strip->reading());

        clock_->advance(14s);
        QTest::qWait(30);
        QCOMPARE(stocksRequests(id), 1);
        clock_->advance(1s);
        QTRY_COMPARE(stocksRequests(id), 2);
        QTRY_VERIFY(!strip->reading());

        page->hide();
        QVERIFY(!strip->polling());
        clock_->advance(60s);
        QTest::qWait(50);
        QCOMPARE(stocksRequests(id), 2);

        page->show();
        QTRY_COMPARE(stocksRequests(id), 3); // 60 seconds since the last read
        QVERIFY(strip->polling());
        page->hide();
        page->show();
        QTest::qWait(50);
        QCOMPARE(stocksRequests(id), 3); // not 15 seconds since

        QTRY_VERIFY(!strip->reading());
        QTRY_COMPARE(strip->entries().at(0).state, StarredStrip::Entry::State::Loaded);
        const auto stocks = strip->entries().at(0).stocks;
        QVERIFY(fixture_.fault(QStringLiteral("theme-stocks"), QStringLiteral("status:503")));
        clock_->advance(15s);
        QTRY_COMPARE(strip->entries().at(0).state, StarredStrip::Entry::State::Failed);
        QCOMPARE(stocksRequests(id), 4);
        QCOMPARE(strip->entries().at(0).stocks, stocks);
    }

    // Two starred cards first and a starred theme off the board in the strip, light and dark,
    // at display scales 1 and 1.5.
    void starredScreenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void starredScreenshots() {
        QFETCH(Brightness, brightness);
        fixture_.sim->setBoardThemes(7);
        fixture_.sim->setMarketFrozen(true);
        ThemeLeadersPage *page = showPage(QSize(3 * 300 + 20 + 16, 860), brightness);
        QVERIFY(page);
        page->grid()->setGlidesEnabled(false);
        QVERIFY(settled(page));
        const QList<velka::models::DesktopTheme> board = *page->themes();
        velka::providers::StarredThemes *starred = shown_.root->starredThemes();
        starred->setStarred(*board.at(4).themeId, board.at(4).themeName, true);
        starred->setStarred(*board.at(2).themeId, board.at(2).themeName, true);
        QVERIFY(pushStarredOff(page, 7));
        QTRY_COMPARE(page->starredStrip()->entries().size(), 1);
        QTRY_COMPARE(page->starredStrip()->entries().at(0).state,
                     StarredStrip::Entry::State::Loaded);
        QVERIFY(page->grid()->cards().at(0)->starred());
        QVERIFY(page->grid()->cards().at(1)->starred());
        QTest::qWait(50);
        const QString suffix = brightness == Brightness::Dark ? "dark" : "light";
        saveTestScreenshot(shown_.root->grab().toImage(),
                           QStringLiteral("starred_themes_page_%1").arg(suffix));
        saveTestScreenshot(renderedAt(page, 1.5),
                           QStringLiteral("starred_themes_page_%1_1_5").arg(suffix));
    }

    void screenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void screenshots() {
        QFETCH(Brightness, brightness);
        ThemeLeadersPage *page = showPage(QSize(3 * 300 + 20 + 16, 760), brightness);
        QVERIFY(page);
        QVERIFY(settled(page));
        page->grid()->setGlidesEnabled(false);
        QTRY_VERIFY(!page->news()->headlines().isEmpty());
        QTest::qWait(50);
        saveTestScreenshot(shown_.root->grab().toImage(),
                           QStringLiteral("theme_leaders_page_%1")
                               .arg(brightness == Brightness::Dark ? "dark" : "light"));
    }
};

QTEST_MAIN(ThemeLeadersPageTest)
#include "test_theme_leaders_page.moc"
