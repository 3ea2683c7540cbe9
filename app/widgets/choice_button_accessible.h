#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace velka::desktop {

// A button that stands for one choice of several, as assistive tools see it: a radio button
// that is checked, or a page tab that is selected, while its choice is the current one. Named
// by its text unless it has a name of its own; pressing it clicks the button.
class ChoiceButtonAccessible : public QAccessibleWidget {
public:
    ChoiceButtonAccessible(QAbstractButton *button, QAccessible::Role role);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;

private:
    [[nodiscard]] QAbstractButton *button() const;
};

} // namespace velka::desktop
