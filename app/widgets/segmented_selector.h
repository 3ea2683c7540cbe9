#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace velka::desktop {

// A row of joined segments of which at most one is selected, without a check mark. Selection
// follows the value it shows (setSelectedIndex); a click on another segment only asks for it
// through activated(), and a click on the selected one changes nothing. For the keyboard it is
// one stop of Tab, at the selected segment; the arrows ask for the neighbour and Space or Enter
// for the focused one. Assistive tools see a group of radio buttons, named as the widget is.
class SegmentedSelector : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedSelector(const QStringList &labels, QWidget *parent = nullptr);

    // -1 shows no segment selected.
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return selected_; }
    [[nodiscard]] QPushButton *segment(int index) const;
    [[nodiscard]] int count() const { return static_cast<int>(segments_.size()); }

    // Segments share the width equally, so the widest label sets the width of all.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void activated(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The segment Tab stops at: the selected one, else the first.
    void placeTabStop();

    QList<QPushButton *> segments_;
    int selected_ = -1;
};

} // namespace velka::desktop
