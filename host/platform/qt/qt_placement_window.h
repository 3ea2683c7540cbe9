#pragma once

#include "placement_window.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace velka::host {

// The placement rules' view of a Qt top-level window. Qt works in device-independent pixels;
// the rules and the saved record work in physical pixels, so every value is scaled by the
// window's device pixel ratio on the way.
class QtPlacementWindow final : public QObject, public PlacementWindow {
    Q_OBJECT
public:
    explicit QtPlacementWindow(QWidget *window);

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal scale() const;
    ScreenRect toScreen(const QRect &logical) const;
    QRect toLogical(const ScreenRect &rect) const;
    QMargins currentFrame() const;
    bool inNormalState() const;
    void applyOuterRect(const ScreenRect &rect);
    void applyPendingSoon();
    void watchFirstExposure();

    QPointer<QWidget> window_;
    // Until a window is on the screen, some window systems cannot tell its frame; an outer
    // rectangle set before then is applied again once the frame is known and the window is in
    // its normal state (a window first shown maximised gets it when it leaves that state).
    std::optional<ScreenRect> pendingOuterRect_;
    // The client rectangle as last set with it; another size means someone resized the window
    // since, and the pending rectangle no longer applies.
    QRect pendingClient_;
    // The frame of the normal state: a maximised window's frame may be thinner.
    std::optional<QMargins> normalFrame_;
    bool watching_ = false;
    bool exposed_ = false;
};

} // namespace velka::host
