/*
 * Checks the client side of the window requests (compact, fit, expand): how logical sizes become
 * physical pixels, what goes over the window channel, and what happens to the host's answer. The
 * pure size functions are tested from tables. The requests run from real widgets against a handler
 * installed by serve(), which records each call in calls_ and gives a fixed answer, while finish()
 * waits for the callback. With no handler set, the test follows the notice that a fit shows
 * instead, on a hand-driven clock. init() builds a fresh window for each test or data row, and
 * cleanup() removes the handler and the window again.
 */
#include "await_callback.h"
#include "clock/manual_clock.h"
#include "desktop/notice_messenger.h"
#include "desktop/window_fitting.h"
#include "font_loader.h"
#include "method_channel.h"
#include "screenshot_dir.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace velka::desktop;
using velka::channel::ChannelReply;

namespace {

const QString kChannel = QString::fromLatin1(velka::channel::kWindowChannel);

// One call that reached the handler, with its argument kept as the QVariant that arrived, so that
// sentSize() can still check the number types.
struct SeenCall {
    QString method;
    QVariant argument;
};

// The physical sizes that the whole test run expects at the display scales it runs under.
struct ScaleRow {
    qreal ratio;
    // 400 × 500 logical pixels multiplied by the ratio, for example 500 × 625 at 1.25.
    QSize compact;
};
// requestsCarryPhysicalSizes() fails at a scale that has no row here, so a run at a new scale
// needs a new row first.
constexpr ScaleRow kScaleRows[] = {
    {1.0, {400, 500}},
    {1.25, {500, 625}},
    {1.5, {600, 750}},
};

} // namespace

class WindowFittingTest : public QObject {
    Q_OBJECT

    QWidget *window_ = nullptr;
    // Owned through window_, like page_; deleting the window frees both.
    QWidget *sidebar_ = nullptr;
    QWidget *page_ = nullptr;
    QList<SeenCall> calls_;

    // The handler captures this and its own copy of the reply, so it must be removed before the
    // test object goes. Calling serve() again within a test changes the answer for the calls that
    // follow.
    void serve(ChannelReply reply) {
        velka::channel::setHandler(kChannel,
                                   [this, reply](const QString &method, const QVariant &argument) {
                                       calls_.append({method, argument});
                                       return reply;
                                   });
    }

    // Runs a request and waits for its one outcome: the failure, or none for success.
    template <typename Request> std::optional<ChannelReply> finish(Request &&request) {
        // Two optionals are nested: the outer one is empty when the callback did not run exactly
        // once, the inner one is empty when the request succeeded. Hence the tests write
        // QVERIFY(!finish(...)) for success.
        const auto outcome =
            velka::test::awaitOnce<std::optional<ChannelReply>>(std::forward<Request>(request));
        // QVERIFY returns without a value, so it cannot be used in a function that returns one;
        // qFatal ends the run instead.
        if (!outcome)
            qFatal("the window request did not report exactly once");
        return *outcome;
    }

    // Gives the size a call carried, or the invalid QSize(-1, -1) when a number has another type,
    // which then fails the caller's comparison. The types are checked first because toInt() would
    // quietly convert a real or a 64-bit integer.
    static QSize sentSize(const SeenCall &call) {
        const QVariantMap map = call.argument.toMap();
        // Sizes must travel as 32-bit integers, or the host refuses them.
        if (map.value("width").typeId() != QMetaType::Int ||
            map.value("height").typeId() != QMetaType::Int)
            return {};
        return {map.value("width").toInt(), map.value("height").toInt()};
    }

private slots:
    // A failure here keeps the test functions from running, so none of them draws text without the
    // font.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    void init() {
        // One test object serves the whole run, so calls of the previous test would otherwise
        // still be counted.
        calls_.clear();
        // The host's content area with a fixed 200-pixel sidebar beside the page, as the shell
        // has.
        window_ = new QWidget;
        window_->resize(1000, 700);
        auto *content = new QWidget(window_);
        (new QVBoxLayout(window_))->addWidget(content);
        // Without margins or spacing the page gets exactly what the sidebar leaves: 1000 − 200 =
        // 800 wide and the full 700 high. The fit test relies on this sum.
        window_->layout()->setContentsMargins(0, 0, 0, 0);
        auto *layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        sidebar_ = new QWidget(content);
        sidebar_->setFixedWidth(200);
        page_ = new QWidget(content);
        layout->addWidget(sidebar_);
        layout->addWidget(page_);
        window_->show();
        // Sizes and scale are read from the widgets later, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void cleanup() {
        // Goes first, as the handler points into this object; it also leaves the next test without
        // a host until that test calls serve().
        velka::channel::setHandler(kChannel, {});
        delete window_;
    }

    void compactSize_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("100 %") << 1.0 << QSize(400, 500);
        QTest::newRow("125 %") << 1.25 << QSize(500, 625);
        QTest::newRow("150 %") << 1.5 << QSize(600, 750);
        QTest::newRow("175 %") << 1.75 << QSize(700, 875);
        // 500 × 1.125 is 562.5 and becomes 563.
        QTest::newRow("halves round away from zero") << 1.125 << QSize(450, 563);
        // 500 × 1.3125 is 656.25 and becomes 656, so this size is rounded to the nearest pixel,
        // unlike a fit, which rounds up.
        QTest::newRow("below a half rounds down") << 1.3125 << QSize(525, 656);
    }
    void compactSize() {
        QFETCH(qreal, ratio);
        QFETCH(QSize, expected);
        QCOMPARE(compactLoginSize(ratio), expected);
    }

    // Each expected size is (view − element + content) × ratio, rounded up: the space around the
    // element stays as it is and only the element's own area is exchanged.
    void fitSize_data() {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSizeF>("element");
        QTest::addColumn<QSizeF>("content"); // width × height
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("current size at 100 %") << QSizeF(1280, 720) << QSizeF(1000, 720)
                                               << QSizeF(1000, 720) << 1.0 << QSize(1280, 720);
        // 720 × 1.1 is 792.0000000000001 in floating point: the window must not grow.
        QTest::newRow("current size at 110 %") << QSizeF(1280, 720) << QSizeF(1000, 720)
                                               << QSizeF(1000, 720) << 1.1 << QSize(1408, 792);
        QTest::newRow("current size at 125 %") << QSizeF(1280, 720) << QSizeF(1000, 720)
                                               << QSizeF(1000, 720) << 1.25 << QSize(1600, 900);
        QTest::newRow("current size at 150 %") << QSizeF(1280, 720) << QSizeF(1000, 720)
                                               << QSizeF(1000, 720) << 1.5 << QSize(1920, 1080);
        QTest::newRow("current size at 175 %") << QSizeF(1280, 720) << QSizeF(1000, 720)
                                               << QSizeF(1000, 720) << 1.75 << QSize(2240, 1260);
        QTest::newRow("odd size at 110 %") << QSizeF(1366, 768) << QSizeF(1166, 768)
                                           << QSizeF(1166, 768) << 1.1 << QSize(1503, 845);
        // Width 1280 − 1000 + 1400 = 1680, height 720 − 680 + 800 = 840.
        QTest::newRow("only the element's area changes")
            << QSizeF(1280, 720) << QSizeF(1000, 680) << QSizeF(1400, 800) << 1.0
            << QSize(1680, 840);
        // 1280.5 × 1.25 is 1600.625 and 720.1 × 1.25 is 900.125. Even an eighth of a pixel counts
        // as a real fraction and rounds up; just floating-point noise, as in the 110 % row, may be
        // dropped.
        QTest::newRow("fractions round up at 125 %")
            << QSizeF(1280, 720) << QSizeF(1000, 720) << QSizeF(1000.5, 720.1) << 1.25
            << QSize(1601, 901);
        QTest::newRow("fractions round up at 150 %")
            << QSizeF(1280, 720) << QSizeF(1000, 720) << QSizeF(999.7, 719.5) << 1.5
            << QSize(1920, 1080);
        QTest::newRow("fractions round up at 110 %")
            << QSizeF(1280, 720) << QSizeF(1000, 720) << QSizeF(1000.5, 720) << 1.1
            << QSize(1409, 792);
    }
    void fitSize() {
        QFETCH(QSizeF, view);
        QFETCH(QSizeF, element);
        QFETCH(QSizeF, content);
        QFETCH(qreal, ratio);
        QFETCH(QSize, expected);
        // The height comes before the width here, the reverse of QSize; fitWindowToPage() takes
        // them in the same order.
        QCOMPARE(fitWindowSize(view, element, content.height(), content.width(), ratio), expected);
    }

    // The same requests from real widgets at the scale this run has (100 %, 125 % or 150 %).
    void requestsCarryPhysicalSizes() {
        const qreal ratio = page_->devicePixelRatioF();
        const ScaleRow *row = nullptr;
        for (const ScaleRow &candidate : kScaleRows)
            if (qFuzzyCompare(candidate.ratio, ratio))
                row = &candidate;
        // Must come before row is used below; the message shows the ratio that has no row.
        QVERIFY2(row != nullptr, qPrintable(QString::number(ratio)));

        serve(ChannelReply::success());
        QVERIFY(!finish([&](auto done) { compactLoginWindow(page_, done); }));
        QVERIFY(!finish(
            [&](auto done) { fitWindowToPage(page_, page_->height(), page_->width(), done); }));
        QVERIFY(!finish([&](auto done) { expandLoginWindow(this, done); }));

        QCOMPARE(calls_.size(), 3);
        QCOMPARE(calls_[0].method, QStringLiteral("compact"));
        QCOMPARE(sentSize(calls_[0]), row->compact);
        // Asking for the element's current size asks for the current client area.
        QCOMPARE(calls_[1].method, QStringLiteral("fit"));
        // At 1.25 the 1000 × 700 window gives 1250 × 875.
        QCOMPARE(sentSize(calls_[1]),
                 QSize(qCeil(window_->width() * ratio), qCeil(window_->height() * ratio)));
        QCOMPARE(calls_[2].method, QStringLiteral("expand"));
        // Expand carries no size, so its argument is a null QVariant.
        QVERIFY(calls_[2].argument.isNull());
    }

    void hostErrorsArePassedOn() {
        // The answer is fixed whatever size arrives, so this checks how a refusal travels back and
        // not how the host judges a size.
        serve(ChannelReply::error("bad_size", "width and height are required"));
        const auto fitFailure =
            finish([&](auto done) { fitWindowToPage(page_, -5000, 300, done); });
        QVERIFY(fitFailure);
        QCOMPARE(fitFailure->code, QStringLiteral("bad_size"));
        const auto compactFailure = finish([&](auto done) { compactLoginWindow(page_, done); });
        QVERIFY(compactFailure);
        QCOMPARE(compactFailure->kind, ChannelReply::Kind::Error);

        serve(ChannelReply::notImplemented());
        const auto expandFailure = finish([&](auto done) { expandLoginWindow(this, done); });
        QVERIFY(expandFailure);
        QCOMPARE(expandFailure->kind, ChannelReply::Kind::NotImplemented);
        // A refused request is reported to its caller alone; the notice is for a fit with no host
        // at all.
        QVERIFY(NoticeMessenger::of(page_)->currentText().isEmpty());
    }

    void withoutAHostOnlyFitSaysSo() {
        using namespace std::chrono_literals;
        // The bar times its notices on the clock that is current when it is made.
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);
        NoticeMessenger *messenger = NoticeMessenger::of(page_);
        QSignalSpy shown(messenger, &NoticeMessenger::noticeShown);

        // No serve() in this test: compact and expand still report success, and neither shows a
        // notice.
        QVERIFY(!finish([&](auto done) { compactLoginWindow(page_, done); }));
        QVERIFY(!finish([&](auto done) { expandLoginWindow(nullptr, done); }));
        QCOMPARE(shown.count(), 0);

        QVERIFY(!finish([&](auto done) { fitWindowToPage(page_, 600, 800, done); }));
        QVERIFY(!finish([&](auto done) { fitWindowToPage(sidebar_, 600, 800, done); }));
        // One notice per call: the second waits for the first to go.
        QCOMPARE(shown.count(), 1);
        const QString notice = QString::fromUtf8(kFitUnavailableNotice);
        QCOMPARE(shown.at(0).at(0).toString(), notice);
        QCOMPARE(messenger->currentText(), notice);
        // Both widgets lie in the same window and share one messenger, which is why their notices
        // queue up.
        QCOMPARE(NoticeMessenger::of(sidebar_), messenger);

        // The bar sits at the bottom of the window in the theme's snack-bar colours (the light
        // theme here, as no root is above it), with light text in it.
        QVERIFY(messenger->isVisible());
        // QRect::bottom() is the last row inside the rectangle, so a bar that ends with the window
        // has 699 here, not 700.
        QCOMPARE(messenger->geometry().bottom(), window_->height() - 1);
        QCOMPARE(messenger->width(), window_->width());
        const QImage shot = window_->grab().toImage();
        saveTestScreenshot(shot, QStringLiteral("fit_unavailable_notice_at_%1")
                                     .arg(qRound(page_->devicePixelRatioF() * 100)));
        // The image is in physical pixels and the geometry in logical ones, so each point is
        // multiplied by this before a pixel is read.
        const qreal dpr = shot.devicePixelRatio();
        const QRect bar = messenger->geometry();
        QCOMPARE(
            shot.pixelColor(QPoint(3, bar.bottom() - 2) * dpr),
            velka::theme::buildTheme(velka::theme::Brightness::Light).colorScheme.inverseSurface);
        // Counts the pixels with a lightness above 200 of 255; more than 100 of them are taken as
        // proof that text was drawn.
        int light = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y)
            for (int x = bar.left(); x < bar.right(); ++x)
                light += shot.pixelColor(QPoint(x, y) * dpr).lightness() > 200;
        QVERIFY2(light > 100, qPrintable(QString::number(light)));

        // Four seconds each, on the clock.
        clock.advance(3999ms);
        // One millisecond short of four seconds the first notice still holds the second back.
        QCOMPARE(shown.count(), 1);
        clock.advance(1ms);
        QTRY_COMPARE(shown.count(), 2);
        QCOMPARE(messenger->currentText(), notice);
        // Made after the second notice is up, so that hiding the first cannot be counted.
        QSignalSpy hidden(messenger, &NoticeMessenger::noticeHidden);
        clock.advance(4s);
        QTRY_COMPARE(hidden.count(), 1);
        QVERIFY(!messenger->isVisible());
        QVERIFY(messenger->currentText().isEmpty());
        QCOMPARE(shown.count(), 2);
    }
};

// Real widgets need the QApplication that this macro creates.
QTEST_MAIN(WindowFittingTest)
#include "test_window_fitting.moc"
