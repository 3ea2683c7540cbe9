// The night futures page: its cards for every state of the data, and the whole page against
// velka-sim on a manual clock (the poll, failures that keep the last figures, recovery, no
// request while the window is minimised, "창 맞춤"). Screenshots in both themes.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/night/night_futures_chart.h"
#include "desktop/night/night_futures_page.h"
#include "desktop/night/night_futures_panel.h"
#include "font_loader.h"
#include "method_channel.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "theme/app_style.h"
#include "theme/desktop_palette.h"
#include "theme/desktop_text_scale.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "themed_root.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::night::ChangePill;
using velka::desktop::night::FuturesCard;
using velka::desktop::night::IndexCell;
using velka::desktop::night::IndicesCard;
using velka::desktop::night::NightFuturesPage;
using velka::models::Json;
using velka::models::NightFuturePoint;
using velka::models::NightFuturesData;
using velka::theme::Brightness;

namespace {

// 23:00 on a Thursday in Korea: the night session is under way.
const QDateTime kNow(QDate(2024, 3, 14), QTime(14, 0), QTimeZone::utc());
// The session runs from 09:00 to 20:00 UTC, which is 18:00 to 05:00 the next day in Korea; kNow,
// at 14:00 UTC, lies inside it.
const QDateTime kSessionStart(QDate(2024, 3, 14), QTime(9, 0), QTimeZone::utc());
const QDateTime kSessionEnd(QDate(2024, 3, 14), QTime(20, 0), QTimeZone::utc());

// A session from 18:00 KST, one point a minute, gently rising or falling.
QList<NightFuturePoint> session(int minutes, double from, double slope, bool withChange) {
    QList<NightFuturePoint> points;
    // The first point lands on the session start itself, so the last of 330 points is 329 minutes
    // later: 18:00 plus 5 h 29 min is 23:29 in Korea.
    for (int i = 0; i < minutes; ++i) {
        NightFuturePoint point;
        point.snapshotMinute = kSessionStart.addSecs(60 * i);
        // The sine adds a ripple of at most 0.4 either way. It is 0 at the first point, so the
        // session opens exactly at "from".
        point.price = from + slope * i + 0.4 * std::sin(i / 7.0);
        point.tradedAt = point.snapshotMinute.addSecs(31).toString(Qt::ISODate);
        // The change in points is optional but the percentage below is always set, which gives the
        // card the case of a rate without a change.
        if (withChange)
            point.change = point.price - from;
        point.changeRate = (point.price - from) / from * 100;
        points.append(point);
    }
    return points;
}

// The figures are sent as text, and the three rates cover a rise, a fall and exactly zero.
Json indicesAnswer() {
    return Json::parse(R"([
        {"index_code": "US500", "source_provider": "KIS", "index_value": "5150.48", "change_rate": "0.57"},
        {"index_code": "IXIC", "source_provider": "KIS", "index_value": "16177.77", "change_rate": "-0.41"},
        {"index_code": "DJI", "source_provider": "KIS", "index_value": "38722.69", "change_rate": "0"}
    ])");
}

// A complete, healthy state. The tests start from it and spoil only the fields their case is
// about, so whatever the card then shows comes from that one difference.
NightFuturesData loaded(QList<NightFuturePoint> points) {
    NightFuturesData data;
    data.points = std::move(points);
    data.sessionStart = kSessionStart;
    data.sessionEnd = kSessionEnd;
    data.status = QStringLiteral("READY");
    data.indices = velka::models::night::indexObjects(indicesAnswer());
    data.loading = false;
    return data;
}

} // namespace

// Each test gets its own manual clock from init() and shows its own themed root, with a simulator
// only where the whole page is tested. cleanup() takes all of it down again, so no row sees the
// widgets, time or requests of the one before.
class TestNightFuturesPage : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    // useClock_ is built from a reference to this clock, so this one has to be created first and
    // destroyed last.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScopedClock> useClock_;
    // The root is the parent of the widgets the tests create with new, directly or through the
    // holder, so resetting it deletes them too.
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;

    // Shows a themed root with a plain holder of the same size, whose vertical layout takes the
    // card under test. It returns null when the root could not be shown, so the caller must check
    // before using it; QVERIFY itself cannot be used here because it leaves the function without a
    // value.
    QWidget *column(QSize size, Brightness brightness) {
        root_ = showThemedRoot(size, brightness);
        if (root_ == nullptr)
            return nullptr;
        auto *holder = new QWidget(root_.get());
        holder->setGeometry(QRect(QPoint(0, 0), size));
        new QVBoxLayout(holder);
        holder->show();
        return holder;
    }

    // Counts the requests the simulator has recorded for one endpoint, each match adding 1. The
    // figure is a running total, so later steps compare it with a count noted beforehand.
    int requestsTo(const char *endpoint) const {
        int count = 0;
        for (const auto &request : fixture_.sim->requests())
            count += request.endpoint == QLatin1String(endpoint);
        return count;
    }

    // A card as assistive tools read it: its name, then its description.
    static QString readout(QWidget *card) {
        // Without an interface the readout is an empty string, so the comparison fails with a
        // message instead of crashing.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(card);
        return face == nullptr ? QString()
                               : face->text(QAccessible::Name) + u": "_qs +
                                     face->text(QAccessible::Description);
    }

    // Part of the row and screenshot names, so the light and dark runs do not overwrite each
    // other's images.
    static QString mode(Brightness brightness) {
        return brightness == Brightness::Dark ? u"dark"_qs : u"light"_qs;
    }

private slots:
    // Runs once, before any widget exists. If the font cannot be loaded the tests are not run, as
    // their texts and screenshots would be drawn with some other font.
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
    }

    // Runs before every data row, so each one starts at kNow however far the last one moved its
    // clock.
    void init() {
        clock_ = std::make_unique<ManualClock>(kNow);
        useClock_ = std::make_unique<ScopedClock>(*clock_);
    }

    // The order matters: the widgets go first, while the simulator and the clock they use still
    // exist, then the simulator, then the scoped clock before the clock it refers to. The empty
    // handler at the end replaces one a test may have set, so it does not last into the next test.
    // This also runs after a failed check.
    void cleanup() {
        root_.reset();
        fixture_.stop();
        useClock_.reset();
        clock_.reset();
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel), {});
    }

    // The futures card in each state of the data, by the first matching rule.
    void futuresCard_data() {
        // Seven states in two themes make fourteen rows.
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("name");
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            for (const char *name : {"rising", "falling_without_change", "failed", "loading",
                                     "unconfigured", "no_times", "no_points"})
                QTest::addRow("%s %s", name, qPrintable(mode(brightness)))
                    << brightness << QString::fromLatin1(name);
        }
    }
    void futuresCard() {
        QFETCH(Brightness, brightness);
        QFETCH(QString, name);
        QWidget *holder = column(QSize(900, 520), brightness);
        QVERIFY(holder);
        auto *card = new FuturesCard([] {}, holder);
        // The cast is valid because column() gives the holder a QVBoxLayout.
        auto *layout = static_cast<QVBoxLayout *>(holder->layout());
        layout->addWidget(card);
        layout->addStretch(1);
        const velka::theme::DesktopPalette &palette = brightness == Brightness::Dark
                                                          ? velka::theme::DesktopPalette::dark()
                                                          : velka::theme::DesktopPalette::light();

        // The trend adds 329 × 0.0075, about 2.47, which outweighs the ripple of 0.4, so the last
        // change is surely positive. Taking that change off the last price gives back 349.80, the
        // previous close expected below.
        NightFuturesData data = loaded(session(330, 349.8, 0.0075, true));
        if (name == QLatin1String("falling_without_change")) {
            data.points = session(200, 352.0, -0.01, false);
            // The rate is set by hand so that the pill has an exact text to compare, free of the
            // ripple.
            data.points.last().changeRate = -0.4;
        } else if (name == QLatin1String("failed")) {
            // The points stay in the data, so this row also proves that a failure hides a quote
            // that could still be drawn.
            data.futuresError = true;
        } else if (name == QLatin1String("loading")) {
            // Points and times are all present here as well; loading must win over them.
            data.loading = true;
        } else if (name == QLatin1String("unconfigured")) {
            data.status = QStringLiteral("UNCONFIGURED");
            data.points.clear();
        } else if (name == QLatin1String("no_times")) {
            // One missing end is enough for the message, even with the start and all the points
            // there.
            data.sessionEnd.reset();
        } else if (name == QLatin1String("no_points")) {
            data.status = QStringLiteral("EMPTY");
            data.points.clear();
        }
        card->setData(data);
        // Lets pending layout and paint events run, so the picture shows the card after setData().
        QCoreApplication::processEvents();
        saveTestScreenshot(holder->grab().toImage(),
                           u"night_futures_card_"_qs + name + u'_' + mode(brightness));

        using View = FuturesCard::View;
        if (name == QLatin1String("rising")) {
            QCOMPARE(card->view(), View::Quote);
            const NightFuturePoint &last = data.points.last();
            // The three texts are the price, the change in points, and the line with the previous
            // close and the last trade.
            QCOMPARE(card->quote()->texts().size(), 3);
            QCOMPARE(card->quote()->texts()[1],
                     u"+"_qs + QString::number(*last.change, 'f', 2) + u'p');
            // The last minute is 23:29 in Korea, whatever this machine's zone.
            QCOMPARE(card->quote()->texts()[2], u"전일 349.80 · 최근 체결 3.14 23:29"_qs);
            QVERIFY(card->pill());
            // The pill has the same red in both themes, while changeColor() comes from the theme's
            // own palette.
            QCOMPARE(card->pill()->color(), QColor(0xE5323F));
            QCOMPARE(card->changeColor(), palette.rise);
            // Read aloud: price, points, percent, then the previous close and the time.
            QCOMPARE(readout(card), u"코스피200 야간선물: "_qs + card->quote()->texts()[0] +
                                        u", "_qs + card->quote()->texts()[1] + u", "_qs +
                                        card->pill()->text() +
                                        u", 전일 349.80, 최근 체결 3.14 23:29"_qs);
        } else if (name == QLatin1String("falling_without_change")) {
            QCOMPARE(card->view(), View::Quote);
            QCOMPARE(card->quote()->texts().size(), 2); // no "p", no "전일"
            // The previous close is the price less the change, so without a change that part is
            // gone and the line starts with the trade time.
            QVERIFY(card->quote()->texts()[1].startsWith(u"최근 체결 "_qs));
            QCOMPARE(card->pill()->text(), u"-0.40%"_qs);
            QCOMPARE(card->pill()->color(), QColor(0x1B6FE0));
            QCOMPARE(card->changeColor(), palette.fall);
            // The spoken text leaves out the points as well, going from the price straight to the
            // percentage.
            QCOMPARE(readout(card), u"코스피200 야간선물: "_qs + card->quote()->texts()[0] +
                                        u", -0.40%, "_qs + card->quote()->texts()[1]);
        } else if (name == QLatin1String("loading")) {
            QCOMPARE(card->view(), View::Loading);
            QCOMPARE(readout(card), u"코스피200 야간선물: 불러오는 중"_qs);
        } else {
            QCOMPARE(card->view(), View::Message);
            // Each state has its message and whether the retry is offered with it: after a failure
            // and when the times are missing, but not when the service is unconfigured or the
            // session has no points.
            const QHash<QString, QPair<QString, bool>> messages = {
                {u"failed"_qs, {FuturesCard::kFailed, true}},
                {u"unconfigured"_qs, {FuturesCard::kUnconfigured, false}},
                {u"no_times"_qs, {FuturesCard::kNoTimes, true}},
                {u"no_points"_qs, {FuturesCard::kNoPoints, false}},
            };
            QCOMPARE(card->message()->text(), messages.value(name).first);
            // isVisible() is true only when every ancestor is shown too, which includes the holder
            // from column().
            QCOMPARE(card->retryButton()->isVisible(), messages.value(name).second);
            QCOMPARE(readout(card), u"코스피200 야간선물: "_qs + messages.value(name).first);
        }
    }

    // The three cells, another provider's figure ignored; after a failure the cells keep their
    // values under "이전 값 표시 중"; with nothing kept, only the retry.
    void indicesCard_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void indicesCard() {
        QFETCH(Brightness, brightness);
        QWidget *holder = column(QSize(900, 240), brightness);
        QVERIFY(holder);
        auto *card = new IndicesCard([] {}, holder);
        auto *layout = static_cast<QVBoxLayout *>(holder->layout());
        layout->addWidget(card);
        layout->addStretch(1);
        NightFuturesData data = loaded({});
        // A second IXIC row from another provider, with figures that would be easy to spot in a
        // cell.
        data.indices.append(Json::parse(
            R"({"index_code": "IXIC", "source_provider": "YAHOO", "index_value": 1, "change_rate": 9})"));
        // Moves the row just added from the end to the front. A lookup that took the first IXIC
        // whatever its provider would now show 1.00 and fail below.
        std::rotate(data.indices.begin(), data.indices.end() - 1, data.indices.end());
        card->setData(data);
        QCOMPARE(card->cells()[0]->valueText(), u"5,150.48"_qs);
        QCOMPARE(card->cells()[0]->rateText(), u"+0.57%"_qs);
        QCOMPARE(card->cells()[1]->valueText(), u"16,177.77"_qs);
        QCOMPARE(card->cells()[1]->rateText(), u"-0.41%"_qs);
        QCOMPARE(card->cells()[2]->rateText(), u"0.00%"_qs);
        QVERIFY(!card->staleNote());
        QCOMPARE(readout(card), u"미장 주요 지수: S&P 500 5,150.48 +0.57%, 나스닥 16,177.77 "
                                u"-0.41%, 다우 "_qs +
                                    card->cells()[2]->valueText() + u" 0.00%"_qs);
        QCoreApplication::processEvents();
        saveTestScreenshot(holder->grab().toImage(), u"night_indices_"_qs + mode(brightness));

        // Only the flag changes and the figures stay in the data, which is what sets a stale card
        // apart from a failed one.
        data.indicesError = true;
        card->setData(data);
        QVERIFY(card->staleNote() && card->staleNote()->text() == IndicesCard::kStale);
        QCOMPARE(card->cells()[1]->valueText(), u"16,177.77"_qs);
        // The retry of the empty card stays hidden as long as there are figures to show.
        QVERIFY(!card->failureButton()->isVisible());
        QCoreApplication::processEvents();
        saveTestScreenshot(holder->grab().toImage(), u"night_indices_stale_"_qs + mode(brightness));

        // The note follows a theme switch and a new text size while it is shown.
        const Brightness other =
            brightness == Brightness::Dark ? Brightness::Light : Brightness::Dark;
        root_->themeModeProvider()->setThemeMode(other == Brightness::Dark
                                                     ? velka::providers::ThemeMode::Dark
                                                     : velka::providers::ThemeMode::Light);
        // Ends the theme change at once, so the colour checked next is the final one and not a
        // step in between.
        root_->themeScope()->transition()->finish();
        const velka::theme::DesktopPalette &otherPalette =
            other == Brightness::Dark ? velka::theme::DesktopPalette::dark()
                                      : velka::theme::DesktopPalette::light();
        QCOMPARE(card->staleNote()->palette().color(QPalette::WindowText), otherPalette.onInk);
        root_->cardSettings()->setTextSize(4);
        // Makes sure the new size really changes the scale; otherwise the font check below would
        // pass even if the note never updated.
        QVERIFY(root_->textScale()->factor() > 1);
        QCOMPARE(card->staleNote()->font(), velka::theme::PaintContext::of(card).font(12));
        // The size and the theme go back to the row's own, because the next screenshot is saved
        // under this row's theme name.
        root_->cardSettings()->setTextSize(velka::providers::CardSettings::kDefaultTextSize);
        root_->themeModeProvider()->setThemeMode(brightness == Brightness::Dark
                                                     ? velka::providers::ThemeMode::Dark
                                                     : velka::providers::ThemeMode::Light);
        root_->themeScope()->transition()->finish();

        // indicesError is still set from above, so emptying the list is all it takes to go from
        // the stale note to the failure button, with the cells hidden.
        data.indices.clear();
        card->setData(data);
        QVERIFY(!card->staleNote());
        QVERIFY(card->failureButton()->isVisible());
        QCOMPARE(card->failureButton()->text(), IndicesCard::kFailed);
        QVERIFY(!card->cells()[0]->isVisible());
        QCoreApplication::processEvents();
        saveTestScreenshot(holder->grab().toImage(),
                           u"night_indices_failed_"_qs + mode(brightness));

        // Before anything came: three cells of "—".
        card->setData(NightFuturesData{});
        // Missing figures show as a dash and not as 0, which would read as a real value.
        QCOMPARE(card->cells()[2]->valueText(), u"—"_qs);
        QCOMPARE(card->cells()[2]->rateText(), u"—"_qs);
    }

    // The futures pill and an index's rate read a change as every page does; each keeps its own
    // colour rule (the pill grey at zero, as the card's average pill).
    void changeTexts_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("pill");
        const QColor red(0xE5323F);
        const QColor blue(0x1B6FE0);
        const QColor grey(0x6B7684);
        QTest::newRow("rising") << 1.25 << u"+1.25%"_qs << red;
        QTest::newRow("falling") << -0.4 << u"-0.40%"_qs << blue;
        QTest::newRow("zero") << 0.0 << u"0.00%"_qs << grey;
        // -0.0 compares equal to zero, so it must get neither a minus nor the colour of a fall.
        QTest::newRow("negative zero") << -0.0 << u"0.00%"_qs << grey;
        // The sign and the colour follow the rate before rounding: -0.004 rounds to 0.00 but is
        // still a fall. Prices go the other way, as formatPrice() drops the minus of a value that
        // rounds to zero.
        QTest::newRow("tiny fall keeps its minus") << -0.004 << u"-0.00%"_qs << blue;
        QTest::newRow("tiny rise keeps its plus") << 0.004 << u"+0.00%"_qs << red;
    }
    void changeTexts() {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QFETCH(QColor, pill);
        const ChangePill changePill(rate);
        QCOMPARE(changePill.text(), text);
        QCOMPARE(changePill.color(), pill);
        IndexCell cell(u"다우"_qs);
        // The value only fills the cell; the rate is what is compared, and it must read exactly as
        // it does in the pill.
        cell.setQuote({.value = 38722.69, .changeRate = rate});
        QCOMPARE(cell.rateText(), text);
    }

    // The whole page against the simulator: the poll on the clock, failures that keep the last
    // figures, recovery, and nothing while the window is minimised.
    void pollsKeepsDataAndRecovers() {
        QVERIFY(fixture_.start()); // the simulator reads the test's manual clock
        root_ = showThemedRoot(QSize(960, 900), Brightness::Light);
        QVERIFY(root_);
        auto *page = new NightFuturesPage(root_.get());
        page->setGeometry(root_->rect());
        page->show();
        FuturesCard *futures = page->futuresCard();
        IndicesCard *indices = page->indicesCard();
        // The QTRY checks run the event loop in real time while replies arrive, but the manual
        // clock stands still. The first refresh therefore comes from showing the page and not from
        // a tick.
        QTRY_COMPARE(futures->view(), FuturesCard::View::Quote);
        QCOMPARE(requestsTo("night-futures"), 1);
        QCOMPARE(requestsTo("us-indices"), 1);
        QVERIFY(indices->cells()[0]->valueText() != u"—"_qs);
        QCOMPARE(page->findChild<QLabel *>(u"nightTitle"_qs)->text(), u"코스피 야간선물"_qs);
        saveTestScreenshot(root_->grab().toImage(), u"night_futures_page_light"_qs);

        // Nine seconds is one short of the ten-second poll. The short real wait gives a request
        // sent too early the time to reach the simulator and be counted.
        clock_->advance(9s);
        QTest::qWait(50);
        QCOMPARE(requestsTo("night-futures"), 1);
        clock_->advance(1s);
        QTRY_COMPARE(requestsTo("night-futures"), 2);
        // Waits for the refresh to finish, so the faults set next meet the following poll and not
        // a reply already on its way.
        QTRY_VERIFY(!page->panel()->busy());

        // Two kinds of failure at once: an error status on one endpoint and a dropped connection
        // on the other.
        QVERIFY(fixture_.fault(u"night-futures"_qs, u"status:500"_qs));
        QVERIFY(fixture_.fault(u"us-indices"_qs, u"drop"_qs));
        // Noted before the failing poll, to prove afterwards that the cell was not cleared or
        // changed.
        const QString kept = indices->cells()[2]->valueText();
        clock_->advance(10s);
        // The two cards treat a failure differently: the futures card gives up its quote for a
        // message, while the index cells keep their figures under a note.
        QTRY_COMPARE(futures->view(), FuturesCard::View::Message);
        QCOMPARE(futures->message()->text(), FuturesCard::kFailed);
        QVERIFY(futures->retryButton()->isVisible());
        QTRY_VERIFY(indices->staleNote());
        QCOMPARE(indices->cells()[2]->valueText(), kept);
        QVERIFY(page->panel()->data().points.size() > 0); // still held
        saveTestScreenshot(root_->grab().toImage(), u"night_futures_page_failed_light"_qs);

        fixture_.sim->resetFaults();
        // The retry is clicked only once the failed refresh is over, so the click starts a refresh
        // of its own.
        QTRY_VERIFY(!page->panel()->busy());
        QTest::mouseClick(futures->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(futures->view(), FuturesCard::View::Quote);
        // The clock has not moved since the click, so the one retry on the futures card has
        // refreshed the indices too.
        QTRY_VERIFY(!indices->staleNote());

        // Minimised: the ticks fetch nothing; back on screen, the next tick does.
        QTRY_VERIFY(!page->panel()->busy());
        // Both counts are taken while the panel is idle, so no late request can change them.
        const int before = requestsTo("night-futures");
        const int indicesBefore = requestsTo("us-indices");
        root_->showMinimized();
        // The window system may report the change late, and a tick before the panel has noticed it
        // could still fetch.
        QTRY_VERIFY(!page->panel()->onScreen());
        clock_->advance(10s);
        clock_->advance(10s);
        // A request that must not happen cannot be waited for, so the test allows a fixed time for
        // it to show up before it counts.
        QTest::qWait(100);
        QCOMPARE(requestsTo("night-futures"), before);
        QCOMPARE(requestsTo("us-indices"), indicesBefore);
        root_->showNormal();
        QTRY_VERIFY(page->panel()->onScreen());
        clock_->advance(10s);
        // One tick makes one request; the two ticks passed over while minimised are not made up
        // for.
        QTRY_COMPARE(requestsTo("night-futures"), before + 1);
    }

    // Both endpoints failing on the first refresh: no figures, both failures shown.
    void firstRefreshFailsOnBoth() {
        velka::sim::SimOptions options;
        // The faults are given at the start and not through fault() later, so they are in place
        // before the page sends its first request.
        options.faults = QStringList{u"night-futures=status:503"_qs, u"us-indices=malformed"_qs};
        QVERIFY(fixture_.start(options));
        root_ = showThemedRoot(QSize(960, 900), Brightness::Dark);
        QVERIFY(root_);
        auto *page = new NightFuturesPage(root_.get());
        page->setGeometry(root_->rect());
        page->show();
        // Loading has to end even though neither endpoint gave a usable answer, or the cards would
        // never reach their messages.
        QTRY_VERIFY(!page->panel()->data().loading);
        const NightFuturesData data = page->panel()->data();
        QVERIFY(data.futuresError && data.indicesError);
        QVERIFY(data.points.isEmpty() && data.indices.isEmpty());
        QCOMPARE(page->futuresCard()->message()->text(), FuturesCard::kFailed);
        QVERIFY(page->indicesCard()->failureButton()->isVisible());
        QCOMPARE(readout(page->indicesCard()), u"미장 주요 지수: "_qs + IndicesCard::kFailed);
        saveTestScreenshot(root_->grab().toImage(), u"night_futures_page_failed_dark"_qs);

        // By keyboard: Tab goes from "창 맞춤" to each retry, and Space on one asks again.
        page->fitButton()->setFocus(Qt::TabFocusReason);
        // The name is noted before each Tab, so the list holds the starting button and the next
        // two stops; where the third Tab leads is not checked.
        QStringList visited;
        for (int step = 0; step < 3; ++step) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, QStringList({page->fitButton()->objectName(), u"futuresRetry"_qs,
                                       u"indicesRetry"_qs}));
        const int before = requestsTo("night-futures");
        // The button on the indices card is pressed but the futures requests are counted, which
        // shows that either retry refreshes both.
        page->indicesCard()->failureButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->indicesCard()->failureButton(), Qt::Key_Space);
        QTRY_VERIFY(requestsTo("night-futures") > before);
    }

    // "창 맞춤" asks for the content's size and 16 more each way.
    void fitAsksForTheContentAndItsMargin() {
        QVERIFY(fixture_.start());
        root_ = showThemedRoot(QSize(960, 900), Brightness::Light);
        QVERIFY(root_);
        auto *page = new NightFuturesPage(root_.get());
        page->setGeometry(root_->rect());
        page->show();
        QList<QPair<QString, QVariant>> calls;
        // Stands in for the window's own side of the channel: it records each call and reports
        // success, so nothing is really resized.
        velka::channel::setHandler(QString::fromLatin1(velka::channel::kWindowChannel),
                                   [&](const QString &method, const QVariant &argument) {
                                       calls.append({method, argument});
                                       return velka::channel::ChannelReply::success();
                                   });
        // A fixed size makes the request predictable: 700 + 16 is 716 wide and 820 + 16 is 836
        // high.
        page->content()->setFixedSize(700, 820);
        QCoreApplication::processEvents();
        QCOMPARE(page->fitButton()->text(), u"창 맞춤"_qs);
        QVERIFY(!page->fitButton()->icon().isNull());
        QTest::mouseClick(page->fitButton(), Qt::LeftButton);
        // One click must make exactly one call.
        QTRY_COMPARE(calls.size(), 1);
        QCOMPARE(calls[0].first, u"fit"_qs);
        const QVariantMap size = calls[0].second.toMap();
        const qreal ratio = page->devicePixelRatioF();
        // The size is sent in device pixels, rounded up so that the content is never cut by a
        // fraction: at a ratio of 1.25, 716 × 836 becomes 895 × 1045.
        QCOMPARE(size.value(u"width"_qs).toInt(), qCeil(716 * ratio));
        QCOMPARE(size.value(u"height"_qs).toInt(), qCeil(836 * ratio));
    }
};

// Widgets, focus and screenshots need a full application object, which this main creates.
QTEST_MAIN(TestNightFuturesPage)
#include "test_night_futures_page.moc"
