#include "segmented_selector.h"

#include "theme/app_style.h"
#include "theme/themed_text.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velka::desktop {

SegmentedSelector::SegmentedSelector(const QStringList &labels, QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto *segment = new QPushButton(labels.at(i), this);
        const char *position = labels.size() == 1       ? "only"
                               : i == 0                 ? "first"
                               : i + 1 == labels.size() ? "last"
                                                        : "middle";
        segment->setProperty(theme::AppStyle::kSegmentProperty, QLatin1String(position));
        segment->setCheckable(true);
        segment->setAutoExclusive(false);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::setTextLook(segment, {.role = theme::TextRole::LabelLarge});
        layout->addWidget(segment, 1);
        segments_ << segment;
        const int index = static_cast<int>(i);
        connect(segment, &QPushButton::clicked, this, [this, index] {
            // The toggle a click made is undone: only the value shown decides what is selected.
            const int before = selected_;
            setSelectedIndex(before);
            if (index != before)
                emit activated(index);
        });
    }
}

void SegmentedSelector::setSelectedIndex(int index) {
    selected_ = index >= 0 && index < count() ? index : -1;
    for (int i = 0; i < count(); ++i)
        segments_.at(i)->setChecked(i == selected_);
}

QSize SegmentedSelector::sizeHint() const {
    int width = 0, height = 0;
    for (const QPushButton *segment : segments_) {
        const QSize hint = segment->sizeHint();
        width = qMax(width, hint.width());
        height = qMax(height, hint.height());
    }
    return QSize(width * count(), height);
}

QPushButton *SegmentedSelector::segment(int index) const {
    return segments_.value(index);
}

} // namespace velka::desktop
