#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

namespace velka::desktop {

// A thin horizontal progress bar in the theme's primary colour on a soft track: filled to a
// fraction, or, with no fraction, a segment sweeping across while it is visible.
class LinearProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 4;
    static constexpr int kFrameMs = 16;
    static constexpr int kSweepMs = 1400; // one pass of the indeterminate segment
    static constexpr qreal kSegmentShare = 0.35;

    explicit LinearProgressBar(QWidget *parent = nullptr);

    // A fraction from 0 to 1 (clamped), or none for an indeterminate bar.
    void setValue(std::optional<double> fraction);
    [[nodiscard]] std::optional<double> value() const { return value_; }

    QSize sizeHint() const override { return {160, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followAnimation();

    std::optional<double> value_ = 0.0;
    QTimer frames_;
    int phaseMs_ = 0;
};

} // namespace velka::desktop
