#pragma once

#include "app_theme.h"
#include "theme_transition.h"

#include <QObject>
#include <QPointer>

#include <QWidget>

namespace velka::theme {

// The theme that everything below one root paints with. It switches brightness through a
// 200 ms transition and, on every step, hands the colours to the application palette, to the
// text looks below the root and to custom painting (which reads theme() when it paints).
class ThemeScope : public QObject {
    Q_OBJECT

public:
    explicit ThemeScope(QWidget *root, Brightness initial = Brightness::Light);
    ~ThemeScope() override;

    // The scope of the nearest root above widget; else the most recent live scope; else null.
    static ThemeScope *of(const QWidget *widget);
    // The theme widget sees; the light theme where no scope exists.
    static const AppTheme &themeOf(const QWidget *widget);

    [[nodiscard]] const AppTheme &theme() const { return transition_->current(); }
    [[nodiscard]] Brightness targetBrightness() const { return transition_->target().brightness; }
    [[nodiscard]] ThemeTransition *transition() const { return transition_; }
    [[nodiscard]] QWidget *root() const { return root_; }

    // Animated once the root is on screen; before that there is nothing to move from, and a
    // stored dark theme shows from the first frame instead of flashing light.
    void setBrightness(Brightness brightness);

signals:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QPointer<QWidget> root_;
    ThemeTransition *transition_;
    bool onScreen_ = false;
};

} // namespace velka::theme
