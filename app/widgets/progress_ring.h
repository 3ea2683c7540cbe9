#pragma once

#include <QTimer>
#include <QWidget>

namespace velka::desktop {

// An indeterminate circular progress indicator in the theme's primary colour. It turns only
// while it is visible.
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 32;
    static constexpr qreal kStroke = 3.5;
    static constexpr int kFrameMs = 16;

    explicit ProgressRing(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer frames_;
    int angle_ = 0; // in sixteenths of a degree, as QPainter::drawArc takes it
};

} // namespace velka::desktop
