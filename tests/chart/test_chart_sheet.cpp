// The chart sheet against velka-sim over loopback: opened from a card's row and from the theme
// stocks panel, each interval fetched once, a retry after an injected failure, the header's
// texts and colours, the ways it closes, and screenshots of its states.
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_stocks_panel.h"
#include "desktop/chart/chart_sheet.h"
#include "desktop/chart/radar_price_chart.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "screenshot_dir.h"
#include "theme/app_style.h"
#include "theme/desktop_palette.h"
#include "widgets/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using velka::desktop::OverlayRoute;
using velka::desktop::chart::ChartSheet;
using velka::desktop::chart::RadarPriceChart;
using velka::theme::Brightness;
using View = RadarPriceChart::View;

namespace {

constexpr QSize kWindow(1280, 860);
const QString kEmail = QStringLiteral("chart@velka.test");

} // namespace

class TestChartSheet : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    board_test::ShownRoot shown_;

    QWidget *root() const { return shown_.root.get(); }

    // The sheet on top of the root's overlay, when one is open.
    ChartSheet *openSheet() const {
        const QList<OverlayRoute *> routes = shown_.root->overlayHost()->openRoutes();
        return routes.isEmpty() ? nullptr : qobject_cast<ChartSheet *>(routes.last()->content());
    }

    // How many requests reached the simulator's endpoint.
    int requestsTo(const char *endpoint) const {
        int count = 0;
        for (const auto &request : fixture_.sim->requests())
            count += request.endpoint == QLatin1String(endpoint);
        return count;
    }

    static bool waitFor(RadarPriceChart *chart, View view) {
        return QTest::qWaitFor([chart, view] { return chart->view() == view; }, 8000);
    }

    // A live theme of the simulator with an id.
    velka::models::DesktopTheme liveTheme() {
        for (const auto &theme : fixture_.boardThemes(kEmail)) {
            if (theme.themeId && theme.stocks.size() >= 4)
                return theme;
        }
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
    }

    void init() { QVERIFY(fixture_.start()); }

    void cleanup() {
        shown_.root.reset();
        fixture_.stop();
    }

    // A card's row opens the sheet at the bottom of the window, no higher than its content
    // and 92 % of the window; each interval is fetched once however often it is chosen.
    void opensFromACardRowAndFetchesEachIntervalOnce_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void opensFromACardRowAndFetchesEachIntervalOnce() {
        QFETCH(Brightness, brightness);
        const QString mode = brightness == Brightness::Dark ? u"dark"_qs : u"light"_qs;
        QVERIFY(shown_.show(kWindow, brightness));
        const velka::models::DesktopTheme theme = liveTheme();
        QVERIFY(!theme.stocks.isEmpty());
        auto *card = new velka::desktop::board::ThemeCard(4, theme, std::nullopt, QString(),
                                                          shown_.root->firstScreen());
        card->setGlidesEnabled(false);
        card->setGeometry(20, 80, 320, qCeil(card->sizes().cardHeight()));
        card->show();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rowRect(0).center().toPoint());

        ChartSheet *sheet = openSheet();
        QVERIFY(sheet);
        const velka::models::DesktopStock &stock = theme.stocks.first();
        QCOMPARE(sheet->chart()->stockCode(), stock.code);
        RadarPriceChart *chart = sheet->chart();
        QVERIFY(waitFor(chart, View::Chart));
        QTRY_COMPARE(sheet->geometry().bottom(), root()->height() - 1);
        QCOMPARE(sheet->width(), 1100);
        QCOMPARE(sheet->x(), (root()->width() - 1100) / 2);
        QVERIFY(sheet->height() <= qFloor(0.92 * root()->height()));
        // All of it fits: nothing to scroll in the sheet.
        QCOMPARE(sheet->body()->verticalScrollBar()->maximum(), 0);
        saveTestScreenshot(root()->grab().toImage(), u"chart_sheet_daily_"_qs + mode);
        // At display scale 1.5 too: candles, bars and lines on whole device pixels.
        saveTestScreenshot(renderedAt(root(), 1.5), u"chart_sheet_daily_1.5_"_qs + mode);

        QTest::mouseClick(chart->optionButton(u"주봉"_qs), Qt::LeftButton);
        QTRY_VERIFY(chart->visible() && chart->visible()->size() > 40 &&
                    chart->visible()->size() <= 60);
        saveTestScreenshot(root()->grab().toImage(), u"chart_sheet_weekly_"_qs + mode);
        QTest::mouseClick(chart->optionButton(u"월봉"_qs), Qt::LeftButton);
        QTRY_VERIFY(chart->visible() && chart->visible()->size() >= 30 &&
                    chart->visible()->size() <= 37);
        saveTestScreenshot(root()->grab().toImage(), u"chart_sheet_monthly_"_qs + mode);
        QTest::mouseClick(chart->optionButton(u"주봉"_qs), Qt::LeftButton);
        QTest::mouseClick(chart->optionButton(u"일봉"_qs), Qt::LeftButton);
        QCOMPARE(chart->view(), View::Chart);
        QTest::qWait(100);
        QCOMPARE(requestsTo("stock-daily"), 1);
        QCOMPARE(requestsTo("stock-weekly"), 1);
        QCOMPARE(requestsTo("stock-monthly"), 1);

        // A selection with its box, zoomed to 300 % and scrolled to the end.
        chart->zoomBy(2.0);
        QScrollBar *bar = chart->chartScroll()->horizontalScrollBar();
        bar->setValue(bar->maximum());
        QWidget *canvas = chart->canvas();
        const QPoint at(canvas->width() - 60, 120);
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
        QVERIFY(chart->selectionBox() && chart->selectionBox()->isVisible());
        saveTestScreenshot(root()->grab().toImage(), u"chart_sheet_selection_zoomed_"_qs + mode);
    }

    // From the stocks panel, over it; a failed daily fetch shows the error until "다시 시도".
    void opensFromTheStocksPanelAndRetries() {
        QVERIFY(shown_.show(kWindow, Brightness::Light));
        const velka::models::DesktopTheme theme = liveTheme();
        QVERIFY(theme.themeId);
        const QString token = fixture_.sim->issueSessionToken(kEmail);
        QVERIFY(fixture_.fault(u"stock-daily"_qs, u"status:500,count:1"_qs));
        OverlayRoute *panelRoute = velka::desktop::board::showThemeStocksPanel(
            shown_.root->firstScreen(), {}, *theme.themeId, theme.themeName,
            [token](QObject *, std::function<void(std::optional<QString>)> done) { done(token); });
        QVERIFY(panelRoute);
        velka::desktop::board::ThemeStocksPanel *panel = nullptr;
        QTRY_VERIFY((panel = root()->findChild<velka::desktop::board::ThemeStocksPanel *>()) &&
                    !panel->rows().isEmpty());
        QTest::mouseClick(panel->rows().first(), Qt::LeftButton);
        ChartSheet *sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(shown_.root->overlayHost()->openRoutes().size(), 2);
        RadarPriceChart *chart = sheet->chart();
        QVERIFY(waitFor(chart, View::Error));
        // The sheet shrinks to the error's height.
        QTRY_COMPARE(sheet->height(), sheet->heightForWidth(sheet->width()));
        QVERIFY(sheet->height() < 500);
        QCOMPARE(sheet->geometry().bottom(), root()->height() - 1);
        saveTestScreenshot(root()->grab().toImage(), u"chart_sheet_error_light"_qs);
        QTest::mouseClick(chart->retryButton(), Qt::LeftButton);
        QVERIFY(waitFor(chart, View::Chart));
        QCOMPARE(requestsTo("stock-daily"), 2);

        // Escape closes the sheet, and only the sheet.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!openSheet());
        QCOMPARE(shown_.root->overlayHost()->openRoutes().size(), 1);
        QVERIFY(panelRoute->isOpen());
    }

    // The header: the change with two decimals on a pill red from 0 up and blue below, in
    // both themes, the price rounded and grouped, a long name cut while the rest stays whole.
    void header_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QColor>("pill");
        const QColor red(0xE5323F);
        const QColor blue(0x1B6FE0);
        QTest::newRow("rising, light")
            << Brightness::Light << u"삼성전자"_qs << 1.5 << 71499.6 << u"+1.50%"_qs << red;
        QTest::newRow("unchanged is red")
            << Brightness::Light << u"삼성전자"_qs << 0.0 << 71500.0 << u"0.00%"_qs << red;
        QTest::newRow("negative zero reads as zero")
            << Brightness::Light << u"삼성전자"_qs << -0.0 << 71500.0 << u"0.00%"_qs << red;
        QTest::newRow("tiny fall keeps its minus")
            << Brightness::Dark << u"삼성전자"_qs << -0.004 << 71500.0 << u"-0.00%"_qs << blue;
        // The header is one line: a name over two reads as one.
        QTest::newRow("name over two lines")
            << Brightness::Light << u"삼성\n전자우"_qs << 1.5 << 71500.0 << u"+1.50%"_qs << red;
        QTest::newRow("falling, dark")
            << Brightness::Dark << u"삼성전자"_qs << -2.0 << 71500.0 << u"-2.00%"_qs << blue;
        QTest::newRow("long name, dark")
            << Brightness::Dark
            << u"아주아주긴이름을가진종목홀딩스인터내셔널코리아글로벌테크놀로지솔루션즈주식회사우선주"_qs
               u"아주아주긴이름을가진종목홀딩스인터내셔널코리아글로벌테크놀로지솔루션즈주식회사우선주"_qs
            << 29.99 << 71500.0 << u"+29.99%"_qs << red;
    }
    void header() {
        QFETCH(Brightness, brightness);
        QFETCH(QString, name);
        QFETCH(double, rate);
        QFETCH(double, price);
        QFETCH(QString, change);
        QFETCH(QColor, pill);
        QCOMPARE(ChartSheet::changeText(rate), change);
        QCOMPARE(ChartSheet::pillColor(rate), pill);

        QVERIFY(shown_.show(QSize(900, 700), brightness));
        QVERIFY(velka::desktop::chart::showChartSheet(root(), u"005930"_qs, name, rate, price));
        ChartSheet *sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->width(), 900);
        const ChartSheet::HeaderLayout layout = sheet->headerLayout();
        const bool cut = layout.shownName != QString(name).replace(u'\n', u' ');
        QCOMPARE(cut, name.size() > 20);
        if (cut)
            QVERIFY(layout.shownName.endsWith(u'…'));
        QVERIFY(layout.pill.right() < sheet->closeButton()->x());
        QVERIFY(layout.code.left() > layout.name.right());

        const QImage shot = sheet->grab().toImage();
        const QColor ink = brightness == Brightness::Dark ? QColor(0x3A3F46) : QColor(0x273449);
        QCOMPARE(shot.pixelColor(4, 4), ink);
        QCOMPARE(shot.pixelColor(layout.pill.center().toPoint().x(), qRound(layout.pill.top()) + 2),
                 pill);
        // "71,500": white ink on the header where the price stands.
        QVERIFY(countColor(shot, layout.price.toAlignedRect(), QColor(Qt::white)) > 10);
        if (cut)
            saveTestScreenshot(shot, u"chart_sheet_long_name_dark"_qs);
    }

    // The close button, Escape and a click on the dimmed page close it; a click inside does not.
    void closes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("dimmed page") << "barrier";
    }
    void closes() {
        QFETCH(QString, how);
        QVERIFY(shown_.show(kWindow, Brightness::Light));
        OverlayRoute *route =
            velka::desktop::chart::showChartSheet(root(), u"005930"_qs, u"삼성전자"_qs, 1, 70000);
        QVERIFY(route);
        QSignalSpy closed(route, &OverlayRoute::closed);
        ChartSheet *sheet = openSheet();
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 200));
        QCOMPARE(closed.count(), 0);
        if (how == QLatin1String("button")) {
            QCOMPARE(sheet->closeButton()->toolTip(), u"닫기"_qs);
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        }
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(!openSheet());
    }
};

QTEST_MAIN(TestChartSheet)
#include "test_chart_sheet.moc"
