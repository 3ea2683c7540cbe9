/*
 * Holds the current brightness and emits changed only when a new value differs.
 */
#include "system_color_scheme.h"

namespace velka::providers {

void SystemColorScheme::setBrightness(theme::Brightness brightness) {
    if (brightness == brightness_)
        return;
    brightness_ = brightness;
    emit changed();
}

} // namespace velka::providers
