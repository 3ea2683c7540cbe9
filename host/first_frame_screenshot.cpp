#include "first_frame_screenshot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace velka::host {

namespace {
// Give the window system a moment to put the first frame on the screen.
constexpr int kSettleMs = 500;
constexpr int kGiveUpMs = 30000;
} // namespace

FirstFrameScreenshot::FirstFrameScreenshot(QWidget *window, QString path,
                                           std::function<bool()> settled)
    : QObject(window), window_(window), path_(std::move(path)), settled_(std::move(settled)) {
    // Poll rather than filter events: the first frame may be drawn by child widgets only.
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        QWindow *handle = window_->windowHandle();
        if (handle == nullptr || !handle->isExposed() || (settled_ && !settled_()))
            return;
        poll->stop();
        QTimer::singleShot(kSettleMs, this, &FirstFrameScreenshot::capture);
    });
    poll->start();
    // A window that never reaches the screen must not hang the caller.
    QTimer::singleShot(kGiveUpMs, this, [] { QCoreApplication::exit(2); });
}

void FirstFrameScreenshot::capture() {
    // On a real display take what the screen shows; elsewhere render the window.
    QPixmap shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen *screen = window_->screen())
            shot = screen->grabWindow(window_->winId());
    }
    if (shot.isNull())
        shot = window_->grab();
    const bool saved = !shot.isNull() && shot.save(path_, "PNG");
    QCoreApplication::exit(saved ? 0 : 2);
}

} // namespace velka::host
