/*
 * Stores a text look on a widget as a dynamic property and turns it into a font and palette with
 * the theme and text scale found for that widget. setTextLook writes the property and applies it
 * at once. refreshTextLooks later reads it back across a subtree and applies it again, so a
 * refresh starts from the stored look and not from the font or colours now in place. A widget
 * beside the root gets a follower object, which runs the same refresh when its scope or scale
 * signals a change.
 */
#include "themed_text.h"

#include "desktop_text_scale.h"
#include "theme_scope.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace velka::theme {

namespace {

constexpr char kLookProperty[] = "velka.textLook";
constexpr char kFollowProperty[] = "velka.followsTheme";

// The part is a bit mask: All is 3, so 3 & 2 selects the font and 3 & 1 the colours, while Colors
// alone (1) leaves the font untouched.
void applyLook(QWidget *widget, const TextLook &look, LookPart part) {
    const AppTheme &theme = ThemeScope::themeOf(widget);
    const TextStyle style = look.resolve(theme);
    if (static_cast<int>(part) & static_cast<int>(LookPart::Fonts))
        widget->setFont(theme.font(style, DesktopTextScale::factorOf(widget)));
    if (static_cast<int>(part) & static_cast<int>(LookPart::Colors)) {
        // Starting from the widget's own palette keeps its other roles. The Disabled group is not
        // written either, so disabled text keeps the colour it had.
        QPalette palette = widget->palette();
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Active, role, style.color);
            palette.setColor(QPalette::Inactive, role, style.color);
        }
        widget->setPalette(palette);
    }
}

// Connects one widget outside every root to the scope and the text scale it sees.
class OutsideRootFollower : public QObject {
public:
    // The followed widget is also the QObject parent, so the follower dies with it and the plain
    // widget_ pointer stays valid for as long as the follower needs it.
    explicit OutsideRootFollower(QWidget *widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The root may have come or gone while the widget was hidden.
        if (watched == widget_ && event->type() == QEvent::Show)
            attach();
        return QObject::eventFilter(watched, event);
    }

private:
    void attach() {
        // attach runs on every show, so it reconnects only when the scope found differs from the
        // last one; otherwise each show would add another connection. A destroyed scope reads as
        // null through the QPointer.
        if (ThemeScope *scope = ThemeScope::of(widget_); scope != scope_) {
            disconnect(scopeConnection_);
            scope_ = scope;
            if (scope != nullptr)
                scopeConnection_ = connect(scope, &ThemeScope::themeChanged, this, [this] {
                    refreshTextLooks(widget_, LookPart::Colors);
                    widget_->update();
                });
        }
        if (DesktopTextScale *scale = DesktopTextScale::of(widget_); scale != scale_) {
            disconnect(scaleConnection_);
            scale_ = scale;
            if (scale != nullptr)
                scaleConnection_ = connect(scale, &DesktopTextScale::changed, this,
                                           [this] { refreshTextLooks(widget_, LookPart::Fonts); });
        }
        // Runs even when neither source changed, and also when one was not found, so the looks
        // match what the lookups give at this moment.
        refreshTextLooks(widget_, LookPart::All);
        widget_->update();
    }

    QWidget *widget_;
    QPointer<ThemeScope> scope_;
    QPointer<DesktopTextScale> scale_;
    QMetaObject::Connection scopeConnection_;
    QMetaObject::Connection scaleConnection_;
};

} // namespace

QColor textColor(const AppTheme &theme, TextColor color, const TextStyle &style) {
    switch (color) {
    case TextColor::Style:
        return style.color;
    case TextColor::OnSurface:
        return theme.colorScheme.onSurface;
    case TextColor::OnSurfaceVariant:
        return theme.colorScheme.onSurfaceVariant;
    case TextColor::Primary:
        return theme.colorScheme.primary;
    case TextColor::OnPrimary:
        return theme.colorScheme.onPrimary;
    case TextColor::OnInverseSurface:
        return theme.colorScheme.onInverseSurface;
    case TextColor::Accent:
        return theme.colors.accent;
    case TextColor::TextSecondary:
        return theme.colors.textSecondary;
    case TextColor::TextTertiary:
        return theme.colors.textTertiary;
    case TextColor::Rise:
        return theme.colors.rise;
    case TextColor::Fall:
        return theme.colors.fall;
    case TextColor::Warning:
        return theme.colors.warning;
    case TextColor::Error:
        return theme.colorScheme.error;
    case TextColor::OnInk:
        return theme.desktopPalette.onInk;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new colour is not handled.
    return style.color;
}

// Overrides replace single fields of the role's style. With size 15, no weight and Accent, the
// result has size 15, the role's own weight and the accent colour. The text scale is not applied
// here; applyLook passes it to theme.font.
TextStyle TextLook::resolve(const AppTheme &theme) const {
    TextStyle style = theme.textTheme.style(role);
    if (size)
        style.size = *size;
    if (weight)
        style.weight = *weight;
    style.color = textColor(theme, color, style);
    return style;
}

void setTextLook(QWidget *widget, const TextLook &look) {
    // The look is stored before it is applied, so later refreshes find it. A second call replaces
    // the earlier look.
    widget->setProperty(kLookProperty, QVariant::fromValue(look));
    applyLook(widget, look, LookPart::All);
}

std::optional<TextLook> textLookOf(const QWidget *widget) {
    const QVariant value = widget->property(kLookProperty);
    if (!value.isValid())
        return std::nullopt;
    return value.value<TextLook>();
}

void refreshTextLooks(QWidget *root, LookPart part) {
    if (root == nullptr)
        return;
    if (const auto look = textLookOf(root))
        applyLook(root, *look, part);
    // findChildren goes down through all levels, and each child looks up the theme from its own
    // place in the tree. Children without a stored look are skipped.
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (const auto look = textLookOf(child))
            applyLook(child, *look, part);
    }
}

void followThemeOutsideRoot(QWidget *widget) {
    if (widget == nullptr || widget->property(kFollowProperty).toBool())
        return;
    // The mark makes a repeated call do nothing, so a widget gets one follower and not several
    // doing the same refresh.
    widget->setProperty(kFollowProperty, true);
    new OutsideRootFollower(widget);
}

} // namespace velka::theme
