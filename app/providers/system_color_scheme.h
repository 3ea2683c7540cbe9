#pragma once

#include "common/brightness.h"

#include <QObject>

#include <memory>

namespace velka::providers {

// The operating system's light or dark setting, followed while the client runs. Light until the
// system says otherwise, and light for good where it cannot be asked.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    explicit SystemColorScheme(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] theme::Brightness brightness() const { return brightness_; }

signals:
    void changed();

protected:
    void setBrightness(theme::Brightness brightness);

private:
    theme::Brightness brightness_ = theme::Brightness::Light;
};

// The platform's source: the desktop portal over D-Bus, or "AppsUseLightTheme" on Windows.
std::unique_ptr<SystemColorScheme> createSystemColorScheme(QObject *parent = nullptr);

} // namespace velka::providers
