/*
 * Keeps the theme of one root and spreads each change of it. setBrightness builds the target theme
 * and hands it to the transition, whose changed signal runs apply(); that sets the application and
 * tool tip palettes, refreshes the text looks, repaints the root and emits themeChanged. The
 * palettes belong to the whole application, so among several scopes the last to apply decides
 * them.
 */
#include "theme_scope.h"

#include "app_style.h"
#include "desktop_palette.h"
#include "themed_text.h"

#include "common/provider_lookup.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace velka::theme {

namespace {

constexpr char kScopeProperty[] = "velka.themeScope";

} // namespace

ThemeScope::ThemeScope(QWidget *root, Brightness initial)
    : QObject(root), root_(root), transition_(new ThemeTransition(buildTheme(initial), this)) {
    providers::publish(root, kScopeProperty, this);
    providers::liveInstances<ThemeScope>().append(this);
    connect(transition_, &ThemeTransition::changed, this, &ThemeScope::apply);
    root->installEventFilter(this);
    AppStyle::install();
    // The connection above reports only later changes, so the starting theme is applied by hand.
    apply();
}

ThemeScope::~ThemeScope() {
    providers::liveInstances<ThemeScope>().removeAll(this);
    // The application palette may still hold this scope's colours, so the newest scope left puts
    // its own back. This scope has to leave the list first, or it could pick itself.
    if (!providers::liveInstances<ThemeScope>().isEmpty())
        providers::liveInstances<ThemeScope>().last()->apply();
}

ThemeScope *ThemeScope::of(const QWidget *widget) {
    return providers::lookUpOrNewest<ThemeScope>(widget, kScopeProperty);
}

const AppTheme &ThemeScope::themeOf(const QWidget *widget) {
    if (const ThemeScope *scope = of(widget))
        return scope->theme();
    // Callers get a reference, so the fallback must outlive the call; it is built once, on first
    // need.
    static const AppTheme light = buildTheme(Brightness::Light);
    return light;
}

DesktopPalette DesktopPalette::of(const QWidget *widget) {
    return ThemeScope::themeOf(widget).desktopPalette;
}

void ThemeScope::setBrightness(Brightness brightness) {
    const AppTheme target = buildTheme(brightness);
    if (onScreen_ && root_ != nullptr && root_->isVisible())
        transition_->animateTo(target);
    else
        transition_->jumpTo(target);
}

bool ThemeScope::eventFilter(QObject *watched, QEvent *event) {
    // Counted as on screen from the turn of the event loop after it is first shown, so that
    // preferences loading in that same turn still land before the first frame.
    if (watched == root_ && event->type() == QEvent::Show) {
        // Only the first show counts. onScreen_ then stays true when the root is hidden again,
        // which is why setBrightness also asks isVisible().
        root_->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { onScreen_ = true; }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ThemeScope::apply() {
    const AppTheme &current = theme();
    // Standard controls take their colours from the palette and the application style.
    const QPalette palette = AppStyle::paletteFor(current);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    if (root_ != nullptr) {
        refreshTextLooks(root_, LookPart::Colors);
        root_->update();
    }
    emit themeChanged();
}

} // namespace velka::theme
