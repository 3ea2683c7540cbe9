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

// Frames wider than this on any side are a window manager's half-built measurement.
constexpr int kWidestFrame = 256;
constexpr int kSettlePollMs = 50;
// How long a sound frame is waited for, and how long the window is watched once there.
constexpr qint64 kFrameWaitMs = 3000;
constexpr qint64 kWatchAfterArrivalMs = 400;
// A window held still this long away from where it was put was placed there by someone else.
constexpr qint64 kForeignPlaceQuietMs = 1000;
constexpr int kMaxPlaceAttempts = 3;

} // namespace

bool isSoundFrame(const QMargins &frame) {
    // Measured while the window manager was still building the frame: a side beyond the
    // client, or the client still in the frame's corner.
    const int narrowest = std::min({frame.left(), frame.top(), frame.right(), frame.bottom()});
    const int widest = std::max({frame.left(), frame.top(), frame.right(), frame.bottom()});
    return narrowest >= 0 && widest <= kWidestFrame && (frame.left() > 0 || frame.top() > 0);
}

namespace {

// Qt keeps each screen's top-left corner where the system has it and scales only what lies
// inside the screen, so a conversion goes through the screen the rectangle is on.
struct ScreenScale {
    QPoint origin;
    qreal factor = 1.0;
};

ScreenScale scaleOf(const QScreen *screen) {
    if (screen == nullptr)
        return {};
    const qreal factor = screen->devicePixelRatio();
    return {screen->geometry().topLeft(), factor > 0 ? factor : 1.0};
}

} // namespace

QScreen *nearestScreen(const ScreenRect &rect) {
    const std::int64_t x = rect.left + rect.width() / 2;
    const std::int64_t y = rect.top + rect.height() / 2;
    QScreen *nearest = QGuiApplication::primaryScreen();
    std::int64_t nearestDistance = INT64_MAX;
    for (QScreen *screen : QGuiApplication::screens()) {
        const ScreenRect area = physicalRect(screen->geometry(), screen);
        const std::int64_t dx = std::max<std::int64_t>({area.left - x, 0, x - area.right});
        const std::int64_t dy = std::max<std::int64_t>({area.top - y, 0, y - area.bottom});
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

ScreenRect physicalRect(const QRect &logical, const QScreen *screen) {
    const auto [origin, f] = scaleOf(screen);
    // Clang 14 cannot capture a structured binding by name; an init-capture copies it.
    const auto along = [scale = f](qreal value, int from) {
        return static_cast<std::int32_t>(std::lround(from + (value - from) * scale));
    };
    return {along(logical.x(), origin.x()), along(logical.y(), origin.y()),
            along(qreal(logical.x()) + logical.width(), origin.x()),
            along(qreal(logical.y()) + logical.height(), origin.y())};
}

QRect logicalRect(const ScreenRect &rect) {
    const auto [origin, f] = scaleOf(nearestScreen(rect));
    const auto toInt = [](qreal value) {
        return static_cast<int>(
            std::clamp<qreal>(std::round(value), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    };
    return {toInt(origin.x() + (rect.left - origin.x()) / f),
            toInt(origin.y() + (rect.top - origin.y()) / f), toInt(qreal(rect.width()) / f),
            toInt(qreal(rect.height()) / f)};
}

QtPlacementWindow::QtPlacementWindow(QWidget *window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    settleTimer_.setInterval(kSettlePollMs);
    connect(&settleTimer_, &QTimer::timeout, this, &QtPlacementWindow::settle);
}

std::optional<QMargins> QtPlacementWindow::knownFrame() const {
    QWindow *handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == nullptr)
        return std::nullopt;
    const QMargins m = handle->frameMargins();
    // Only an X11 window manager adds the frame after the window is mapped; elsewhere no frame
    // means there is none.
    if (m.isNull())
        return QGuiApplication::platformName() == QLatin1String("xcb") ? std::nullopt
                                                                       : std::optional<QMargins>(m);
    if (!isSoundFrame(m))
        return std::nullopt;
    return m;
}

QMargins QtPlacementWindow::frameNow() const {
    if (const std::optional<QMargins> frame = knownFrame())
        return *frame;
    return inNormalState() ? normalFrame_.value_or(QMargins()) : QMargins();
}

QMargins QtPlacementWindow::normalFrame() const {
    // Before the normal state was ever seen with a frame, the present frame is the best guess.
    return normalFrame_.value_or(frameNow());
}

bool QtPlacementWindow::inNormalState() const {
    return window_ && (window_->windowState() &
                       (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0;
}

bool QtPlacementWindow::isPlacing() const {
    return pendingOuterRect_ && exposed_ && inNormalState() && window_->isVisible();
}

ScreenRect QtPlacementWindow::toScreen(const QRect &logical) const {
    const QScreen *screen = QGuiApplication::screenAt(logical.center());
    if (screen == nullptr && window_)
        screen = window_->screen();
    return physicalRect(logical, screen);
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
    // On its way to a rectangle, the window is reported where it is going.
    if (isPlacing())
        return pendingOuterRect_;
    return toScreen(window_->geometry().marginsAdded(frameNow()));
}

std::optional<ScreenRect> QtPlacementWindow::clientRect() const {
    if (!window_)
        return std::nullopt;
    if (isPlacing())
        return toScreen(logicalRect(*pendingOuterRect_).marginsRemoved(frameNow()));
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
    return toScreen(normal.marginsAdded(normalFrame()));
}

std::optional<ScreenRect> QtPlacementWindow::nearestWorkArea() const {
    if (!window_)
        return std::nullopt;
    QScreen *screen = window_->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return physicalRect(screen->availableGeometry(), screen);
}

std::vector<ScreenRect> QtPlacementWindow::monitors() const {
    std::vector<ScreenRect> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.push_back(physicalRect(screen->geometry(), screen));
    return result;
}

void QtPlacementWindow::setPending(const ScreenRect &rect) {
    pendingOuterRect_ = rect;
    settleClock_.invalidate();
    arrived_.invalidate();
    freshEntry_ = true;
    placeAttempts_ = 0;
    watchFirstExposure();
    settleSoon();
}

void QtPlacementWindow::setOuterRect(const ScreenRect &rect) {
    if (!window_)
        return;
    placeAt(rect, frameNow());
    // Where the frame is known already, the rectangle is right as applied.
    if (const std::optional<QMargins> frame = knownFrame()) {
        if (inNormalState())
            normalFrame_ = frame;
        finishPlacing();
    } else {
        setPending(rect);
    }
}

void QtPlacementWindow::moveOuterTo(ScreenPoint origin) {
    if (!window_)
        return;
    const QPoint logical = logicalRect({origin.x, origin.y, origin.x, origin.y}).topLeft();
    // For a top-level widget, move() places the frame's corner.
    window_->move(logical);
    if (pendingOuterRect_) {
        const ScreenRect old = *pendingOuterRect_;
        setPending(ScreenRect{origin.x, origin.y, static_cast<std::int32_t>(origin.x + old.width()),
                              static_cast<std::int32_t>(origin.y + old.height())});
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
    const QMargins frame = normalFrame();
    finishPlacing();
    window_->showNormal();
    // Some window systems leave the window maximised until they answer; the rules read the
    // rectangle right after this, so take the normal one at once.
    if ((state & Qt::WindowMaximized) && normal)
        placeAt(*normal, frame);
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

void QtPlacementWindow::activate() {
    if (!window_ || !window_->isVisible())
        return;
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
}

void QtPlacementWindow::watchFirstExposure() {
    if (watching_ || exposed_ || !window_ || window_->windowHandle() == nullptr)
        return;
    watching_ = true;
    window_->windowHandle()->installEventFilter(this);
}

void QtPlacementWindow::finishPlacing() {
    settleTimer_.stop();
    if (std::exchange(pendingOuterRect_, std::nullopt))
        emit placingFinished();
}

void QtPlacementWindow::settleSoon() {
    // After the window system has had its turn.
    if (pendingOuterRect_)
        QTimer::singleShot(0, this, &QtPlacementWindow::settle);
}

void QtPlacementWindow::placeAt(const ScreenRect &rect, const QMargins &frame) {
    lastApplied_ = logicalRect(rect).marginsRemoved(frame);
    window_->setGeometry(lastApplied_);
}

void QtPlacementWindow::settle() {
    if (!pendingOuterRect_ || !window_ || !exposed_ || !window_->isVisible() || !inNormalState()) {
        // Taken up again when the window reaches the screen or leaves the maximised state;
        // what it then first reports may still be the old state's.
        freshEntry_ = true;
        settleTimer_.stop();
        return;
    }
    if (!settleClock_.isValid())
        settleClock_.start();
    const QRect now = window_->geometry();
    if (now != lastSeen_) {
        lastSeen_ = now;
        unchangedSince_.start();
    }
    if (const std::optional<QMargins> frame = knownFrame()) {
        normalFrame_ = frame;
        const ScreenRect target = *pendingOuterRect_;
        if (toScreen(now.marginsAdded(*frame)) == target) {
            // The frame read right after a state change may still be the old state's, so
            // the window is watched a moment longer.
            if (!arrived_.isValid())
                arrived_.start();
            if (arrived_.elapsed() >= kWatchAfterArrivalMs) {
                finishPlacing();
                return;
            }
        } else if (now != lastApplied_ && !freshEntry_) {
            // Not where it was last put: the window manager has not answered yet, or someone
            // moved the window. Once it holds still, that place stands.
            if (unchangedSince_.elapsed() >= kForeignPlaceQuietMs) {
                finishPlacing();
                return;
            }
        } else if (placeAttempts_ >= kMaxPlaceAttempts) {
            // The window manager keeps it elsewhere; asking again will not help.
            finishPlacing();
            return;
        } else {
            // Put there with a frame that was not yet known or has changed since.
            ++placeAttempts_;
            freshEntry_ = false;
            arrived_.invalidate();
            placeAt(target, *frame);
        }
    } else if (settleClock_.elapsed() >= kFrameWaitMs) {
        // No frame came: the rectangle as first applied stands.
        finishPlacing();
        return;
    }
    if (!settleTimer_.isActive())
        settleTimer_.start();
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
                if (const std::optional<QMargins> frame = knownFrame())
                    normalFrame_ = frame;
                settleSoon();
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
        settleSoon();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velka::host
