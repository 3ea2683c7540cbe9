/*
 * Lays panels over a root widget and takes them away again. OverlayHost::open creates a route, the
 * caller's handle, and a barrier, a child of the root that becomes the content's parent, takes the
 * input and runs the animation. Closing goes from the barrier or the caller to
 * OverlayRoute::close, which starts the barrier's exit and emits the result; route and barrier are
 * then deleted separately. One progress value from 0 to 1 drives the dimming, shadow, position and
 * opacity. The host passes root resizes on to the barriers.
 */
#include "overlay_host.h"

#include "common/provider_lookup.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>
#include <QtMath>

#include <functional>

namespace velka::desktop {

namespace {

// The constructor publishes the host on the root under this key and of() looks it up by the same
// key, so both must use the same one.
constexpr char kHostProperty[] = "velka.overlayHost";

} // namespace

// Covers the whole root: dims it, holds the content, and turns a click beside the content into
// closing. Everything below stays out of reach while it is up.
class OverlayBarrier : public QWidget {
public:
    // The widget with focus is noted in the initializer list, before the body moves the focus into
    // the panel. The content becomes a child of the barrier and is destroyed with it.
    OverlayBarrier(QWidget *root, QWidget *content, const OverlayOptions &options,
                   OverlayRoute *route, bool animated)
        : QWidget(root), content_(content), options_(options), route_(route), animated_(animated),
          focusBefore_(QApplication::focusWidget()) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(OverlayHost::kBarrierName);
        content->setParent(this);
        // A sheet, or a dialog fitted to its content, follows its content's height as the
        // content changes.
        if (options.placement == OverlayOptions::Placement::Bottom || options.fitContentHeight)
            content->installEventFilter(this);
        // Geometry and layout are set while progress is still 0, so the content is at its starting
        // position when it is first shown.
        setGeometry(root->rect());
        layoutContent();
        content->show();
        raise();
        show();
        // The panel's first control takes the focus, so that Tab and the screen reader start
        // inside it; a panel with none holds the focus itself for Escape.
        const QList<QWidget *> chain = tabChain();
        if (chain.isEmpty())
            setFocus(Qt::OtherFocusReason);
        else
            chain.first()->setFocus(keyboardReason());
        const bool side = options.placement != OverlayOptions::Placement::Center;
        run(0.0, 1.0, side ? OverlayHost::Metrics::panelEnterMs : OverlayHost::Metrics::enterMs,
            QEasingCurve::OutCubic, nullptr);
    }

    [[nodiscard]] QWidget *content() const { return content_; }

    // A child widget does not resize with its parent by itself, so the host calls this whenever
    // the root's size changes.
    void coverRoot() {
        if (parentWidget() != nullptr)
            setGeometry(parentWidget()->rect());
        layoutContent();
    }

    void leave() {
        // During the exit the barrier and its content let mouse events through, so the page below
        // can be used at once.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keyboard users land where they were before the panel opened.
        if (focusBefore_ != nullptr && focusBefore_->isVisible())
            focusBefore_->setFocus(keyboardReason());
        else
            clearFocus();
        // Starts from the current progress, not from 1, so a panel closed when it is 0.4 of the
        // way in leaves from 0.4 without a jump. Deletion is deferred because, with no animation,
        // this runs at once, possibly inside one of the barrier's own event handlers.
        run(progress_, 0.0, OverlayHost::Metrics::exitMs, QEasingCurve::InCubic,
            [this] { deleteLater(); });
    }

protected:
    bool event(QEvent *event) override {
        // A content without a layout of ours tells its parent, this barrier, that its size
        // hint changed.
        if (event->type() == QEvent::LayoutRequest)
            layoutContent();
        return QWidget::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest)
            layoutContent();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QColor dim(OverlayHost::kBarrierColor);
        // The dimming follows progress, so it grows and fades with the panel.
        dim.setAlphaF(static_cast<float>(OverlayHost::kBarrierOpacity * progress_));
        painter.fillRect(rect(), dim);
        if (content_ == nullptr)
            return;
        if (options_.placement == OverlayOptions::Placement::Right) {
            // A side panel casts its shadow to the left, over the page it covers.
            const QRectF edge = QRectF(content_->geometry());
            QLinearGradient shade(edge.left(), 0, edge.left() - OverlayHost::kShadowRings, 0);
            QColor dark(OverlayHost::kShadowColor);
            // The dark end has the opacity of all rings added together: 10 rings of 0.02 would
            // give 0.2 at full progress. It fades to clear over kShadowRings pixels.
            dark.setAlphaF(static_cast<float>(OverlayHost::kShadowRingOpacity *
                                              OverlayHost::kShadowRings * progress_));
            QColor clear(OverlayHost::kShadowColor);
            clear.setAlphaF(0);
            shade.setColorAt(0, dark);
            shade.setColorAt(1, clear);
            painter.fillRect(QRectF(edge.left() - OverlayHost::kShadowRings, edge.top(),
                                    OverlayHost::kShadowRings, edge.height()),
                             shade);
            return;
        }
        if (options_.placement == OverlayOptions::Placement::Bottom) {
            // A sheet casts its shadow upward, over the page it covers.
            const QRectF edge = QRectF(content_->geometry());
            QLinearGradient shade(0, edge.top(), 0, edge.top() - OverlayHost::kShadowRings);
            QColor dark(OverlayHost::kShadowColor);
            dark.setAlphaF(static_cast<float>(OverlayHost::kShadowRingOpacity *
                                              OverlayHost::kShadowRings * progress_));
            QColor clear(OverlayHost::kShadowColor);
            clear.setAlphaF(0);
            shade.setColorAt(0, dark);
            shade.setColorAt(1, clear);
            painter.fillRect(QRectF(edge.left(), edge.top() - OverlayHost::kShadowRings,
                                    edge.width(), OverlayHost::kShadowRings),
                             shade);
            return;
        }
        // A soft shadow under the dialog: a few widening rounded outlines, fading out.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = QRectF(content_->geometry());
        // The rings are filled shapes laid over each other, so near the card all of them add up
        // and at the outer rim only the last one counts. That overlap makes the fade; the content
        // is painted on top of the middle.
        for (int ring = 1; ring <= OverlayHost::kShadowRings; ++ring) {
            QColor shade(OverlayHost::kShadowColor);
            shade.setAlphaF(static_cast<float>(OverlayHost::kShadowRingOpacity * progress_));
            painter.setBrush(shade);
            const qreal grow = ring;
            const qreal drop = OverlayHost::kShadowDrop;
            // The corner radius grows with the ring to keep the corners concentric: with radius
            // 12, ring 3 is 3 pixels wider on each side and has radius 15. The drop moves every
            // ring down by the same amount.
            painter.drawRoundedRect(card.adjusted(-grow, -grow + drop, grow, grow + drop),
                                    options_.radius + grow, options_.radius + grow);
        }
    }

    void mousePressEvent(QMouseEvent *event) override {
        // A press that the content ignores also arrives here, so the position is tested against
        // the content's rectangle. Both are in the barrier's coordinates.
        if (options_.dismissible && content_ != nullptr &&
            !content_->geometry().contains(event->position().toPoint()) && route_ != nullptr)
            route_->close();
        // Accepted in every case, also when nothing closes; an ignored press would go on to the
        // root.
        event->accept();
    }

    void keyPressEvent(QKeyEvent *event) override {
        // Keys that the focused control leaves unhandled move up through its parents, so Escape
        // works from inside the content as well as on the barrier itself.
        if (event->key() == Qt::Key_Escape && options_.dismissible && route_ != nullptr) {
            route_->close();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Tab stays inside the panel, as a modal window would keep it.
    bool focusNextPrevChild(bool next) override {
        // By default Qt widgets hand a Tab request up to their parent, so Tab pressed inside the
        // content ends here. The chain is built anew each time because controls may have been
        // hidden or disabled since.
        const QList<QWidget *> chain = tabChain();
        // Returning true with nothing to visit reports the key as handled and keeps the focus from
        // moving to the page below.
        if (chain.isEmpty())
            return true;
        qsizetype index = chain.indexOf(QApplication::focusWidget());
        // Wraps at both ends. With three controls, forward from 2 gives (2 + 1) % 3 = 0 and back
        // from 0 gives (0 + 2) % 3 = 2; adding size - 1 avoids a negative remainder. Focus outside
        // the chain gives index -1, and then Tab starts at the first control and Backtab at the
        // last.
        index = index < 0 ? (next ? 0 : chain.size() - 1)
                          : (index + (next ? 1 : chain.size() - 1)) % chain.size();
        chain.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    // The content's controls that Tab visits, in the focus chain's order.
    [[nodiscard]] QList<QWidget *> tabChain() const {
        QList<QWidget *> chain;
        // The focus chain is a ring through the whole window, so the walk ends when it comes back
        // to the barrier, and widgets outside the barrier are filtered out.
        for (QWidget *at = nextInFocusChain(); at != this && at != nullptr;
             at = at->nextInFocusChain()) {
            // The policy is tested as a bit: StrongFocus contains TabFocus, while ClickFocus does
            // not.
            if (isAncestorOf(at) && at->isVisibleTo(this) && at->isEnabled() &&
                (at->focusPolicy() & Qt::TabFocus))
                chain << at;
        }
        return chain;
    }

    // While the keyboard leads (the window shows focus moves made by keys), focus moved on
    // its behalf shows its ring; after a click it does not.
    [[nodiscard]] Qt::FocusReason keyboardReason() const {
        const QWidget *top = window();
        if (top != nullptr && top->testAttribute(Qt::WA_KeyboardFocusChange))
            return Qt::TabFocusReason;
        return Qt::OtherFocusReason;
    }

    // Computes the content's place from the barrier's size, the options and progress_ alone.
    // Frames, resizes and layout requests can therefore call it in any order, even in the middle
    // of an animation.
    void layoutContent() {
        if (content_ == nullptr)
            return;
        const QRect area = rect();
        const int margin = options_.margin;
        if (options_.placement == OverlayOptions::Placement::Right) {
            const int width = qMax(0, qMin(options_.maxSize.width(), area.width() - margin));
            // The panel comes in from a whole root width away, as a page pushed from the right.
            const int slide = qRound((1.0 - progress_) * area.width());
            // QRect::right() is one less than the true edge, hence the + 1. With a root 1000 wide,
            // a maximum of 400 and margin 0, the left edge is 1600 at progress 0, 1100 at 0.5 and
            // 600 at 1.
            content_->setGeometry(area.right() + 1 - width + slide, 0, width, area.height());
            return;
        }
        if (options_.placement == OverlayOptions::Placement::Bottom) {
            const int width = qMax(0, qMin(options_.maxSize.width(), area.width()));
            // Wrapped text gets taller as it gets narrower, so the height is asked for at the
            // final width where the content supports that.
            const int wanted = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                             : content_->sizeHint().height();
            // The content's wish counts up to the share of the root: with a share of 0.9 and a
            // root 801 high the cap is 720, so a wish of 900 gives 720 and one of 300 stays 300.
            const int height =
                qMax(0, qMin(wanted, qFloor(options_.maxHeightShare * area.height())));
            // It rises from just below the bottom edge.
            const int slide = qRound((1.0 - progress_) * height);
            content_->setGeometry(area.left() + (area.width() - width) / 2,
                                  area.bottom() + 1 - height + slide, width, height);
            return;
        }
        // The margin is kept on both sides: a maximum of 480 in a root 400 wide with margin 24
        // gives 352. The lower bound of 0 covers a root smaller than its margins.
        QSize size(qMax(0, qMin(options_.maxSize.width(), area.width() - 2 * margin)),
                   qMax(0, qMin(options_.maxSize.height(), area.height() - 2 * margin)));
        if (options_.fitContentHeight) {
            const int wanted = content_->hasHeightForWidth()
                                   ? content_->heightForWidth(size.width())
                                   : content_->sizeHint().height();
            // Fitting can only reduce the height; the limit from maxSize and the margins still
            // holds.
            size.setHeight(qMax(0, qMin(wanted, size.height())));
        }
        QRect box(QPoint(), size);
        box.moveCenter(area.center());
        // The dialog is shifted by the whole rise at progress 0 and stands exactly centred at 1.
        box.translate(0, qRound((1.0 - progress_) * OverlayHost::Metrics::rise));
        content_->setGeometry(box);
    }

    // Every animation step and every jump to an end state comes through here, which keeps opacity,
    // position and painting in agreement.
    void setProgress(double value) {
        progress_ = value;
        if (opacity_ != nullptr)
            opacity_->setOpacity(value);
        layoutContent();
        update();
    }

    void run(double from, double to, int duration, QEasingCurve::Type curve,
             std::function<void()> done) {
        // An animation stopped before its end does not emit finished, so the callback of an
        // interrupted run is not called and its opacity effect stays for the next run to use.
        if (animation_ != nullptr)
            animation_->stop();
        // Without animation the end state is set and done is called before run returns.
        if (!animated_ || duration <= 0) {
            setProgress(to);
            if (done)
                done();
            return;
        }
        // Only a centred dialog fades; side panels and sheets just slide. An effect left by an
        // interrupted entry is used again.
        if (options_.placement == OverlayOptions::Placement::Center && content_ != nullptr &&
            opacity_ == nullptr) {
            opacity_ = new QGraphicsOpacityEffect(content_);
            content_->setGraphicsEffect(opacity_);
        }
        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(from);
        animation_->setEndValue(to);
        animation_->setDuration(duration);
        animation_->setEasingCurve(curve);
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setProgress(value.toDouble()); });
        // The callback is captured by value because run has long returned when the animation
        // finishes.
        connect(animation_, &QVariantAnimation::finished, this, [this, done] {
            // The opacity effect renders off screen; drop it once the panel stands still.
            if (content_ != nullptr && opacity_ != nullptr) {
                // Removing the effect from the widget also deletes it, so opacity_ has to be
                // cleared right after.
                content_->setGraphicsEffect(nullptr);
                opacity_ = nullptr;
            }
            if (done)
                done();
        });
        // The animation deletes itself when it stops, and the QPointer then reads null, which the
        // check at the top of run relies on.
        animation_->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // Guarded because the content may be destroyed elsewhere while the barrier is still up; layout
    // and painting test it first.
    QPointer<QWidget> content_;
    OverlayOptions options_;
    // The route deletes itself soon after closing, while the barrier may still be playing its
    // exit.
    QPointer<OverlayRoute> route_;
    bool animated_;
    // 0 is fully away and 1 fully open.
    double progress_ = 0.0;
    QPointer<QVariantAnimation> animation_;
    // Owned by content_ through setGraphicsEffect, and set only while a centred dialog is being
    // animated.
    QGraphicsOpacityEffect *opacity_ = nullptr;
    QPointer<QWidget> focusBefore_;
};

// The width is the only limit: the layout gives a side panel the root's full height, and with
// margin 0 it may cover a narrow root completely.
OverlayOptions OverlayOptions::sidePanel(int width) {
    OverlayOptions options;
    options.placement = Placement::Right;
    options.maxSize = QSize(width, QWIDGETSIZE_MAX);
    options.margin = 0;
    options.radius = 0;
    return options;
}

// The height is limited by maxHeightShare, a fraction of the root's height, and not by maxSize.
OverlayOptions OverlayOptions::bottomSheet(int maxWidth, qreal maxHeightShare) {
    OverlayOptions options;
    options.placement = Placement::Bottom;
    options.maxSize = QSize(maxWidth, QWIDGETSIZE_MAX);
    options.maxHeightShare = maxHeightShare;
    options.margin = 0;
    return options;
}

// Still gives the content while the exit plays, and null once the barrier is gone.
QWidget *OverlayRoute::content() const {
    return barrier_ != nullptr ? barrier_->content() : nullptr;
}

void OverlayRoute::close(const QVariant &result) {
    // Makes a second close harmless, so closed is emitted once even if Escape and a click both
    // arrive.
    if (!open_)
        return;
    // Cleared before anything else runs, so a slot that calls close() again or asks for
    // openRoutes() already sees this route as closed.
    open_ = false;
    if (barrier_ != nullptr)
        barrier_->leave();
    // Emitted when the exit starts, not when it ends. The focus has been moved back by then, so an
    // overlay opened from a slot remembers the right widget. The route itself is deleted later and
    // stays valid while the slots run.
    emit closed(result);
    deleteLater();
}

OverlayHost::OverlayHost(QWidget *root) : QObject(root), root_(root) {
    providers::publish(root, kHostProperty, this);
    root->installEventFilter(this);
    providers::liveInstances<OverlayHost>().append(this);
}

OverlayHost::~OverlayHost() {
    // Takes back the entry made in the constructor, so the list does not keep a destroyed host.
    providers::liveInstances<OverlayHost>().removeAll(this);
}

OverlayHost *OverlayHost::of(const QWidget *widget) {
    return providers::lookUpOrNewest<OverlayHost>(widget, kHostProperty);
}

// The opener and all its ancestors are recorded, nearest first. Without an opener the list is
// empty and closeRoutesOpenedFrom does not match the route.
OverlayRoute *OverlayHost::open(QWidget *content, const OverlayOptions &options,
                                const QWidget *opener) {
    auto *route = new OverlayRoute(this);
    // Kept now: the opener may go before the overlay does (a card rebuilt under a sheet).
    for (const QWidget *at = opener; at != nullptr; at = at->parentWidget())
        route->openedFrom_.append(at);
    // The barrier needs the finished route to report to, so it comes second. Its parent is the
    // root, not the route, which lets it outlive the route during the exit.
    route->barrier_ = new OverlayBarrier(root_, content, options, route, transitionsEnabled_);
    return route;
}

void OverlayHost::closeRoutesOpenedFrom(const QWidget *screen) {
    if (screen == nullptr)
        return;
    const QList<OverlayRoute *> routes = findChildren<OverlayRoute *>(Qt::FindDirectChildrenOnly);
    // An overlay opened from inside another one belongs where that one does.
    const std::function<bool(const OverlayRoute *)> from = [&](const OverlayRoute *route) {
        // Example: sheet A is opened from screen S, and dialog B from a button in A. B's list
        // holds the button and A's barrier, so the question passes to A, whose list holds S, and
        // both match. The recursion ends because a list is filled before its own route has a
        // barrier and can only lead to overlays opened earlier.
        for (const QPointer<const QWidget> &at : route->openedFrom_) {
            if (at == nullptr)
                continue;
            if (at == screen)
                return true;
            for (const OverlayRoute *below : routes) {
                if (below != route && below->barrier_ != nullptr &&
                    at == static_cast<const QWidget *>(below->barrier_.data()))
                    return from(below);
            }
        }
        return false;
    };
    // All matches are collected before the first one closes, because closing runs slots and starts
    // taking down the barriers that the test depends on.
    QList<OverlayRoute *> leaving;
    for (OverlayRoute *route : routes)
        if (route->isOpen() && from(route))
            leaving << route;
    for (OverlayRoute *route : leaving)
        route->close();
}

QList<OverlayRoute *> OverlayHost::openRoutes() const {
    QList<OverlayRoute *> routes;
    for (OverlayRoute *route : findChildren<OverlayRoute *>(Qt::FindDirectChildrenOnly))
        if (route->isOpen())
            routes << route;
    return routes;
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == root_ && event->type() == QEvent::Resize) {
        for (OverlayRoute *route : findChildren<OverlayRoute *>(Qt::FindDirectChildrenOnly))
            if (route->barrier_ != nullptr)
                route->barrier_->coverRoot();
    }
    // The resize is only observed; the root still handles it itself.
    return QObject::eventFilter(watched, event);
}

// Must be called from the dialog's own paintEvent, where Qt allows painting on a widget. Using the
// same radius as OverlayOptions::radius makes the corners match the shadow rings, which are built
// from that value.
void paintDialogSurface(QWidget *dialog, qreal radius) {
    QPainter painter(dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::ThemeScope::themeOf(dialog).colorScheme.surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(dialog->rect()), radius, radius);
}

} // namespace velka::desktop
