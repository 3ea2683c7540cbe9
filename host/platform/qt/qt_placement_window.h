#pragma once

#include "placement_window.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <optional>

class QScreen;

namespace velka::host {

// Whether frame margins read from the window system describe a finished frame. An X11 window
// manager builds the frame after the window is mapped, and margins read meanwhile can be
// negative, huge, or put the client in the frame's corner.
bool isSoundFrame(const QMargins &frame);

// Between Qt's device-independent coordinates and the system's physical pixels, through the
// screen a rectangle is on: the logical one is given, the physical one is found as the screen
// holding the rectangle's centre or else the nearest.
ScreenRect physicalRect(const QRect &logical, const QScreen *screen);
// The screen holding the centre of a physical rectangle, else the nearest one.
QScreen *nearestScreen(const ScreenRect &rect);
QRect logicalRect(const ScreenRect &rect);

// The placement rules' view of a Qt top-level window. Qt works in device-independent pixels;
// the rules and the saved record work in physical pixels, so every value is scaled by the
// window's device pixel ratio on the way.
class QtPlacementWindow final : public QObject, public PlacementWindow {
    Q_OBJECT
public:
    explicit QtPlacementWindow(QWidget *window);

    // True while a rectangle set before the window reached the screen is still being put in
    // place; a first-frame picture waits for it.
    bool isPlacing() const;

    bool isVisible() const override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool restoresToMaximized() const override;

    std::optional<ScreenRect> outerRect() const override;
    std::optional<ScreenRect> clientRect() const override;
    std::optional<ScreenRect> normalOuterRect() const override;
    std::optional<ScreenRect> nearestWorkArea() const override;
    std::vector<ScreenRect> monitors() const override;

    void setOuterRect(const ScreenRect &rect) override;
    void moveOuterTo(ScreenPoint origin) override;
    void restore() override;
    void maximize() override;
    void activate() override;

signals:
    // The window is where it was going, or where someone else put it meanwhile.
    void placingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenRect toScreen(const QRect &logical) const;
    std::optional<QMargins> knownFrame() const;
    QMargins frameNow() const;
    QMargins normalFrame() const;
    bool inNormalState() const;
    void placeAt(const ScreenRect &rect, const QMargins &frame);
    void setPending(const ScreenRect &rect);
    void settleSoon();
    void settle();
    void finishPlacing();
    void watchFirstExposure();

    QPointer<QWidget> window_;
    // Until a window is on the screen, the window system cannot tell its frame, and while the
    // window manager builds the frame it may report one that is half done. An outer rectangle
    // set before then is applied again once a sound frame is known and the window is in its
    // normal state (a window first shown maximised gets it when it leaves that state).
    std::optional<ScreenRect> pendingOuterRect_;
    // Settling: since when, since it arrived, since it last moved; where it was last put and
    // last seen; whether what it reports may still be from before the screen or a state change.
    QElapsedTimer settleClock_;
    QElapsedTimer arrived_;
    QElapsedTimer unchangedSince_;
    QRect lastApplied_;
    QRect lastSeen_;
    bool freshEntry_ = true;
    QTimer settleTimer_;
    int placeAttempts_ = 0;
    // The frame of the normal state: a maximised window's frame may be thinner.
    std::optional<QMargins> normalFrame_;
    bool watching_ = false;
    bool exposed_ = false;
};

} // namespace velka::host
