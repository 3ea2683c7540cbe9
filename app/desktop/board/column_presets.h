#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace velka::desktop::board {

// Three compact buttons, "2열", "3열" and "4열", that ask the host to size the window so that
// the board shows exactly that many columns of 300 · w cards.
class ColumnPresets : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFirstColumns = 2;
    static constexpr int kLastColumns = 4;

    // page: the board page whose content area the window is fitted around.
    explicit ColumnPresets(QWidget *page, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *button(int columns) const;
    // A widget between the header and the grid: while shown, its height is added to the
    // window's, so that a whole row of cards still shows below it.
    void setAboveGrid(QWidget *widget) { aboveGrid_ = widget; }
    // `_fit`: the stocks per card as they are now and the page's current height.
    void fit(int columns);

private:
    QPointer<QWidget> page_;
    QPointer<QWidget> aboveGrid_;
    QList<QPushButton *> buttons_;
};

} // namespace velka::desktop::board
