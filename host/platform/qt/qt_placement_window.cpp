#include "qt_placement_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velka::host {

namespace {

std::int32_t scaled(qreal value, qreal factor) {
    return static_cast<std::int32_t>(std::lround(value * factor));
}

} // namespace

QtPlacementWindow::QtPlacementWindow(QWidget *window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

QMargins QtPlacementWindow::currentFrame() const {
    const QRect frame = window_->frameGeometry();
    const QRect client = window_->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

bool QtPlacementWindow::inNormalState() const {
    return window_ && (window_->windowState() &
                       (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0;
}

qreal QtPlacementWindow::scale() const {
    const qreal ratio = window_ ? window_->devicePixelRatioF() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

ScreenRect QtPlacementWindow::toScreen(const QRect &logical) const {
    const qreal f = scale();
    return {scaled(logical.x(), f), scaled(logical.y(), f),
            scaled(qreal(logical.x()) + logical.width(), f),
            scaled(qreal(logical.y()) + logical.height(), f)};
}

QRect QtPlacementWindow::toLogical(const ScreenRect &rect) const {
    const qreal f = scale();
    const auto down = [f](std::int64_t value) {
        return static_cast<int>(
            std::clamp<qreal>(std::round(qreal(value) / f), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    return {down(rect.left), down(rect.top), down(rect.width()), down(rect.height())};
}

bool QtPlacementWindow::isVisible() const {
    return window_ && window_->isVisible();
}

bool QtPlacementWindow::isMaximized() const {
    return window_ && (window_->windowState() & Qt::WindowMaximized) &&
           !(window_->windowState() & Qt::WindowMinimized);
}

bool QtPlacementWindow::isMinimized() const {
    return window_ && (window_->windowState() & Qt::WindowMinimized);
}

bool QtPlacementWindow::restoresToMaximized() const {
    // Qt keeps the maximised flag beside the minimised one.
    return window_ && (window_->windowState() & Qt::WindowMaximized);
}

std::optional<ScreenRect> QtPlacementWindow::outerRect() const {
    if (!window_)
        return std::nullopt;
    return toScreen(window_->frameGeometry());
}

std::optional<ScreenRect> QtPlacementWindow::clientRect() const {
    if (!window_)
        return std::nullopt;
    return toScreen(window_->geometry());
}

std::optional<ScreenRect> QtPlacementWindow::normalOuterRect() const {
    if (!window_)
        return std::nullopt;
    if (pendingOuterRect_)
        return pendingOuterRect_;
    QRect normal = window_->normalGeometry();
    if (!normal.isValid())
        normal = window_->geometry();
    const QMargins frame = inNormalState() ? currentFrame() : normalFrame_.value_or(currentFrame());
    return toScreen(normal.marginsAdded(frame));
}

std::optional<ScreenRect> QtPlacementWindow::nearestWorkArea() const {
    if (!window_)
        return std::nullopt;
    QScreen *screen = window_->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return toScreen(screen->availableGeometry());
}

std::vector<ScreenRect> QtPlacementWindow::monitors() const {
    std::vector<ScreenRect> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.push_back(toScreen(screen->geometry()));
    return result;
}

void QtPlacementWindow::applyOuterRect(const ScreenRect &rect) {
    window_->setGeometry(toLogical(rect).marginsRemoved(currentFrame()));
}

void QtPlacementWindow::setOuterRect(const ScreenRect &rect) {
    if (!window_)
        return;
    applyOuterRect(rect);
    if (exposed_) {
        pendingOuterRect_.reset();
    } else {
        pendingOuterRect_ = rect;
        pendingClient_ = window_->geometry();
        watchFirstExposure();
    }
}

void QtPlacementWindow::moveOuterTo(ScreenPoint origin) {
    if (!window_)
        return;
    const qreal f = scale();
    const QPoint logical(static_cast<int>(std::lround(origin.x / f)),
                         static_cast<int>(std::lround(origin.y / f)));
    // For a top-level widget, move() places the frame's corner.
    window_->move(logical);
    if (pendingOuterRect_) {
        const ScreenRect old = *pendingOuterRect_;
        pendingOuterRect_ =
            ScreenRect{origin.x, origin.y, static_cast<std::int32_t>(origin.x + old.width()),
                       static_cast<std::int32_t>(origin.y + old.height())};
        pendingClient_ = window_->geometry();
    }
}

void QtPlacementWindow::restore() {
    if (!window_)
        return;
    const Qt::WindowStates state = window_->windowState();
    if (!window_->isVisible()) {
        window_->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        return;
    }
    const std::optional<ScreenRect> normal = normalOuterRect();
    pendingOuterRect_.reset();
    window_->showNormal();
    // Some window systems leave the window maximised until they answer; the rules read the
    // rectangle right after this, so take the normal one at once.
    if ((state & Qt::WindowMaximized) && normal) {
        window_->setGeometry(
            toLogical(*normal).marginsRemoved(normalFrame_.value_or(currentFrame())));
    }
}

void QtPlacementWindow::maximize() {
    if (!window_)
        return;
    if (window_->isVisible())
        window_->showMaximized();
    else
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) |
                                Qt::WindowMaximized);
}

void QtPlacementWindow::watchFirstExposure() {
    if (watching_ || exposed_ || !window_ || window_->windowHandle() == nullptr)
        return;
    watching_ = true;
    window_->windowHandle()->installEventFilter(this);
}

void QtPlacementWindow::applyPendingSoon() {
    // After the window system has had its turn.
    QTimer::singleShot(0, this, [this] {
        if (!pendingOuterRect_ || !window_ || !window_->isVisible() || !inNormalState())
            return;
        // Resized by someone since: that size wins.
        if (window_->geometry().size() != pendingClient_.size()) {
            pendingOuterRect_.reset();
            return;
        }
        // The frame is not known yet; the window system's next move or resize tells it.
        if (currentFrame().isNull())
            return;
        const ScreenRect pending = *std::exchange(pendingOuterRect_, {});
        if (outerRect() != pending)
            applyOuterRect(pending);
    });
}

bool QtPlacementWindow::eventFilter(QObject *watched, QEvent *event) {
    if (!window_)
        return false;
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (window_->isVisible() && inNormalState()) {
                if (event->type() != QEvent::WindowStateChange)
                    normalFrame_ = currentFrame();
                if (exposed_ && pendingOuterRect_)
                    applyPendingSoon();
            }
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Expose && watched == window_->windowHandle() &&
               window_->windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        watching_ = false;
        exposed_ = true;
        applyPendingSoon();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velka::host
