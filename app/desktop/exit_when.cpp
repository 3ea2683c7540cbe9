#include "exit_when.h"

#include "auth/desktop_auth_gate.h"
#include "board/realtime_page.h"
#include "board/theme_leaders_page.h"
#include "desktop_app.h"
#include "desktop_shell.h"
#include "method_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace velka::desktop {

namespace {

constexpr char kExitWhenSettled[] = "--exit-when-settled";
constexpr char kExitWhenLive[] = "--exit-when-live";
// A run that never gets there ends with exit code 2 rather than hanging its caller.
constexpr int kGiveUpMs = 60000;

// Quits on the turn after a paint on the screen for which painted(widget) holds: that paint
// goes to the window's backing store, which is flushed before the loop turns again.
class ExitAfterFrame : public QObject {
public:
    ExitAfterFrame(QWidget *contentArea, std::function<bool(QWidget *)> painted)
        : QObject(contentArea), contentArea_(contentArea), painted_(std::move(painted)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kGiveUpMs, this, [] { QCoreApplication::exit(2); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != contentArea_ && !contentArea_->isAncestorOf(widget))
            return false;
        // A grab of a window that is not on the screen paints too, but is no frame.
        const QWindow *handle = widget->window()->windowHandle();
        if (handle == nullptr || !handle->isExposed() || !painted_(widget))
            return false;
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget *contentArea_;
    std::function<bool(QWidget *)> painted_;
    bool done_ = false;
};

// Sends one more frame once the settled mark turns true, so a screen that settles without a
// change on it still ends the run.
class SettledRepaint : public QObject {
public:
    explicit SettledRepaint(QWidget *contentArea) : QObject(contentArea), area_(contentArea) {
        contentArea->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::DynamicPropertyChange &&
            area_->property(channel::kScreenSettledProperty).toBool())
            area_->update();
        return false;
    }

private:
    QWidget *area_;
};

board::RealtimePage *realtimePage(const app::VelkaDesktopApp *root) {
    const auto *shell = qobject_cast<const DesktopShell *>(root->authGate()->signedInScreen());
    return shell != nullptr ? qobject_cast<board::RealtimePage *>(shell->page()) : nullptr;
}

} // namespace

void installExitWhen(app::VelkaDesktopApp *root, QWidget *contentArea,
                     const QStringList &arguments) {
    if (arguments.contains(QLatin1String(kExitWhenSettled))) {
        new SettledRepaint(contentArea);
        new ExitAfterFrame(contentArea, [contentArea](QWidget *) {
            return contentArea->property(channel::kScreenSettledProperty).toBool();
        });
    } else if (arguments.contains(QLatin1String(kExitWhenLive))) {
        // The frame that draws the status line as "실시간" over the realtime board.
        QPointer<app::VelkaDesktopApp> app(root);
        new ExitAfterFrame(contentArea, [app](QWidget *widget) {
            const board::RealtimePage *page = app != nullptr ? realtimePage(app) : nullptr;
            return page != nullptr && widget == page->statusLine() && page->showingLive() &&
                   page->status() == board::RealtimeStatus::Live;
        });
    }
}

} // namespace velka::desktop
