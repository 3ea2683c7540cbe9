#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace velka::desktop {
class OverlayRoute;
}

namespace velka::desktop::board {

// The frame of the board's slide-in panels (a theme's news, a theme's stocks): 440 pixels wide
// at the window's right edge, a header strip in `ink` with the title, a fixed subtitle and a
// close button, and the panel's body below it. Opened over the root with open(), it closes by
// its button, a click on the dimmed page beside it, or Escape.
class SidePanel : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int width = 440;
        static constexpr int headerPaddingX = 20;
        static constexpr int headerPaddingY = 14;
        static constexpr qreal titleSize = 17;
        static constexpr qreal subtitleSize = 12;
        static constexpr int titleGap = 3;
        static constexpr int closeButton = 36;
        static constexpr int closeIcon = 22;
    };
    // The panel's background in the light theme; the dark one uses the page background.
    static constexpr QRgb kLightBackground = 0xFFF4F6F9;

    SidePanel(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // Places body (reparented) under the header, filling the rest of the panel.
    void setBody(QWidget *body);
    [[nodiscard]] QWidget *body() const { return body_; }
    [[nodiscard]] QToolButton *closeButton() const { return close_; }
    [[nodiscard]] const QString &title() const { return title_; }
    [[nodiscard]] int headerHeight() const;

    // Opens panel over the root that holds context and gives it the focus. The route completes
    // when the panel closes; the panel is deleted once it has left the screen.
    static OverlayRoute *open(QWidget *context, SidePanel *panel);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHeaderHeight();

    QString title_;
    QString subtitle_;
    QToolButton *close_;
    QVBoxLayout *layout_;
    QWidget *body_ = nullptr;
};

} // namespace velka::desktop::board
