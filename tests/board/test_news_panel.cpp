// A theme's news panel over the real root, loading from velka-sim.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/board/news_panel.h"
#include "desktop/board/side_panel.h"
#include "desktop/browser_launcher.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "market_catalog.h"
#include "news_desk.h"
#include "pixel_checks.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "theme/desktop_palette.h"
#include "theme/outside_text.h"
#include "theme/theme_scope.h"
#include "themed_root.h"
#include "widgets/load_state_view.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVariantAnimation>

#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using velka::app::VelkaDesktopApp;
using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::LoadStateView;
using velka::desktop::OverlayHost;
using velka::desktop::OverlayRoute;
using velka::desktop::setBrowserLauncher;
using velka::desktop::board::DayHeader;
using velka::desktop::board::NewsPanel;
using velka::desktop::board::NewsStockRef;
using velka::desktop::board::NewsTile;
using velka::desktop::board::showNewsPanel;
using velka::desktop::board::SidePanel;
using velka::desktop::board::stockChipColor;
using velka::theme::Brightness;
using velka::theme::DesktopPalette;
using State = velka::desktop::LoadStateView::State;

namespace {

// Checks on the panel's place rely on this width: its right edge is expected at pixel 1099.
constexpr QSize kWindow(1100, 760);
// A Wednesday afternoon in Seoul, for the simulator's news and the client's today alike.
const QDateTime kNow(QDate(2025, 3, 5), QTime(15, 0), QTimeZone(9 * 3600));

// Compares the channels one by one and ignores alpha. With the default tolerance, reds of 100 and
// 102 match while 100 and 103 do not, which leaves room for rounding in blended colours.
bool near(const QColor &a, const QColor &b, int tolerance = 2) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Blends each channel as painting top at this opacity over an opaque colour would. A channel of
// 1.0 at opacity 0.25 over 0.0 gives 0.25. The result is opaque.
QColor over(const QColor &top, qreal opacity, const QColor &below) {
    return QColor::fromRgbF(top.redF() * opacity + below.redF() * (1 - opacity),
                            top.greenF() * opacity + below.greenF() * (1 - opacity),
                            top.blueF() * opacity + below.blueF() * (1 - opacity));
}

// The rows of a loaded list in screen order: "# label" for a header, the tile otherwise.
struct ListEntry {
    // The day header's text as shown. It is empty when the entry is a tile, so a null tile is what
    // marks a header.
    QString header;
    NewsTile *tile = nullptr;
};
// Walks the column layout, whose item order is the order on screen. Spacers have no widget, fail
// both casts and are skipped. The tiles still belong to the panel, so the pointers last only as
// long as it keeps its rows. The list needs its content widget and layout in place.
QList<ListEntry> entriesOf(const NewsPanel *panel) {
    QList<ListEntry> entries;
    QLayout *column = panel->list()->widget()->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        if (auto *header = qobject_cast<DayHeader *>(widget))
            entries.append({header->text(), nullptr});
        else if (auto *tile = qobject_cast<NewsTile *>(widget))
            entries.append({QString(), tile});
    }
    return entries;
}

// The tests read dates as a reader in Seoul would, whatever zone the machine has.
void useSeoulTime() {
    // The variable has to be set before the C library is told to read it again. It also has to
    // happen before the first conversion to local time, as the expected dates and hours are
    // Seoul's.
    qputenv("TZ", "Asia/Seoul");
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

} // namespace

// A typical test sets a fault if it needs one, shows the root, opens the panel through the same
// call the board uses, waits for its state and then reads tiles or pixels. init gives every test
// and data row a new simulator, a manual clock and a recording browser launcher, and cleanup takes
// them down again, so nothing carries over between rows.
class NewsPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir preferences_;
    // Serves the news and the live board, and is where faults are set and recorded requests are
    // read.
    ClientSimFixture fixture_;
    // The clock the client reads, which moves only when a test advances it. useClock_ is built on
    // it, so it is created first and released last.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScopedClock> useClock_;
    std::unique_ptr<VelkaDesktopApp> root_;
    // The links handed to the launcher, in order. Tests count them to see whether a click or key
    // press opened anything.
    QList<QUrl> openedUrls_;

    // Returns false if no root came up, so the caller's QVERIFY ends the test before the root is
    // used. An earlier root is replaced.
    bool showRoot(Brightness brightness = Brightness::Light) {
        root_ = showThemedRoot(kWindow, brightness);
        return root_ != nullptr;
    }

    // What open found, from the outside in. The route is a QPointer and becomes null if the route
    // is destroyed. The frame and panel are plain pointers, so a test that closes the panel has to
    // keep guarded ones of its own.
    struct Opened {
        QPointer<OverlayRoute> route;
        SidePanel *frame = nullptr;
        NewsPanel *panel = nullptr;
    };
    // The route's content is the side panel, and the side panel's body is the news panel. If any
    // of the three is missing, the whole result is empty, so a single QVERIFY on the panel covers
    // them all. The root must have been shown.
    Opened open(qint64 themeId, const QList<NewsStockRef> &stocks = {},
                const QString &title = QStringLiteral("반도체")) {
        Opened opened;
        opened.route = showNewsPanel(root_->firstScreen(), stocks, themeId, title);
        if (opened.route == nullptr)
            return {};
        opened.frame = qobject_cast<SidePanel *>(opened.route->content());
        opened.panel =
            opened.frame != nullptr ? qobject_cast<NewsPanel *>(opened.frame->body()) : nullptr;
        return opened.panel != nullptr ? opened : Opened{};
    }

    // A theme of the live board with an id.
    struct BoardTheme {
        // Stays -1 when the board has no theme with an id, which is why callers check for id >= 0
        // before they go on.
        qint64 id = -1;
        QString name;
        QList<NewsStockRef> stocks; // as its card hands them over
    };
    // Takes the first theme that has an id, since the news is requested by id. It asks the fixture
    // and not the root, so it can be called before showRoot.
    BoardTheme boardTheme() {
        for (const auto &theme : fixture_.boardThemes(QStringLiteral("board@velka.test"))) {
            if (!theme.themeId)
                continue;
            BoardTheme picked{*theme.themeId, theme.themeName, {}};
            for (const auto &stock : theme.stocks)
                picked.stocks.append({stock.changeRate, stock.name});
            return picked;
        }
        return {};
    }

    // Every stock the simulator's news of the theme may name, rising, unchanged and falling in
    // turn, so that chips of all three colours show.
    static QList<NewsStockRef> everyStockOf(qint64 themeId) {
        // An id the catalog does not know gives an empty list. The codes of a known theme are
        // dereferenced without a check, so each has to be in the catalog.
        QList<NewsStockRef> stocks;
        const auto *theme = velka::sim::MarketCatalog::theme(themeId);
        if (theme == nullptr)
            return stocks;
        // The list's size before each append picks the rate: stocks 0, 1 and 2 get 1.25, 0.0 and
        // -2.5, and stock 3 starts again at 1.25. It takes three stocks to cover all three
        // colours.
        const double rates[] = {1.25, 0.0, -2.5};
        for (const QString &code : theme->codes)
            stocks.append({rates[stocks.size() % 3], velka::sim::MarketCatalog::stock(code)->name});
        return stocks;
    }

    // Counts over everything the simulator has recorded, so a test takes the number before and
    // after an action and compares the two. Each comparison adds 0 or 1.
    int newsRequests() const {
        int count = 0;
        for (const auto &request : fixture_.sim->requests())
            count += request.endpoint == QLatin1String("news");
        return count;
    }

private slots:
    // The order matters: the time zone is set before any local time is read, and
    // QSettings::setPath affects only settings objects created after it, so it runs before the
    // first root exists.
    void initTestCase() {
        useSeoulTime();
        QVERIFY(preferences_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_.path());
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
    }

    void init() {
        // The same instant as kNow in the machine's zone, now Seoul, so the client's today is 5
        // March.
        clock_ = std::make_unique<ManualClock>(kNow.toLocalTime());
        useClock_ = std::make_unique<ScopedClock>(*clock_);
        velka::sim::SimOptions options;
        // The simulator's time stands still at kNow. Advancing clock_ moves the client's timers
        // but not the dates of the news.
        options.clock = [] { return kNow; };
        QVERIFY(fixture_.start(options));
        // Records the link in place of starting a browser, and returns true so the caller sees a
        // successful launch.
        setBrowserLauncher([this](const QUrl &url) {
            openedUrls_.append(url);
            return true;
        });
    }

    // The root goes first, while the server, launcher and clock it works with still exist. The
    // scoped clock goes before the clock it was built on. The launcher is emptied because it
    // captures this object.
    void cleanup() {
        root_.reset();
        fixture_.stop();
        setBrowserLauncher({});
        openedUrls_.clear();
        useClock_.reset();
        clock_.reset();
    }

    // The theme's 20 latest items, newest first under their days, titles decoded and split,
    // each with chips for exactly the theme's stocks its title names.
    void listsTheLatestItemsByDay() {
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        QVERIFY(showRoot());
        const Opened opened = open(theme.id, theme.stocks, theme.name);
        QVERIFY(opened.panel);
        QCOMPARE(opened.frame->title(), theme.name);
        // Read before the test waits for anything, so it sees the state the panel opens in.
        QCOMPARE(opened.panel->stateView()->state(), State::Loading);
        QTRY_COMPARE(opened.panel->stateView()->state(), State::Content);
        const auto request =
            fixture_.sim->lastRequest(QStringLiteral("/news/themes/%1").arg(theme.id));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));

        const QList<ListEntry> entries = entriesOf(opened.panel);
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first().header, QStringLiteral("오늘 · 3월 5일 (수)"));
        QStringList headers;
        QString day;
        // Kept across day headers, so the order is checked over the whole list and not only within
        // a day. Equal times are allowed.
        std::optional<QDateTime> previous;
        int tiles = 0;
        int tagged = 0;
        int withChips = 0;
        for (const ListEntry &entry : entries) {
            if (entry.tile == nullptr) {
                // A label met twice would mean that the items of one day had been split into two
                // groups.
                QVERIFY2(!headers.contains(entry.header), qPrintable(entry.header));
                headers << entry.header;
                day = entry.header;
                continue;
            }
            NewsTile *tile = entry.tile;
            ++tiles;
            QVERIFY(tile->time());
            if (previous)
                QVERIFY(*tile->time() <= *previous);
            previous = tile->time();
            // The tile's own date has to appear in the header above it: an item of 5 March needs
            // "3월 5일", which "오늘 · 3월 5일 (수)" contains.
            QVERIFY2(day.contains(QStringLiteral("%1월 %2일")
                                      .arg(tile->time()->date().month())
                                      .arg(tile->time()->date().day())),
                     qPrintable(day));
            QCOMPARE(tile->timeText(), tile->time()->toString(QStringLiteral("HH:mm")));

            const QString title = tile->accessibleName();
            // Character references must have been decoded before the title reached the tile, for
            // screen readers as well as for the eye.
            for (const char *reference : {"&quot;", "&amp;", "&#39;"})
                QVERIFY2(!title.contains(QLatin1String(reference)), qPrintable(title));
            // A title that opens with a bracket has to be split into a tag and a headline, with no
            // bracket left at the front of the headline.
            if (title.startsWith(u'[')) {
                QVERIFY2(!tile->title().tag.isEmpty(), qPrintable(title));
                QVERIFY(!tile->title().headline.startsWith(u'['));
                ++tagged;
            }
            // Works out the expected chips from the title itself, in the order of the theme's
            // stocks. Comparing whole lists catches a missing chip, an extra one and a wrong
            // order.
            QStringList named;
            for (const NewsStockRef &stock : theme.stocks)
                if (title.contains(stock.name))
                    named << stock.name;
            QStringList chips;
            for (const NewsStockRef &chip : tile->chips())
                chips << chip.name;
            QCOMPARE(chips, named);
            withChips += !chips.isEmpty();
            QVERIFY(tile->isOpenable());
            QCOMPARE(tile->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(tile->lineCount() <= NewsTile::Metrics::maxLines);
        }
        QCOMPARE(tiles, 20); // every theme but the quiet one has more news than that
        // Has to come before at(1), which needs a second header to exist.
        QVERIFY(headers.size() >= 2);
        QCOMPARE(headers.at(1), QStringLiteral("어제 · 3월 4일 (화)"));
        // Without these two counts the checks on tags and chips could pass because no title had a
        // tag or named a stock.
        QVERIFY(tagged > 0);
        QVERIFY(withChips > 0);
    }

    // Any failure offers the retry button and no list; the retry loads anew.
    void failureOffersRetry_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("status 500") << "status:500";
        QTest::newRow("status 404") << "status:404";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("truncated") << "truncate";
    }
    void failureOffersRetry() {
        QFETCH(QString, fault);
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        // Set before the panel opens, so its very first request meets the fault.
        QVERIFY(fixture_.fault(QStringLiteral("news"), fault));
        QVERIFY(showRoot());
        const Opened opened = open(theme.id, theme.stocks);
        QVERIFY(opened.panel);
        LoadStateView *state = opened.panel->stateView();
        QTRY_COMPARE(state->state(), State::Failed);
        QVERIFY(state->retryButton()->isVisible());
        // One text for every row: the button itself carries the message, and the kind of failure
        // does not show in it.
        QCOMPARE(state->retryButton()->text(),
                 QStringLiteral("뉴스를 불러오지 못했습니다. 다시 시도"));
        QVERIFY(opened.panel->tiles().isEmpty());
        // Taken after the failure and before the click, so any growth in the count comes from the
        // retry.
        const int requestsBefore = newsRequests();

        fixture_.sim->clearFault(QStringLiteral("news"));
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        // The click has to put the panel back to loading at once, before the answer arrives.
        QCOMPARE(state->state(), State::Loading);
        QTRY_COMPARE(state->state(), State::Content);
        QCOMPARE(opened.panel->tiles().size(), 20);
        QVERIFY(newsRequests() > requestsBefore);
    }

    // The request gives up 20 seconds after it left, on the client's clock.
    void givesUpAfterTwentySeconds() {
        // Ten minutes of real time, so no answer can come before the client gives up.
        QVERIFY(fixture_.fault(QStringLiteral("news"), QStringLiteral("delay:600000")));
        QVERIFY(showRoot());
        const Opened opened = open(101);
        QVERIFY(opened.panel);
        // The clock may be advanced only once the request has started its timer. Time advanced
        // earlier would not count towards the 20 seconds.
        QTRY_VERIFY(clock_->activeTimerCount() > 0);
        // One millisecond short of the limit: 19,999 ms must still be loading, and the 1 ms added
        // below makes 20,000.
        clock_->advance(19999ms);
        // Lets pending events run, so a timeout that came too early would show in the next check.
        QTest::qWait(10);
        QCOMPARE(opened.panel->stateView()->state(), State::Loading);
        clock_->advance(1ms);
        QTRY_COMPARE(opened.panel->stateView()->state(), State::Failed);
        QVERIFY(opened.panel->stateView()->retryButton()->isVisible());
    }

    void quietThemeSaysSo() {
        QVERIFY(showRoot());
        const Opened opened = open(velka::sim::NewsDesk::quietThemeId);
        QVERIFY(opened.panel);
        // An empty answer is a state of its own, with a message, and not a failure that offers a
        // retry.
        QTRY_COMPARE(opened.panel->stateView()->state(), State::Message);
        QCOMPARE(opened.panel->stateView()->messageLabel()->text(),
                 QStringLiteral("관련 뉴스 없음"));
        QVERIFY(opened.panel->stateView()->messageLabel()->isVisible());
    }

    // A click, or Enter on a focused tile, hands the item's link to the opener; the panel
    // stays open.
    void tileOpensItsLink() {
        const BoardTheme theme = boardTheme();
        QVERIFY(theme.id >= 0);
        QVERIFY(showRoot());
        const Opened opened = open(theme.id, theme.stocks);
        QVERIFY(opened.panel);
        QTRY_COMPARE(opened.panel->stateView()->state(), State::Content);
        // The second tile, so a panel that opened its first item's link for any click would be
        // noticed.
        NewsTile *tile = opened.panel->tiles().at(1);
        QVERIFY(tile->url());

        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        QCOMPARE(openedUrls_, QList<QUrl>{*tile->url()});
        QCOMPARE(tile->url()->host(), QStringLiteral("127.0.0.1"));
        QVERIFY(tile->url()->path().startsWith(QStringLiteral("/web/news/")));
        QVERIFY(opened.route->isOpen());

        // A press that leaves the tile before the release opens nothing.
        QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(openedUrls_.size(), 1);

        // The count goes from 1 to 2 with the key alone, as the press dragged off the tile added
        // nothing.
        tile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tile, Qt::Key_Return);
        QCOMPARE(openedUrls_.size(), 2);
        QCOMPARE(openedUrls_.last(), *tile->url());
    }

    // A tile whose link is not a web address does not invite or take a click.
    void tileWithoutWebLinkIgnoresClicks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("mailto") << "mailto:desk@news.example.kr" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The scheme counts whatever its case, so this link has to open like a lower-case one.
        QTest::newRow("upper-case https") << "HTTPS://news.example.kr/1" << true;
    }
    void tileWithoutWebLinkIgnoresClicks() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QVERIFY(showRoot());
        velka::models::NewsData item;
        item.title = QStringLiteral("[속보] 증시 급등");
        item.url = url;
        // The tile is built without a panel or a request. The root is its parent and deletes it in
        // cleanup.
        auto *tile = new NewsTile(item, kNow.toLocalTime(), {}, root_.get());
        tile->setGeometry(20, 20, 400, tile->heightForWidth(400));
        tile->show();
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        tile->setFocus(Qt::TabFocusReason);
        // keyClick delivers to the tile even if it has no focus, so a count of 0 shows that the
        // tile itself turns the key down.
        QTest::keyClick(tile, Qt::Key_Return);
        // An openable tile is opened twice, once by the click and once by Enter. Any other opens
        // nothing.
        QCOMPARE(openedUrls_.size(), openable ? 2 : 0);
        QCOMPARE(tile->cursor().shape() == Qt::PointingHandCursor, openable);
        QCOMPARE(tile->focusPolicy() != Qt::NoFocus, openable);
    }

    // A title too long for three lines ends in an ellipsis; chips that do not fit one row wrap
    // and stay inside the text column.
    void longTitleIsCutAndChipsWrap() {
        QVERIFY(showRoot());
        velka::models::NewsData item;
        const QString headline =
            QStringLiteral("삼성전자와 SK하이닉스가 나란히 신고가를 경신하며 반도체 업종 전반에 "
                           "훈풍이 불고 있다는 분석이 나오는 가운데 외국인과 기관이 동시에 대규모 "
                           "순매수에 나서면서 지수 상승을 이끌었고 증권가에서는 하반기 실적 개선 "
                           "기대감이 더욱 커지고 있다는 평가가 잇따르고 있다");
        // The leading and trailing spaces and the character reference have to be cleaned up before
        // the tag can be recognised at the front.
        item.title = QStringLiteral("  [특징주] ") + headline + QStringLiteral("&hellip; ");
        item.url = QStringLiteral("https://news.example.kr/1");
        QList<NewsStockRef> stocks;
        // All eight names occur in the headline, so each of them has to get a chip.
        for (const char *name :
             {"삼성전자", "SK하이닉스", "반도체", "외국인", "기관", "지수", "증권가", "하반기"})
            stocks.append({-1.5, QString::fromUtf8(name)});
        // No time is given, so the time text is expected to be empty below.
        auto *tile = new NewsTile(item, std::nullopt, stocks, root_.get());
        tile->setGeometry(20, 20, 400, tile->heightForWidth(400));
        tile->show();
        QCoreApplication::processEvents();

        QCOMPARE(tile->title().tag, QStringLiteral("특징주"));
        QCOMPARE(tile->lineCount(), NewsTile::Metrics::maxLines);
        const QString shown = tile->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.size() < headline.size());
        // Without its final ellipsis the shown text has to be a prefix of the tag, two spaces and
        // the headline: the tile may cut the end but not change what comes before it.
        QVERIFY(QString(QStringLiteral("특징주  ") + headline).startsWith(shown.chopped(1)));
        QCOMPARE(tile->timeText(), QString());
        QCOMPARE(tile->chips().size(), stocks.size());

        const QRect text = tile->textRect();
        // The last chip starts below the first one's bottom edge, so the chips take at least two
        // rows.
        QVERIFY(tile->chipRect(stocks.size() - 1).top() > tile->chipRect(0).bottom());
        for (int i = 0; i < stocks.size(); ++i) {
            const QRect chip = tile->chipRect(i);
            QVERIFY(chip.top() > text.bottom());
            // QRect::right is the last column inside the rectangle, and the extra 1 leaves a pixel
            // for rounding.
            QVERIFY(chip.left() >= text.left() && chip.right() <= text.right() + 1);
            QVERIFY(chip.bottom() < tile->height());
            // Neighbours in the same row must not overlap. A chip that starts a new row has
            // another top and goes back to the left, so it is left out.
            if (i > 0 && chip.top() == tile->chipRect(i - 1).top())
                QVERIFY(chip.left() > tile->chipRect(i - 1).right());
        }
        const QImage shot = tile->grab().toImage();
        saveTestScreenshot(shot, QStringLiteral("news_tile_overflow_light"));
        // The rate is -1.5, so the chip has the falling colour. Antialiased text has few pixels in
        // the pure colour, hence a small minimum in place of an exact count.
        QVERIFY(countColor(shot, tile->chipRect(0), QColor(0x1B6FE0)) > 5);
    }

    // Whatever a title holds, the tile lays it out as one paragraph from the left: the tag
    // first, a right-to-left opening letter or mark turning nothing round, line breaks as
    // spaces, and a hostile length laid out no further than three lines can show.
    void titleIsOneParagraphFromTheLeft_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("tagged");
        QTest::newRow("Hebrew tag")
            << QStringLiteral("[עדכון] 증시 급등") << QStringLiteral("עדכון  증시 급등") << true;
        QTest::newRow("Arabic tag")
            << QStringLiteral("[عاجل] 증시 급등") << QStringLiteral("عاجل  증시 급등") << true;
        // The mark draws nothing: the title draws as it would without it, "!" last.
        QTest::newRow("right-to-left mark")
            << QStringLiteral("&#8207;증시 급등!") << QStringLiteral("\u200F증시 급등!") << false;
        // As the tag's pattern reads it, a headline over two lines has no tag.
        QTest::newRow("line feed")
            << QStringLiteral("[속보] 증시\n급등") << QStringLiteral("[속보] 증시 급등") << false;
        // A line feed inside the brackets does not stop the tag from being found. It becomes a
        // space, and two spaces separate the tag from the headline.
        QTest::newRow("line feed in the tag")
            << QStringLiteral("[속\n보] 증시 급등") << QStringLiteral("속 보  증시 급등") << true;
        QTest::newRow("CR LF") << QStringLiteral("증시&#13;&#10;급등")
                               << QStringLiteral("증시 급등") << false;
        // Zero-width spaces fit on one line however many there are.
        const QString spaces(200'000, QChar(0x200B));
        // "증시 급등" is 5 characters long, so kMaxShownLength - 5 zero-width spaces fill the text up
        // to the limit and the ellipsis comes on top. The word after the spaces is never reached.
        QTest::newRow("hostile length")
            << QStringLiteral("증시 급등") + spaces + QStringLiteral(" 끝")
            << QStringLiteral("증시 급등") + spaces.left(velka::theme::kMaxShownLength - 5) +
                   QChar(0x2026)
            << false;
    }
    void titleIsOneParagraphFromTheLeft() {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(bool, tagged);
        QVERIFY(showRoot());
        velka::models::NewsData item;
        item.title = title;
        item.url = QStringLiteral("https://news.example.kr/1");
        auto *tile = new NewsTile(item, std::nullopt, {}, root_.get());
        tile->setGeometry(20, 20, 400, tile->heightForWidth(400));
        tile->show();
        QCoreApplication::processEvents();
        QCOMPARE(tile->shownText(), shown);
        QCOMPARE(tile->lineCount(), 1);

        // The ink starts at the text column's left edge, and a tag comes before the headline.
        const QImage shot = tile->grab().toImage();
        // Each row gets its own file, named after its tag with every run of other characters
        // turned into an underscore: "CR LF" becomes cr_lf.
        saveTestScreenshot(shot, QStringLiteral("news_tile_one_paragraph_%1")
                                     .arg(QString::fromLatin1(QTest::currentDataTag())
                                              .toLower()
                                              .replace(QRegularExpression("[^a-z0-9]+"), "_")));
        const velka::theme::ColorScheme &scheme =
            velka::theme::ThemeScope::themeOf(tile).colorScheme;
        const QRect text = tile->textRect();
        const auto leftmost = [&](const auto &inked) {
            // Starts one past the right edge, which is also the answer when nothing matches. Each
            // row is scanned only as far as the best column so far, so the value can only go down.
            // Tile coordinates serve directly as pixel positions, which holds at a device pixel
            // ratio of 1.
            int left = text.right() + 1;
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x < left; ++x)
                    if (inked(shot.pixelColor(x, y)))
                        left = x;
            return left;
        };
        // Any pixel clearly off the surface colour counts as ink. The 4 pixels allowed below cover
        // the space a glyph keeps at its left side. A tile laid out from the right, or one that
        // drew nothing, fails here.
        const int ink = leftmost([&](const QColor &c) { return !near(c, scheme.surface, 24); });
        QVERIFY2(ink <= text.left() + 4, qPrintable(QString::number(ink - text.left())));
        if (tagged) {
            // The tag and the headline differ in colour, so exact matches tell them apart and show
            // which one starts further left.
            const int tag = leftmost([&](const QColor &c) { return c == scheme.primary; });
            const int headline = leftmost([&](const QColor &c) { return c == scheme.onSurface; });
            QVERIFY2(tag < headline, qPrintable(QStringLiteral("%1 %2").arg(tag).arg(headline)));
        }
        // Only the row with the right-to-left mark changes here. Its title without the mark is
        // drawn by a second tile of the same size, and the text areas have to match pixel for
        // pixel. The tiles overlap, but grab renders each on its own.
        const QString unmarked = QString(shown).remove(QChar(0x200F));
        if (unmarked != shown) {
            item.title = unmarked;
            auto *plain = new NewsTile(item, std::nullopt, {}, root_.get());
            plain->setGeometry(tile->geometry());
            plain->show();
            QCoreApplication::processEvents();
            QCOMPARE(plain->grab().toImage().copy(text), shot.copy(text));
        }
    }

    // Closing while the answer is on its way: the route completes once, and the late answer
    // neither rebuilds the panel nor crashes anything.
    void closingDropsTheLoad_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("close button") << "close button";
    }
    void closingDropsTheLoad() {
        QFETCH(QString, how);
        // Long enough that the panel is opened and closed before the answer comes.
        QVERIFY(fixture_.fault(QStringLiteral("news"), QStringLiteral("delay:300")));
        QVERIFY(showRoot());
        // With the slide on, the panel outlives its route while it leaves the screen.
        root_->overlayHost()->setTransitionsEnabled(true);
        const Opened opened = open(101);
        QVERIFY(opened.panel);
        QSignalSpy closed(opened.route.data(), &OverlayRoute::closed);
        // The panel and its barrier are deleted during the test, so they are watched through
        // guarded pointers. The opened struct's plain pointers must not be used after that.
        QPointer<NewsPanel> panel = opened.panel;
        QPointer<QWidget> barrier = opened.frame->parentWidget();
        QCOMPARE(barrier->accessibleName(), OverlayHost::kBarrierName);
        QCOMPARE(barrier->accessibleName(), QStringLiteral("닫기"));
        QCOMPARE(opened.frame->closeButton()->toolTip(), QStringLiteral("닫기"));
        // Jumps the entry slide to its end, so the frame stands in its final place for the
        // position checks and clicks. It also leaves no entry animation running to be taken for an
        // exit later.
        for (QVariantAnimation *slide : barrier->findChildren<QVariantAnimation *>())
            slide->setCurrentTime(slide->duration());
        QCOMPARE(opened.frame->geometry().right(), kWindow.width() - 1);

        // A click on the panel itself is not one outside it.
        QTest::mouseClick(barrier, Qt::LeftButton, {},
                          opened.frame->geometry().center() + QPoint(0, 100));
        QCOMPARE(closed.count(), 0);

        // Escape goes to whatever has the focus, as a real key press would. The barrier is clicked
        // near the window's left side, away from the panel on the right.
        if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("barrier"))
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(20, 300));
        else
            QTest::mouseClick(opened.frame->closeButton(), Qt::LeftButton);
        // Checked without waiting: the route reports its closing and leaves the host at once,
        // though its widgets are still sliding out.
        QCOMPARE(closed.count(), 1);
        QVERIFY(root_->overlayHost()->openRoutes().isEmpty());

        // Held half way out while the answer comes.
        QList<QVariantAnimation *> exits;
        // Only the exit slide should be running now. There has to be exactly one, as the next step
        // takes the first.
        for (QVariantAnimation *slide : barrier->findChildren<QVariantAnimation *>())
            if (slide->state() == QAbstractAnimation::Running)
                exits << slide;
        QCOMPARE(exits.size(), 1);
        // Pausing the slide keeps the panel alive past the answer's arrival. Otherwise it could be
        // deleted first, and the late answer would have nothing to disturb.
        exits.first()->pause();
        QTest::qWait(500); // the delayed answer's time, and a little more
        QVERIFY(panel);
        // Still loading after the answer was due: the closed panel took it neither as content nor
        // as a failure.
        QCOMPARE(panel->stateView()->state(), State::Loading);
        QVERIFY(panel->tiles().isEmpty());
        QCOMPARE(closed.count(), 1);

        // The widgets go only once the slide has finished, so it has to run on before the guarded
        // pointers can become null.
        exits.first()->resume();
        QTRY_VERIFY(panel.isNull()); // gone with the route
        QTRY_VERIFY(barrier.isNull());
    }

    // What a user sees in each state, in both themes, checked where colours are given.
    void looks_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Three states in two themes make six rows, with names such as "loaded dark".
        for (const char *state : {"loaded", "empty", "failed"})
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", state, dark ? "dark" : "light")
                    << QString::fromLatin1(state) << dark;
    }
    void looks() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
        const velka::theme::AppTheme theme = velka::theme::buildTheme(brightness);
        const DesktopPalette &palette = dark ? DesktopPalette::dark() : DesktopPalette::light();
        // The local variable hides the method of the same name, hence the call through this.
        const BoardTheme boardTheme = this->boardTheme();
        QVERIFY(boardTheme.id >= 0);
        // The empty state swaps in the quiet theme's id but keeps the board theme's name as the
        // title.
        qint64 themeId = boardTheme.id;
        if (state == QLatin1String("empty"))
            themeId = velka::sim::NewsDesk::quietThemeId;
        if (state == QLatin1String("failed"))
            QVERIFY(fixture_.fault(QStringLiteral("news"), QStringLiteral("status:500")));
        QVERIFY(showRoot(brightness));
        // Takes every stock of the theme and not just those on its card, so that rising, unchanged
        // and falling chips can all appear.
        const Opened opened = open(themeId, everyStockOf(themeId), boardTheme.name);
        QVERIFY(opened.panel);
        const State expected = state == QLatin1String("loaded")  ? State::Content
                               : state == QLatin1String("empty") ? State::Message
                                                                 : State::Failed;
        QTRY_COMPARE(opened.panel->stateView()->state(), expected);
        // Lets pending layout and painting finish, so the picture shows the state just reached.
        QCoreApplication::processEvents();
        // The whole window is captured, so widget rectangles are mapped with inWindow before
        // pixels are read from it.
        const QImage shot = root_->grab().toImage();
        saveTestScreenshot(shot,
                           QStringLiteral("news_panel_%1_%2").arg(state, dark ? "dark" : "light"));

        // The frame: the header in ink with its white title, the panel's own background.
        const QRect frame = inWindow(opened.frame, opened.frame->rect());
        QCOMPARE(frame.width(), SidePanel::Metrics::width);
        QCOMPARE(frame.right(), shot.width() - 1);
        const int header = opened.frame->headerHeight();
        // Four pixels in from the corner, clear of the title, so the plain header colour is
        // expected exactly.
        QCOMPARE(shot.pixelColor(frame.left() + 4, frame.top() + 4), palette.ink);
        QVERIFY(countColor(shot, QRect(frame.topLeft(), QSize(frame.width(), header)),
                           palette.onInk) > 10);
        // In the dark theme the panel shares the scaffold's background, while in the light one it
        // has a colour of its own.
        const QColor background =
            dark ? theme.scaffoldBackground : QColor::fromRgba(SidePanel::kLightBackground);
        QCOMPARE(shot.pixelColor(frame.left() + 4, frame.bottom() - 4), background);

        if (state == QLatin1String("failed")) {
            QPushButton *retry = opened.panel->stateView()->retryButton();
            QVERIFY(retry->isVisible());
            QVERIFY(countColor(shot, inWindow(retry, retry->rect()), theme.colorScheme.primary) >
                    5);
            // The checks further down need day headers and tiles, which only the loaded state has.
            return;
        }
        if (state == QLatin1String("empty")) {
            QLabel *message = opened.panel->stateView()->messageLabel();
            QVERIFY(message->isVisible());
            QCOMPARE(message->text(), QStringLiteral("관련 뉴스 없음"));
            return;
        }

        // The day header in the secondary text colour of the surface.
        DayHeader *day = opened.panel->dayHeaders().first();
        QVERIFY(countColor(shot, inWindow(day, day->rect()), theme.colorScheme.onSurfaceVariant) >
                5);

        // Tiles on the surface, times and tags in the primary colour, chips in their colours.
        QSet<QRgb> chipColors;
        // Gathers the chip colours actually seen, so the end of the test can tell whether all
        // three kinds came up.
        for (NewsTile *tile : opened.panel->tiles()) {
            // A tile cut off by the scroll area has no pixels of its own in part of its rectangle,
            // so only tiles in full view are examined.
            if (!tile->visibleRegion().boundingRect().contains(tile->rect()))
                continue; // below the fold
            const QRect area = inWindow(tile, tile->rect());
            // Six pixels in at half height lies in the tile's left margin, where only its surface
            // shows.
            QCOMPARE(shot.pixelColor(area.left() + 6, area.center().y()),
                     theme.colorScheme.surface);
            QVERIFY(countColor(shot, inWindow(tile, tile->timeRect()), theme.colorScheme.primary) >
                    5);
            if (!tile->title().tag.isEmpty()) {
                const QRect text = inWindow(tile, tile->textRect());
                // The tag leads the title, so its colour is looked for in the upper left part
                // only. A text area of 300 by 60 gives a lead of 100 by 24.
                const QRect lead(text.topLeft(), QSize(text.width() / 3, text.height() / 3 + 4));
                QVERIFY(countColor(shot, lead, theme.colorScheme.primary) > 5);
            }
            for (int i = 0; i < tile->chips().size(); ++i) {
                // The expected colour comes from the same function the board offers for chips. The
                // fixed values are therefore checked separately after the loop.
                const QColor color = stockChipColor(tile->chips().at(i).changeRate,
                                                    theme.colorScheme.onSurfaceVariant);
                const QRect chip = inWindow(tile, tile->chipRect(i));
                QVERIFY2(countColor(shot, chip, color) > 5, qPrintable(color.name()));
                // Three pixels in from the chip's left edge there is background and no text. It is
                // the chip's colour blended over the tile's surface, compared with a tolerance
                // because the blend is rounded.
                QVERIFY(
                    near(shot.pixelColor(chip.left() + 3, chip.center().y()),
                         over(color, NewsTile::Metrics::chipOpacity, theme.colorScheme.surface)));
                chipColors.insert(color.rgb());
            }
        }
        // Rising and falling chips keep their fixed colours in both themes.
        QVERIFY(chipColors.contains(QColor(0xE5323F).rgb()));
        QVERIFY(chipColors.contains(QColor(0x1B6FE0).rgb()));
        // Chips of unchanged stocks have no fixed colour and follow the theme's secondary text
        // colour.
        QVERIFY(chipColors.contains(theme.colorScheme.onSurfaceVariant.rgb()));
    }
};

QTEST_MAIN(NewsPanelTest)
#include "test_news_panel.moc"
