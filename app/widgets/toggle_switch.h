#pragma once

#include <QAbstractButton>

namespace velka::desktop {

// An on/off switch: a rounded track with a round handle, the track in the primary colour and
// the handle at the right when on. A click, Space or Enter flips it (toggled()).
// Assistive tools see a check box (Qt's own button interface).
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int width = 52;
        static constexpr int height = 32;
        static constexpr int outline = 2;
        static constexpr int handleOff = 16; // across
        static constexpr int handleOn = 24;
    };

    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {Metrics::width, Metrics::height}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    bool keyboardFocus_ = false; // the ring shows for the keyboard's focus only
};

} // namespace velka::desktop
