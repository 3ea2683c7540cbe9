#pragma once

#include <QAbstractButton>

namespace velka::desktop::board {

// A button over a part that its parent paints itself (a card's star, a strip's tile): for the
// keyboard and assistive tools only. The pointer passes through to the parent, which handles
// its clicks and hover as before; the button paints nothing but a focus ring, so the parent's
// pixels stay its own.
class PaintedPartButton : public QAbstractButton {
public:
    enum class Ring {
        Round, // a round icon on a card's header, the ring in its text colour
        Tile,  // a rounded tile on the page, the ring in the primary text colour
    };

    PaintedPartButton(const QString &objectName, Ring ring, QWidget *parent);

    // The name and tip it gives, the same text.
    void setLabel(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Ring ring_;
};

} // namespace velka::desktop::board
