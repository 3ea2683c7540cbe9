#pragma once

#include "placement_window.h"
#include "window_placement.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace velka::host {

class QtPlacementWindow;

// The one top-level window. It remembers its placement, serves the window channel and holds
// the application's content area.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultLeft = 10;
    static constexpr int kDefaultTop = 10;
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    explicit HostWindow(std::unique_ptr<PlacementStore> store);
    ~HostWindow() override;

    // Creates the native window, hidden, at the default place scaled for its monitor, then at
    // the remembered placement, and starts serving the window channel. False when the window
    // system gives no window.
    bool createWindow();

    // Shows the window once the content has had its first turn of the event loop: maximised
    // when the remembered placement says so and the window is not compact.
    void showWithFirstFrame();

    // While the remembered rectangle is still being put in place on the screen.
    bool isPlacing() const;

    QWidget *contentArea() const { return content_; }
    WindowPlacement &placement() { return placement_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void saveSoon();

    QWidget *content_ = nullptr;
    std::unique_ptr<PlacementStore> store_;
    QtPlacementWindow *window_ = nullptr;
    WindowPlacement placement_;
    QTimer saveTimer_;
    bool restoredMaximized_ = false;
    bool serving_ = false;
};

} // namespace velka::host
