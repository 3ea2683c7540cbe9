#pragma once

#include <QWidget>

namespace velka::desktop {

// A thin separator line in the theme's divider colour (the colour scheme's outline variant).
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace velka::desktop
