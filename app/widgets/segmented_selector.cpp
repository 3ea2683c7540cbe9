/*
 * Builds a row of checkable buttons whose checked states all follow one index, selected_. A click
 * first restores the shown selection and then, for another segment, emits activated(); the
 * selection moves only when setSelectedIndex() is called with the new value. Keys arrive through
 * an event filter on the segments and end in click(), so mouse and keyboard take the same path. An
 * accessibility factory presents the row and its buttons as a radio group.
 */
#include "segmented_selector.h"

#include "theme/app_style.h"
#include "theme/themed_text.h"
#include "widgets/choice_button_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace velka::desktop {

namespace {

// The parent check limits this to segments. Null leaves any other object to Qt's remaining
// factories.
QAccessibleInterface *segmentedAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("QPushButton") &&
        qobject_cast<SegmentedSelector *>(object->parent()) != nullptr)
        return new ChoiceButtonAccessible(static_cast<QPushButton *>(object),
                                          QAccessible::RadioButton);
    if (className == QLatin1String(SegmentedSelector::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

SegmentedSelector::SegmentedSelector(const QStringList &labels, QWidget *parent) : QWidget(parent) {
    // A static initialiser runs once, so only the first selector registers the factory.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(segmentedAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto *segment = new QPushButton(labels.at(i), this);
        // The single label is tested first, or it would count as "first". Three labels give first,
        // middle, last.
        const char *position = labels.size() == 1       ? "only"
                               : i == 0                 ? "first"
                               : i + 1 == labels.size() ? "last"
                                                        : "middle";
        segment->setProperty(theme::AppStyle::kSegmentProperty, QLatin1String(position));
        segment->setCheckable(true);
        // Qt refuses to uncheck the checked button of an exclusive group, which would rule out
        // showing no selection.
        segment->setAutoExclusive(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::setTextLook(segment, {.role = theme::TextRole::LabelLarge});
        layout->addWidget(segment, 1);
        segment->installEventFilter(this);
        segments_ << segment;
        const int index = static_cast<int>(i);
        connect(segment, &QPushButton::clicked, this, [this, index] {
            // The toggle a click made is undone: only the value shown decides what is selected.
            const int before = selected_;
            // This comes before the signal, so that a slot calling setSelectedIndex() has the last
            // word. With 1 selected, a click on 2 checks 2; this unchecks it, then activated(2)
            // goes out.
            setSelectedIndex(before);
            if (index != before)
                emit activated(index);
        });
    }
    placeTabStop();
}

void SegmentedSelector::setSelectedIndex(int index) {
    // An index out of range clears the selection: with three segments, 3 becomes -1. setChecked()
    // emits no clicked(), so nothing here leads back to activated().
    selected_ = index >= 0 && index < count() ? index : -1;
    for (int i = 0; i < count(); ++i) {
        QPushButton *segment = segments_.at(i);
        // Compares with the button's real state, not the previous index, because a click toggles a
        // button without changing selected_.
        if (segment->isChecked() == (i == selected_))
            continue;
        segment->setChecked(i == selected_);
        QAccessible::State changed;
        // In this event a set bit means that the state changed, not that the segment is now
        // checked.
        changed.checked = true;
        QAccessibleStateChangeEvent event(segment, changed);
        QAccessible::updateAccessibility(&event);
    }
    placeTabStop();
}

void SegmentedSelector::placeTabStop() {
    // With nothing selected the first segment takes the stop, so Tab can still reach the row. The
    // others keep ClickFocus, which Tab skips.
    const int stop = selected_ >= 0 ? selected_ : 0;
    for (int i = 0; i < count(); ++i)
        segments_.at(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool SegmentedSelector::eventFilter(QObject *watched, QEvent *event) {
    const int at = static_cast<int>(segments_.indexOf(watched));
    if (at < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    int to = -1;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        to = at - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        to = at + 1;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count() - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Space is left to the button, which clicks on it by itself. Returning true keeps the
        // button from handling Enter too.
        segments_.at(at)->click();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // As radio buttons do: the focus and the choice move together, and stop at the ends.
    to = std::clamp(to, 0, count() - 1);
    // At an end nothing moves, yet the key is consumed: Right on the last of three gives 3,
    // clamped back to 2.
    if (to != at) {
        segments_.at(to)->setFocus(Qt::TabFocusReason);
        segments_.at(to)->click();
    }
    return true;
}

QSize SegmentedSelector::sizeHint() const {
    int width = 0, height = 0;
    for (const QPushButton *segment : segments_) {
        const QSize hint = segment->sizeHint();
        // Label hints of 60, 90 and 70 ask for 3 * 90 = 270, since equal shares must each hold the
        // widest.
        width = qMax(width, hint.width());
        height = qMax(height, hint.height());
    }
    return QSize(width * count(), height);
}

QPushButton *SegmentedSelector::segment(int index) const {
    // value() gives null for an index out of range.
    return segments_.value(index);
}

} // namespace velka::desktop
