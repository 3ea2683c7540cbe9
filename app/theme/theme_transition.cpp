/*
 * Moves the shown theme from a start to a goal as an animation runs from 0 to 1; each step stores
 * the blend and emits changed(). A jump stops the animation and sets all three themes alike.
 */
#include "theme_transition.h"

#include <QVariantAnimation>

namespace velka::theme {

ThemeTransition::ThemeTransition(AppTheme initial, QObject *parent)
    : QObject(parent), from_(initial), to_(initial), current_(std::move(initial)),
      animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kDurationMs);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { step(value.toDouble()); });
}

bool ThemeTransition::isRunning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void ThemeTransition::animateTo(const AppTheme &target) {
    // Compared with the goal, not with what is shown: asking again for the theme under way lets
    // the switch run on.
    if (target == to_)
        return;
    animation_->stop();
    from_ = current_;
    to_ = target;
    // Rewinding can already call step(), so both ends of the blend are set before it.
    animation_->setCurrentTime(0);
    animation_->start();
}

void ThemeTransition::jumpTo(const AppTheme &target) {
    animation_->stop();
    from_ = target;
    to_ = target;
    if (current_ == target)
        return;
    current_ = target;
    emit changed();
}

void ThemeTransition::finish() {
    if (isRunning())
        jumpTo(to_);
}

void ThemeTransition::step(double t) {
    // The end takes the goal itself, leaving no rounding from the blend.
    current_ = t >= 1.0 ? to_ : AppTheme::lerp(from_, to_, t);
    emit changed();
}

} // namespace velka::theme
