/*
 * Hosts the content area in a top-level window and keeps its placement across runs. createWindow
 * makes the native window, applies the default rectangle, restores the saved placement and then
 * starts serving the window channel; showWithFirstFrame comes after it, since it uses the restored
 * maximized state. Moves, resizes and state changes restart one timer that saves the placement,
 * and closing saves it at once.
 */
#include "host_window.h"

#include "method_channel.h"
#include "platform/qt/qt_placement_window.h"
#include "window_call_handler.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#ifdef Q_OS_WIN
#include "platform/win32/title_bar_theme.h"
#include "platform/win32/window_messages.h"
#endif

#include <cmath>

namespace velka::host {

namespace {

// Moves and resizes arrive in bursts while the user drags; the last state is what counts.
constexpr int kSaveDelayMs = 300;

// Fractions are dropped toward zero: 15 at a scale of 1.5 is 22.5 and gives 22, and -15 gives -22.
std::int32_t scaledTruncated(int logical, qreal scale) {
    return static_cast<std::int32_t>(std::trunc(logical * scale));
}

} // namespace

HostWindow::HostWindow(std::unique_ptr<PlacementStore> store)
    : store_(std::move(store)), window_(new QtPlacementWindow(this)),
      placement_(*window_, *store_) {
    setWindowTitle(QStringLiteral("벨카"));
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("contentArea"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    saveTimer_.setSingleShot(true);
    // Each start() on a running timer begins the wait again, so a drag is saved once, 300 ms after
    // its last event.
    saveTimer_.setInterval(kSaveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { placement_.saveWindowPlacement(); });
    connect(window_, &QtPlacementWindow::placingFinished, this, &HostWindow::saveSoon);
}

HostWindow::~HostWindow() {
    // The installed handler captures this, so it must leave the table before the window is gone. A
    // window that never served leaves the channel alone, as another may own it.
    if (serving_)
        channel::setHandler(QString::fromLatin1(channel::kWindowChannel), {});
}

bool HostWindow::createWindow() {
    // The default place and size are logical pixels on the monitor nearest to the origin.
    QScreen *screen = nearestScreen({kDefaultLeft, kDefaultTop, kDefaultLeft, kDefaultTop});
    if (screen == nullptr)
        return false;
    setScreen(screen);
    // Asking for the id forces the native window into existence; before that windowHandle() is
    // null and there is nothing to place.
    winId();
    if (windowHandle() == nullptr)
        return false;

    const qreal scale = devicePixelRatioF();
    const std::int32_t left = scaledTruncated(kDefaultLeft, scale);
    const std::int32_t top = scaledTruncated(kDefaultTop, scale);
    window_->setOuterRect({left, top, left + scaledTruncated(kDefaultWidth, scale),
                           top + scaledTruncated(kDefaultHeight, scale)});
#ifdef Q_OS_WIN
    win32::applyTitleBarTheme(reinterpret_cast<HWND>(winId()));
#endif
    // Comes after the default rectangle, which would otherwise overwrite the restored one.
    restoredMaximized_ = placement_.restoreWindowPlacement();

    channel::setHandler(QString::fromLatin1(channel::kWindowChannel),
                        [this](const QString &method, const QVariant &argument) {
                            return handleWindowCall(placement_, method, argument);
                        });
    serving_ = true;
    return true;
}

void HostWindow::showWithFirstFrame() {
    // Queued behind whatever the content asked for while it started (a "compact" among them).
    QTimer::singleShot(0, this, [this] {
        // Compact mode wins over a restored maximized state. It is read here, not when the call
        // was queued, so a change made in between counts.
        if (restoredMaximized_ && !placement_.compactMode())
            showMaximized();
        else
            showNormal();
    });
}

bool HostWindow::isPlacing() const {
    return window_->isPlacing();
}

void HostWindow::closeEvent(QCloseEvent *event) {
    // The pending save is dropped because the next line does its work now; the event loop may not
    // run long enough for the timer.
    saveTimer_.stop();
    placement_.saveWindowPlacement();
    QWidget::closeEvent(event);
}

void HostWindow::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    saveSoon();
}

void HostWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    saveSoon();
}

void HostWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        saveSoon();
}

void HostWindow::saveSoon() {
    // Changes made before the window is shown, such as the default placement, are not the user's
    // and start no save; neither do changes in compact mode.
    if (isVisible() && !placement_.compactMode())
        saveTimer_.start();
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
#ifdef Q_OS_WIN
    // The message is only observed: Qt still handles it below, and its result is what gets
    // returned.
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        win32::onWindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace velka::host
