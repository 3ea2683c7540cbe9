#pragma once

#include <QObject>
#include <QString>

namespace velka::providers {

enum class ThemeMode { System, Light, Dark };

// "light", "dark", "system"; anything else (another case, absent) is light.
ThemeMode themeModeFromString(const QString &text);
QString themeModeToString(ThemeMode mode);

// The user's theme choice, kept in the preferences store under "app_theme_mode".
class ThemeModeProvider : public QObject {
    Q_OBJECT

public:
    static constexpr char kKey[] = "app_theme_mode";

    // Starts with light and loads the stored mode once the event loop runs.
    explicit ThemeModeProvider(QObject *parent = nullptr);

    [[nodiscard]] ThemeMode themeMode() const { return themeMode_; }

    // Changes and notifies at once, then stores; the same mode again does nothing.
    void setThemeMode(ThemeMode mode);

    // The nearest provider published above node (by the root), or null.
    static ThemeModeProvider *of(const QObject *node);
    // Makes this provider the one that objects below owner find.
    void publishOn(QObject *owner);

signals:
    void changed();

private:
    void loadSettings();

    ThemeMode themeMode_ = ThemeMode::Light;
};

} // namespace velka::providers
