/*
 * Reports a button to assistive tools as one choice among several, with the role given at
 * construction deciding which state flags are used. Name and state are read from the button on
 * each query, so nothing here has to be kept in step with it.
 */
#include "choice_button_accessible.h"

#include <QAbstractButton>

namespace velka::desktop {

ChoiceButtonAccessible::ChoiceButtonAccessible(QAbstractButton *button, QAccessible::Role role)
    : QAccessibleWidget(button, role) {}

QAbstractButton *ChoiceButtonAccessible::button() const {
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    return static_cast<QAbstractButton *>(widget());
}

QString ChoiceButtonAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
        return button()->text();
    return QAccessibleWidget::text(kind);
}

QAccessible::State ChoiceButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // A tab is selected, a radio button checked.
    if (role() == QAccessible::PageTab) {
        state.selectable = true;
        state.selected = button()->isChecked();
    } else {
        state.checkable = true;
        state.checked = button()->isChecked();
    }
    return state;
}

QStringList ChoiceButtonAccessible::actionNames() const {
    return {pressAction()};
}

void ChoiceButtonAccessible::doAction(const QString &name) {
    // Going through click() makes the button emit the same signals as a press by the user.
    if (name == pressAction() && button()->isEnabled())
        button()->click();
}

} // namespace velka::desktop
