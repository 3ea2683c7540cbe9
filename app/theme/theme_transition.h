#pragma once

#include "app_theme.h"

#include <QObject>

class QVariantAnimation;

namespace velka::theme {

// Holds the theme on screen and moves it to a new one over 200 ms, linearly, so that every
// colour (the palette extension included) passes through AppTheme::lerp.
class ThemeTransition : public QObject {
    Q_OBJECT

public:
    static constexpr int kDurationMs = 200;

    explicit ThemeTransition(AppTheme initial, QObject *parent = nullptr);

    [[nodiscard]] const AppTheme &current() const { return current_; }
    [[nodiscard]] const AppTheme &target() const { return to_; }
    [[nodiscard]] bool isRunning() const;

    // Starts from what is on screen now, so a switch back half way does not jump.
    void animateTo(const AppTheme &target);
    // Shows target at once.
    void jumpTo(const AppTheme &target);
    // Ends a running switch at its target.
    void finish();

    // The clock of the switch, for tests that step through it.
    [[nodiscard]] QVariantAnimation *animation() const { return animation_; }

signals:
    void changed();

private:
    void step(double t);

    AppTheme from_;
    AppTheme to_;
    AppTheme current_;
    QVariantAnimation *animation_;
};

} // namespace velka::theme
