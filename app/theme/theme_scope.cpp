#include "theme_scope.h"

#include "app_style.h"
#include "themed_text.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace velka::theme {

namespace {

constexpr char kScopeProperty[] = "velka.themeScope";

// Live scopes, newest last: what widgets outside any root (tool tips, menus) follow.
QList<ThemeScope *> &liveScopes() {
    static QList<ThemeScope *> scopes;
    return scopes;
}

} // namespace

ThemeScope::ThemeScope(QWidget *root, Brightness initial)
    : QObject(root), root_(root), transition_(new ThemeTransition(buildTheme(initial), this)) {
    root->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    liveScopes().append(this);
    connect(transition_, &ThemeTransition::changed, this, &ThemeScope::apply);
    root->installEventFilter(this);
    AppStyle::install();
    apply();
}

ThemeScope::~ThemeScope() {
    liveScopes().removeAll(this);
    if (!liveScopes().isEmpty())
        liveScopes().last()->apply();
}

ThemeScope *ThemeScope::of(const QWidget *widget) {
    for (const QWidget *at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant value = at->property(kScopeProperty);
        if (value.isValid())
            if (auto *scope = qobject_cast<ThemeScope *>(value.value<QObject *>()))
                return scope;
    }
    return liveScopes().isEmpty() ? nullptr : liveScopes().last();
}

const AppTheme &ThemeScope::themeOf(const QWidget *widget) {
    if (const ThemeScope *scope = of(widget))
        return scope->theme();
    static const AppTheme light = buildTheme(Brightness::Light);
    return light;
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
