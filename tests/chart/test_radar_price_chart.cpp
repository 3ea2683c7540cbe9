// The radar price chart against a scripted service over loopback, on a manual clock: the first
// build, the interval and period buttons, zoom, the pointer, the data area's states, one fetch
// per interval reused until "다시 시도", and a retry that leaves a stale selection.
#include "clock/manual_clock.h"
#include "config/desktop_env.h"
#include "desktop/chart/radar_chart_geometry.h"
#include "desktop/chart/radar_chart_rules.h"
#include "desktop/chart/radar_price_chart.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "scripted_http_server.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme/theme_scope.h"
#include "themed_root.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using velka::clock::ManualClock;
using velka::clock::ScopedClock;
using velka::desktop::chart::RadarPlot;
using velka::desktop::chart::RadarPriceChart;
using velka::theme::Brightness;
using View = RadarPriceChart::View;

Q_DECLARE_METATYPE(Brightness)

namespace {

// Now, for the window: 31 May 2024, so six months reach back to 30 November 2023.
const QDateTime kNow(QDate(2024, 5, 31), QTime(3, 0), QTimeZone::utc());
const QString kCode = QStringLiteral("005930");

// count trading days (weekdays) ending on last, oldest first, with a gentle wave of prices.
QJsonArray dailyRows(int count, QDate last = kNow.date(), int step = 1) {
    QList<QDate> dates;
    for (QDate day = last; dates.size() < count; day = day.addDays(-step)) {
        if (step > 1 || day.dayOfWeek() <= 5)
            dates.prepend(day);
    }
    QJsonArray rows;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const double close = 70000 + 4000 * std::sin(double(i) / 9) + 30 * double(i);
        const double open = close + (i % 3 == 0 ? 600 : -500);
        rows.append(QJsonObject{{"date", dates[i].toString(Qt::ISODate) + "T00:00:00"},
                                {"open", open},
                                {"high", std::max(open, close) + 400},
                                {"low", std::min(open, close) - 350},
                                {"close", close},
                                {"volume", 1000000 + 37000 * (i % 11)},
                                {"amount", QString::number(qint64(close) * 1000000)}});
    }
    return rows;
}

QJsonArray monthlyRows(int count) {
    QJsonArray rows;
    const QDate first = QDate(kNow.date().year(), kNow.date().month(), 1).addMonths(-(count - 1));
    const QJsonArray daily = dailyRows(count);
    for (int i = 0; i < count; ++i) {
        QJsonObject row = daily[i].toObject();
        row["date"] = first.addMonths(i).toString(Qt::ISODate);
        rows.append(row);
    }
    return rows;
}

ScriptedHttpServer::Answer json(const QJsonValue &body, int delayMs = 0) {
    ScriptedHttpServer::Answer answer;
    answer.chunks = {body.isArray()
                         ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)};
    answer.delayBeforeHeadMs = delayMs;
    return answer;
}

ScriptedHttpServer::Answer daily(const QJsonArray &rows, int delayMs = 0) {
    return json(QJsonObject{{"dailyPrices", rows}}, delayMs);
}

ScriptedHttpServer::Answer failure(int delayMs = 0) {
    ScriptedHttpServer::Answer answer;
    answer.status = 500;
    answer.reason = "Internal Server Error";
    answer.chunks = {"{}"};
    answer.delayBeforeHeadMs = delayMs;
    return answer;
}

// The canvas drawn two ways onto the same transparent picture at a device pixel ratio: through
// its kept base, and by its painter at once.
class RadarChartCanvasView {
public:
    explicit RadarChartCanvasView(RadarPriceChart *chart) : canvas_(chart->canvas()) {}

    QImage kept(qreal ratio = 1) const {
        QImage image = blank(ratio);
        QPainter painter(&image);
        canvas_->paintCanvas(painter);
        return image;
    }
    QImage whole(qreal ratio = 1) const {
        QImage image = blank(ratio);
        QPainter painter(&image);
        canvas_->painter()->paint(painter, QSizeF(canvas_->size()));
        return image;
    }
    // Empty when both agree within a level per channel.
    QString keptAgainstWhole(qreal ratio) const {
        const ChannelDifference difference = largestChannelDifference(kept(ratio), whole(ratio));
        return difference.levels == 0 || difference.levels == 1
                   ? QString()
                   : QStringLiteral("at ratio %1: %2 levels at %3,%4")
                         .arg(ratio)
                         .arg(difference.levels)
                         .arg(difference.at.x())
                         .arg(difference.at.y());
    }

private:
    QImage blank(qreal ratio) const {
        QImage image(canvas_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    }
    velka::desktop::chart::RadarChartCanvas *canvas_;
};

} // namespace

class TestRadarPriceChart : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScopedClock> useClock_;
    std::unique_ptr<ScriptedHttpServer> server_;
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;

    RadarPriceChart *showChart(Brightness brightness = Brightness::Light) {
        root_ = showThemedRoot(QSize(1100, 760), brightness);
        if (root_ == nullptr)
            return nullptr;
        auto *chart = new RadarPriceChart(kCode, root_.get());
        chart->setGeometry(20, 20, 1060, 720);
        chart->show();
        return chart;
    }

    // How many requests asked for each kind of history.
    int requestsFor(const char *kind) const {
        int count = 0;
        for (const auto &request : server_->requests)
            count += request.target.contains(kind);
        return count;
    }

    static QStringList labels(const QList<QPushButton *> &buttons, bool selectedOnly = false) {
        QStringList texts;
        for (QPushButton *button : buttons) {
            if (!selectedOnly ||
                button->property(velka::theme::AppStyle::kButtonProperty).toString() ==
                    QLatin1String("filled"))
                texts << button->text();
        }
        return texts;
    }

    static void press(RadarPriceChart *chart, QPoint at) {
        QTest::mousePress(chart->canvas(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(chart->canvas(), Qt::LeftButton, {}, at);
    }

    static bool waitFor(RadarPriceChart *chart, View view) {
        return QTest::qWaitFor([chart, view] { return chart->view() == view; }, 5000);
    }

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
    }

    void init() {
        clock_ = std::make_unique<ManualClock>(kNow);
        useClock_ = std::make_unique<ScopedClock>(*clock_);
        server_ = std::make_unique<ScriptedHttpServer>();
        velka::config::DesktopEnv::loadFromText(
            "API_BASE_URL=" + QString::fromLatin1(server_->baseUrl()) + "\nAPI_KEY=chart-test\n");
    }

    void cleanup() {
        root_.reset();
        server_.reset();
        useClock_.reset();
        clock_.reset();
    }

    // The first build, then 월봉: labels, what is selected, zoom, the legend, and the rows
    // turned into sorted candles cut to the window.
    void firstBuildThenMonthly() {
        QJsonArray rows = dailyRows(260);
        // Out of order, with two rows that fail their checks.
        const QJsonValue early = rows[10];
        rows[10] = rows[200];
        rows[200] = early;
        rows.append(QJsonObject{{"date", "2024-1-5"},
                                {"open", 1},
                                {"high", 2},
                                {"low", 1},
                                {"close", 1},
                                {"volume", 0}});
        rows.append(QJsonObject{{"date", "2024-05-30"},
                                {"open", 100},
                                {"high", 99},
                                {"low", 90},
                                {"close", 100},
                                {"volume", 0}});
        server_->queued = {daily(rows), json(monthlyRows(72), 200)};
        RadarPriceChart *chart = showChart();
        QVERIFY(chart);

        QCOMPARE(chart->view(), View::Loading);
        QCOMPARE(chart->titleLabel()->text(), u"일봉 차트"_qs);
        QCOMPARE(labels(chart->optionButtons()),
                 QStringList({"일봉", "주봉", "월봉", "3개월", "6개월", "1년"}));
        QCOMPARE(labels(chart->optionButtons(), true), QStringList({"일봉", "6개월"}));
        QCOMPARE(chart->zoomLabel()->text(), u"100%"_qs);
        QVERIFY(!chart->zoomOutButton()->isEnabled());
        QVERIFY(chart->zoomInButton()->isEnabled());
        QCOMPARE(chart->legend()->names(),
                 QStringList({"5일선", "10일선", "20일선", "60일선", "100일선", "200일선"}));

        QVERIFY(waitFor(chart, View::Chart));
        QCOMPARE(requestsFor("/stocks/005930/detail?"), 1);
        QCOMPARE(chart->candles()->size(), 260);
        QVERIFY(std::is_sorted(chart->candles()->begin(), chart->candles()->end(),
                               [](const auto &a, const auto &b) { return a.date < b.date; }));
        QCOMPARE(chart->visible()->first().date, u"2023-11-30"_qs);
        QCOMPARE(chart->visible()->last().date, u"2024-05-31"_qs);

        chart->zoomBy(1.0);
        press(chart, QPoint(300, 100));
        QVERIFY(chart->selectedIndex());
        QTest::mouseClick(chart->optionButton(u"월봉"_qs), Qt::LeftButton);
        QCOMPARE(chart->titleLabel()->text(), u"월봉 차트"_qs);
        QCOMPARE(labels(chart->optionButtons()),
                 QStringList({"일봉", "주봉", "월봉", "1년", "3년", "5년"}));
        QCOMPARE(labels(chart->optionButtons(), true), QStringList({"월봉", "3년"}));
        QCOMPARE(chart->legend()->names(), QStringList({"3월선", "6월선", "12월선", "24월선"}));
        QCOMPARE(chart->zoomLabel()->text(), u"100%"_qs);
        QVERIFY(!chart->selectedIndex());
        // The daily chart stays until the months arrive.
        QCOMPARE(chart->view(), View::Chart);
        QTRY_COMPARE(chart->visible()->first().date, u"2021-05-01"_qs);
        QCOMPARE(chart->visible()->size(), 37);
        QCOMPARE(requestsFor("/monthly-prices?limit=60"), 1);

        // Back to days: the finished fetch is reused.
        QTest::mouseClick(chart->optionButton(u"일봉"_qs), Qt::LeftButton);
        QCOMPARE(chart->view(), View::Chart);
        QCOMPARE(chart->visible()->last().date, u"2024-05-31"_qs);
        QTest::qWait(100);
        QCOMPARE(server_->requests.size(), 2);

        // A period keeps the zoom and drops the selection.
        chart->zoomBy(0.5);
        press(chart, QPoint(300, 100));
        QTest::mouseClick(chart->optionButton(u"3개월"_qs), Qt::LeftButton);
        QCOMPARE(chart->months(), 3);
        QCOMPARE(chart->zoom(), 1.5);
        QVERIFY(!chart->selectedIndex());
        QCOMPARE(chart->visible()->first().date, u"2024-02-29"_qs);
    }

    // Eight steps of 50 % from 100 % to 500 %; the canvas widens with the zoom, the selection
    // stays, and the information box keeps to the whole canvas's right edge.
    void zoomSteps() {
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        const int viewport = chart->chartScroll()->viewport()->width();
        QCOMPARE(chart->canvas()->width(), viewport);
        press(chart, QPoint(viewport - 12, 60));
        const std::optional<int> selected = chart->selectedIndex();
        QCOMPARE(selected, std::optional<int>(int(chart->visible()->size()) - 1));

        for (int step = 1; step <= 8; ++step)
            QTest::mouseClick(chart->zoomInButton(), Qt::LeftButton);
        QCOMPARE(chart->zoomLabel()->text(), u"500%"_qs);
        QVERIFY(!chart->zoomInButton()->isEnabled());
        QTest::mouseClick(chart->zoomInButton(), Qt::LeftButton);
        QCOMPARE(chart->zoom(), 5.0);
        QCOMPARE(chart->canvas()->width(), 5 * viewport);
        QCOMPARE(chart->selectedIndex(), selected);
        QVERIFY(chart->selectionBox());
        QCOMPARE(chart->selectionBox()->geometry().right(),
                 chart->canvas()->width() - 1 - velka::desktop::chart::SelectionBox::kInset);

        QTest::mouseClick(chart->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(chart->zoomLabel()->text(), u"450%"_qs);
        QVERIFY(chart->zoomInButton()->isEnabled());
        for (int step = 0; step < 7; ++step)
            QTest::mouseClick(chart->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(chart->zoomLabel()->text(), u"100%"_qs);
        QVERIFY(!chart->zoomOutButton()->isEnabled());
    }

    // Press and drag select; left of the plot is the first candle, beyond it the last; the
    // volume pane selects without the price line. Shift and the wheel scroll a zoomed chart.
    void pointerSelectsAndScrolls() {
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        const int last = int(chart->visible()->size()) - 1;

        press(chart, QPoint(20, 100));
        QCOMPARE(chart->selectedIndex(), std::optional<int>(0));
        QCOMPARE(chart->hoverY(), std::optional<double>(100));
        QVERIFY(chart->selectionBox());
        QCOMPARE(chart->selectionBox()->lines(),
                 RadarPriceChart::selectionLines(chart->visible()->first()));
        QCOMPARE(chart->selectionBox()->lines().size(), 5);
        QVERIFY(chart->selectionBox()->lines()[4].endsWith(u"억 원"_qs));

        QTest::mousePress(chart->canvas(), Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(chart->canvas(), QPoint(chart->canvas()->width() - 2, 260));
        QCOMPARE(chart->selectedIndex(), std::optional<int>(last));
        QCOMPARE(chart->hoverY(), std::nullopt);
        QTest::mouseRelease(chart->canvas(), Qt::LeftButton, {},
                            QPoint(chart->canvas()->width() - 2, 260));

        // A move without a button down selects nothing.
        QTest::mouseMove(chart->canvas(), QPoint(200, 100));
        QCOMPARE(chart->selectedIndex(), std::optional<int>(last));

        chart->zoomBy(2.0);
        QScrollBar *bar = chart->chartScroll()->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QWidget *viewport = chart->chartScroll()->viewport();
        const QPointF at(200, 100);
        QWheelEvent shifted(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &shifted);
        QVERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        QWheelEvent plain(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &plain);
        QCOMPARE(bar->value(), scrolled);
        bar->setValue(bar->maximum());
        QCOMPARE(chart->canvas()->mapTo(viewport, QPoint(chart->canvas()->width(), 0)).x(),
                 viewport->width());
        saveTestScreenshot(chart->grab().toImage(), QStringLiteral("radar_chart_zoomed_scrolled"));
    }

    // The canvas's keys: Left and Right step (from none: Left the last, Right the first), Home
    // and End go to the ends, steps stop there; the box, the cross line at the close and what
    // assistive tools read follow as after a pointer selection.
    void keysMoveTheSelection_data() {
        QTest::addColumn<int>("start"); // -1: none; -2: the last
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected"); // -2: the last
        QTest::newRow("none, left") << -1 << int(Qt::Key_Left) << -2;
        QTest::newRow("none, right") << -1 << int(Qt::Key_Right) << 0;
        QTest::newRow("left") << 5 << int(Qt::Key_Left) << 4;
        QTest::newRow("right") << 5 << int(Qt::Key_Right) << 6;
        QTest::newRow("left at the first") << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("right at the last") << -2 << int(Qt::Key_Right) << -2;
        QTest::newRow("home") << 5 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 5 << int(Qt::Key_End) << -2;
        QTest::newRow("end from none") << -1 << int(Qt::Key_End) << -2;
    }
    void keysMoveTheSelection() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        const int last = int(chart->visible()->size()) - 1;
        auto *canvas = chart->canvas();
        canvas->setFocus(Qt::TabFocusReason);
        if (start == -2)
            chart->selectEdge(true);
        else if (start >= 0)
            chart->selectStep(start + 1);
        QCOMPARE(chart->selectedIndex().value_or(-1), start == -2 ? last : start);

        QTest::keyClick(canvas, Qt::Key(key));
        const int index = expected == -2 ? last : expected;
        QCOMPARE(chart->selectedIndex(), std::optional<int>(index));
        const auto &candle = chart->visible()->at(index);
        QVERIFY(chart->selectionBox());
        QCOMPARE(chart->selectionBox()->lines(), RadarPriceChart::selectionLines(candle));
        const auto geometry = velka::desktop::chart::radarChartGeometry(
            *chart->candles(), *chart->visible(), int(chart->candles()->size() - last - 1),
            chart->interval(), index, std::nullopt, canvas->width());
        QVERIFY(chart->hoverY());
        QVERIFY(qAbs(*chart->hoverY() - geometry.priceY(candle.close)) < 1e-6);
        QCOMPARE(canvas->painter()->selectedIndex(), chart->selectedIndex());
        QCOMPARE(canvas->painter()->hoverY(), chart->hoverY());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(canvas);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value),
                 RadarPriceChart::selectionLines(candle).join(u'\n'));
    }

    // + (or =) and - zoom by the buttons' step within their bounds; a zoomed chart keeps the
    // selected candle in view, and a step there scrolls along.
    void keysZoom_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        QTest::newRow("plus") << 1.0 << int(Qt::Key_Plus) << 1.5;
        QTest::newRow("equal") << 2.0 << int(Qt::Key_Equal) << 2.5;
        QTest::newRow("minus") << 2.0 << int(Qt::Key_Minus) << 1.5;
        QTest::newRow("minus at the least") << 1.0 << int(Qt::Key_Minus) << 1.0;
        QTest::newRow("plus at the most") << 5.0 << int(Qt::Key_Plus) << 5.0;
    }
    void keysZoom() {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(double, expected);
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        chart->zoomBy(start - chart->zoom());
        auto *canvas = chart->canvas();
        canvas->setFocus(Qt::TabFocusReason);
        QTest::keyClick(canvas, Qt::Key_End);
        QTest::keyClick(canvas, Qt::Key(key));
        QCOMPARE(chart->zoom(), expected);
        QCOMPARE(chart->zoomLabel()->text(), QString::number(qRound(expected * 100)) + u'%');
        QWidget *viewport = chart->chartScroll()->viewport();
        const auto inView = [&](int index) {
            const double step = (canvas->width() - RadarPlot::left - RadarPlot::rightInset) /
                                double(chart->visible()->size());
            const int x =
                canvas->mapTo(viewport, QPoint(qRound(RadarPlot::left + (index + 0.5) * step), 0))
                    .x();
            return x >= 0 && x < viewport->width();
        };
        QVERIFY(inView(*chart->selectedIndex()));
        QTest::keyClick(canvas, Qt::Key_Home);
        QVERIFY(inView(0));
        QTest::keyClick(canvas, Qt::Key_Right);
        QVERIFY(inView(1));
    }

    // Tab goes along the option row as it shows, to the zoom buttons (not the disabled one) and
    // into the canvas, also after the row was made again for another interval; Space presses.
    void tabReachesTheButtonsAndTheCanvas() {
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        const auto tabbed = [chart](int steps) {
            chart->optionButtons().first()->setFocus(Qt::TabFocusReason);
            QStringList names;
            for (int i = 0; i < steps; ++i) {
                QWidget *focus = QApplication::focusWidget();
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focus);
                names << (face != nullptr ? face->text(QAccessible::Name) : QString());
                QTest::keyClick(focus, Qt::Key_Tab);
            }
            return names;
        };
        QCOMPARE(tabbed(8), QStringList({"일봉", "주봉", "월봉", "3개월", "6개월", "1년",
                                         RadarPriceChart::kZoomInTip, "일봉 차트"}));
        chart->optionButton(u"주봉"_qs)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chart->optionButton(u"주봉"_qs), Qt::Key_Space);
        QCOMPARE(chart->interval(), velka::desktop::chart::kWeekly);
        QTRY_COMPARE(chart->view(), View::Chart);
        QTest::keyClick(chart->canvas(), Qt::Key_Plus);
        QCOMPARE(tabbed(9), QStringList({"일봉", "주봉", "월봉", "6개월", "1년", "2년",
                                         RadarPriceChart::kZoomOutTip, RadarPriceChart::kZoomInTip,
                                         "주봉 차트"}));
    }

    // For assistive tools the canvas is a chart named by the title whose value is the box's
    // text; each move of the selection, by key or pointer, changes it, and a period button
    // that drops the selection empties it.
    void chartForAssistiveTools() {
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        auto *canvas = chart->canvas();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(canvas);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Chart);
        QCOMPARE(face->text(QAccessible::Name), u"일봉 차트"_qs);
        QCOMPARE(face->text(QAccessible::Value), QString());
        QVERIFY(face->state().focusable);

        // Qt sends the value-change events only while a screen reader listens, which a test
        // run cannot start; what each move leaves for the reader to fetch is checked instead.
        QStringList values;
        const auto read = [&] { values << face->text(QAccessible::Value); };
        canvas->setFocus(Qt::TabFocusReason);
        QTest::keyClick(canvas, Qt::Key_Home);
        read();
        QTest::keyClick(canvas, Qt::Key_Right);
        read();
        press(chart, QPoint(canvas->width() - 12, 60));
        read();
        QStringList expected;
        for (const int index : {0, 1, int(chart->visible()->size()) - 1})
            expected << RadarPriceChart::selectionLines(chart->visible()->at(index)).join(u'\n');
        expected << QString();
        QTest::mouseClick(chart->optionButton(u"3개월"_qs), Qt::LeftButton);
        read();
        QCOMPARE(values, expected);
        QCOMPARE(canvas->selectionText(), QString());
    }

    // The ring shows around the part of the canvas in view while the keyboard put the focus
    // there, in the theme's primary colour; not after a click, nor once the focus left.
    void canvasFocusRing_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("light") << Brightness::Light << 1.0 << qreal(1);
        QTest::newRow("dark, zoomed") << Brightness::Dark << 2.0 << qreal(1);
        QTest::newRow("light at 150 %") << Brightness::Light << 1.0 << qreal(1.5);
        QTest::newRow("dark, zoomed, at 150 %") << Brightness::Dark << 2.0 << qreal(1.5);
    }
    void canvasFocusRing() {
        QFETCH(Brightness, brightness);
        QFETCH(double, zoom);
        QFETCH(qreal, ratio);
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart(brightness);
        QVERIFY(chart && waitFor(chart, View::Chart));
        chart->zoomBy(zoom - chart->zoom());
        auto *canvas = chart->canvas();
        QWidget *viewport = chart->chartScroll()->viewport();
        const QColor primary = velka::theme::ThemeScope::themeOf(chart).colorScheme.primary;
        // What the viewport shows at the display scale.
        const auto shot = [&](QWidget *widget) {
            QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            widget->render(&image);
            return image;
        };
        // Its left and right edges, half way down.
        const auto edges = [&] {
            const QImage image = shot(viewport);
            const int y = image.height() / 2;
            return QList<QColor>{image.pixelColor(1, y), image.pixelColor(image.width() - 2, y)};
        };
        const QList<QColor> ring{primary, primary};
        canvas->setFocus(Qt::MouseFocusReason);
        QVERIFY(canvas->hasFocus());
        QVERIFY(edges() != ring);
        chart->zoomInButton()->setFocus(Qt::MouseFocusReason);
        canvas->setFocus(Qt::TabFocusReason);
        QTest::keyClick(canvas, Qt::Key_End);
        QCOMPARE(edges(), ring);
        saveTestScreenshot(shot(chart),
                           QStringLiteral("radar_chart_focus_ring_") + QTest::currentDataTag());
        chart->zoomInButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(edges() != ring);
    }

    // A failed daily fetch is shown again after 주봉 and back, without a new request, until
    // "다시 시도" asks again.
    void failedFetchReusedUntilRetry() {
        server_->queued = {failure(), json(dailyRows(60, kNow.date(), 7)),
                           daily(dailyRows(200), 200)};
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Error));
        QCOMPARE(chart->findChild<QLabel *>(QStringLiteral("chartError"))->text(),
                 u"일봉 차트를 불러오지 못했습니다."_qs);
        QCOMPARE(chart->retryButton()->text(), u"다시 시도"_qs);

        QTest::mouseClick(chart->optionButton(u"주봉"_qs), Qt::LeftButton);
        QVERIFY(waitFor(chart, View::Chart));
        QCOMPARE(requestsFor("/weekly-prices?limit=104"), 1);
        QTest::mouseClick(chart->optionButton(u"일봉"_qs), Qt::LeftButton);
        QCOMPARE(chart->view(), View::Error);
        QTest::qWait(100);
        QCOMPARE(server_->requests.size(), 2);

        QTest::mouseClick(chart->retryButton(), Qt::LeftButton);
        // The error stays while the new fetch runs.
        QCOMPARE(chart->view(), View::Error);
        QVERIFY(waitFor(chart, View::Chart));
        QCOMPARE(requestsFor("/detail?"), 2);
    }

    // A selection made on the stale chart survives a failure and a retry with fewer candles:
    // stored, but neither its line nor its box shows.
    void retryWithFewerRowsHidesAStaleSelection() {
        server_->queued = {daily(dailyRows(200)), failure(300),
                           json(dailyRows(10, kNow.date(), 7))};
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        QTest::mouseClick(chart->optionButton(u"주봉"_qs), Qt::LeftButton);
        // The daily candles stay on screen while the weeks load; select near their end.
        QCOMPARE(chart->view(), View::Chart);
        press(chart, QPoint(chart->canvas()->width() - 15, 100));
        const std::optional<int> stale = chart->selectedIndex();
        QVERIFY(stale && *stale > 20);
        QVERIFY(waitFor(chart, View::Error));
        QCOMPARE(chart->selectedIndex(), stale);

        QTest::mouseClick(chart->retryButton(), Qt::LeftButton);
        QVERIFY(waitFor(chart, View::Chart));
        QCOMPARE(chart->visible()->size(), 10);
        QCOMPARE(chart->selectedIndex(), stale);
        QVERIFY(!chart->selectedCandle());
        QVERIFY(!chart->selectionBox());
        QCOMPARE(chart->canvas()->painter()->selectedIndex(), stale);
    }

    // The kept base with the lines over it draws what a whole paint draws, also after the
    // selection moved and after a theme switch, which must make the base again.
    void keptBaseDrawsWhatAWholePaintDraws() {
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        const auto compare = [chart] { return RadarChartCanvasView(chart).keptAgainstWhole(1); };
        press(chart, QPoint(200, 100));
        QCOMPARE(compare(), QString());
        press(chart, QPoint(500, 150));
        QCOMPARE(compare(), QString());
        root_->themeModeProvider()->setThemeMode(velka::providers::ThemeMode::Dark);
        root_->themeScope()->transition()->finish();
        QCOMPARE(chart->canvas()->painter()->selectedIndex(), chart->selectedIndex());
        QCOMPARE(compare(), QString());
    }

    // The labels keep size 10 in the layout of fixed pixels at every text size: the canvas is
    // the one of 100 %, where the price and volume labels end left of the plot and the date row
    // lies whole inside the canvas; the kept base follows the change at every display scale.
    void labelsStayAtSize10_data() {
        QTest::addColumn<qreal>("textScale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("225 %") << 2.25;
    }
    void labelsStayAtSize10() {
        QFETCH(qreal, textScale);
        server_->answer = daily(dailyRows(200));
        RadarPriceChart *chart = showChart();
        QVERIFY(chart && waitFor(chart, View::Chart));
        press(chart, QPoint(700, 160));
        root_->cardSettings()->setTextSize(velka::providers::CardSettings::kDefaultTextSize);
        root_->textScale()->setAmbientFactor(1);
        QCoreApplication::processEvents();
        const RadarChartCanvasView canvas(chart);
        const QImage atDefault = canvas.kept();
        int labelRight = -1;
        int dateBottom = -1;
        for (int y = 0; y < atDefault.height(); ++y)
            for (int x = 0; x < atDefault.width(); ++x) {
                if (qAlpha(atDefault.pixel(x, y)) < 64)
                    continue;
                if (x < RadarPlot::left && y < RadarPlot::dateTop)
                    labelRight = std::max(labelRight, x);
                if (y >= RadarPlot::dateTop)
                    dateBottom = y;
            }
        // A label running into the plot would cross the strip before its left edge.
        QVERIFY2(labelRight > 20 && labelRight < RadarPlot::left - 5,
                 qPrintable(QString::number(labelRight)));
        QVERIFY2(dateBottom > RadarPlot::dateTop && dateBottom < RadarPlot::height - 2,
                 qPrintable(QString::number(dateBottom)));

        root_->textScale()->setAmbientFactor(textScale);
        QCOMPARE(root_->textScale()->factor(), textScale);
        QCoreApplication::processEvents();
        const ChannelDifference moved = largestChannelDifference(canvas.kept(), atDefault);
        QVERIFY2(moved.levels <= 1, qPrintable(QStringLiteral("%1 levels at %2,%3")
                                                   .arg(moved.levels)
                                                   .arg(moved.at.x())
                                                   .arg(moved.at.y())));
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0})
            QCOMPARE(canvas.keptAgainstWhole(ratio), QString());
        // The controls around the canvas do follow the text size, and their texts stay whole.
        const auto *zoom = chart->findChild<QLabel *>(QStringLiteral("chartZoom"));
        QVERIFY(zoom);
        QTRY_VERIFY2(zoom->width() >= QFontMetrics(zoom->font()).horizontalAdvance(u"500%"_qs),
                     qPrintable(QString::number(zoom->width())));
        saveTestScreenshot(chart->grab().toImage(),
                           QStringLiteral("radar_chart_text_%1").arg(qRound(textScale * 100)));
    }

    // One candle inside the window is not a chart, however many came before it.
    void oneCandleInTheWindow_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void oneCandleInTheWindow() {
        QFETCH(Brightness, brightness);
        QJsonArray rows = dailyRows(80, QDate(2023, 9, 29));
        rows.append(dailyRows(1)[0]);
        server_->answer = daily(rows);
        RadarPriceChart *chart = showChart(brightness);
        QVERIFY(chart && waitFor(chart, View::NotEnough));
        QCOMPARE(chart->candles()->size(), 81);
        QCOMPARE(chart->messageLabel()->text(), u"일봉 가격 이력이 아직 충분하지 않습니다."_qs);
        saveTestScreenshot(chart->grab().toImage(),
                           QStringLiteral("radar_chart_not_enough_%1")
                               .arg(brightness == Brightness::Dark ? "dark" : "light"));
        // And the error, in the same theme.
        server_->answer = failure();
        QTest::mouseClick(chart->optionButton(u"주봉"_qs), Qt::LeftButton);
        QVERIFY(waitFor(chart, View::Error));
        saveTestScreenshot(chart->grab().toImage(),
                           QStringLiteral("radar_chart_error_%1")
                               .arg(brightness == Brightness::Dark ? "dark" : "light"));
    }
};

QTEST_MAIN(TestRadarPriceChart)
#include "test_radar_price_chart.moc"
