#pragma once

#include "system_color_scheme.h"

namespace velka::providers {

// Windows' app mode: "AppsUseLightTheme" under the user's Personalize key, 0 meaning dark.
// Read again whenever the system announces a theme or colour change.
class RegistryColorScheme : public SystemColorScheme {
    Q_OBJECT

public:
    explicit RegistryColorScheme(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read();
};

} // namespace velka::providers
