#include "first_frame_exit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace velka::host {

FirstFrameExit::FirstFrameExit(QWidget *content, QObject *parent)
    : QObject(parent), content_(content) {
    // Filtered at the application: the first paint may reach any child of the content only.
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(kGiveUpMs, this, [] { QCoreApplication::exit(2); });
}

bool FirstFrameExit::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || seen_ || content_ == nullptr || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != content_ && !content_->isAncestorOf(widget))
        return false;
    // A grab or render of a window that is not on the screen paints too, but is no frame.
    const QWindow *handle = widget->window()->windowHandle();
    if (handle == nullptr || !handle->isExposed())
        return false;
    seen_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // Queued: the paint in progress is flushed to the window before the loop turns again.
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return false;
}

} // namespace velka::host
