/*
 * Works out one text factor, the platform's text scale times the chosen step, and pushes the fonts
 * made from it to the root widget, the application and the tool tips. A changed setting and a
 * Windows theme change both lead to apply(), which returns early when the factor is the one
 * already in use. Other code finds the instance through a property published on the root, or falls
 * back to the newest live one.
 */
#include "desktop_text_scale.h"

#include "providers/card_settings.h"
#include "theme_scope.h"
#include "themed_text.h"

#include "common/provider_lookup.h"

#ifdef Q_OS_WIN
#include "platform/win32/personalization.h"
#endif

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace velka::theme {

namespace {

constexpr char kScaleProperty[] = "velka.textScale";

} // namespace

qreal DesktopTextScale::platformAmbientFactor() {
#ifdef Q_OS_WIN
    // A setting of 150 percent becomes 1.5; with no value the 1.0 below applies.
    if (const std::optional<int> percent = platform::win32::textScalePercent())
        return *percent / 100.0;
#endif
    return 1.0;
}

DesktopTextScale::DesktopTextScale(QWidget *child, providers::CardSettings *settings)
    : QObject(child), child_(child), settings_(settings), ambient_(platformAmbientFactor()) {
    providers::publish(child, kScaleProperty, this);
    providers::liveInstances<DesktopTextScale>().append(this);
    if (settings != nullptr)
        connect(settings, &providers::CardSettings::changed, this, &DesktopTextScale::apply);
#ifdef Q_OS_WIN
    // Windows announces a changed text size to every window as a theme change.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
#endif
    apply();
}

DesktopTextScale::~DesktopTextScale() {
    providers::liveInstances<DesktopTextScale>().removeAll(this);
}

DesktopTextScale *DesktopTextScale::of(const QWidget *widget) {
    return providers::lookUpOrNewest<DesktopTextScale>(widget, kScaleProperty);
}

qreal DesktopTextScale::factorOf(const QWidget *widget) {
    const DesktopTextScale *scale = of(widget);
    return scale != nullptr ? scale->factor() : 1.0;
}

qreal DesktopTextScale::factor() const {
    const double step = settings_ != nullptr ? settings_->textSizeStep().scale : 1.0;
    return ambient_ * step;
}

void DesktopTextScale::setAmbientFactor(qreal factor) {
    // Zero, negative and NaN factors all fail the comparison and become 1.0.
    ambient_ = factor > 0 ? factor : 1.0;
    apply();
}

bool DesktopTextScale::eventFilter(QObject *watched, QEvent *event) {
    // The filter sits on the application and sees the events of many objects, so the type is
    // tested first. A change announced to several windows is applied once: after the first, the
    // factor read again equals ambient_.
    if (event->type() == QEvent::ThemeChange && watched->isWindowType()) {
        const qreal ambient = platformAmbientFactor();
        if (!qFuzzyCompare(ambient, ambient_))
            setAmbientFactor(ambient);
    }
    return QObject::eventFilter(watched, event);
}

void DesktopTextScale::apply() {
    const qreal current = factor();
    // applied_ starts at 0, which no positive factor fuzzily equals, so the call from the
    // constructor goes through.
    if (qFuzzyCompare(current, applied_) || child_ == nullptr)
        return;
    // Stored before any font is set, so a nested call with the same factor returns above.
    applied_ = current;
    const AppTheme &theme = ThemeScope::themeOf(child_);
    // Widgets without a look of their own (standard controls) inherit the scaled body text.
    const QFont body = theme.font(TextRole::BodyMedium, current);
    child_->setFont(body);
    // Popups (menus) are windows of their own and take the application's font.
    QApplication::setFont(body);
    QToolTip::setFont(theme.font(TextRole::BodySmall, current));
    refreshTextLooks(child_, LookPart::Fonts);
    emit changed();
}

} // namespace velka::theme
