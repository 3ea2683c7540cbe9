/*
 * Supplies the fixed light and dark colour sets and blends two sets field by field. Each fixed set
 * is a function-local static, built once on first use even when several threads ask for it, and
 * handed out by const reference without a copy. A blend passes the same t to every field, so all
 * the colours move in step.
 */
#include "desktop_palette.h"

#include "app_colors.h"

namespace velka::theme {

const DesktopPalette &DesktopPalette::light() {
    // Designated initializers must follow the order of declaration in the struct. A field left out
    // would still compile and hold an invalid QColor.
    static const DesktopPalette palette{
        .rise = QColor(0xE5323F),
        .fall = QColor(0x1B6FE0),
        .ink = QColor(0x273449),
        .inkAlt = QColor(0x5B3F8C),
        .onInk = QColor(0xFFFFFF),
        .softBackground = QColor(0xF4F6F9),
        .textPrimary = QColor(0x191F28),
        .textSecondary = QColor(0x6B7684),
        .border = QColor(0xEEF0F3),
        .track = QColor(0xEEF1F4),
        .muted = QColor(0xA9B2BD),
    };
    return palette;
}

const DesktopPalette &DesktopPalette::dark() {
    static const DesktopPalette palette{
        .rise = QColor(0xFF6B74),
        .fall = QColor(0x5B9DFF),
        .ink = QColor(0x3A3F46),
        .inkAlt = QColor(0x4F4470),
        .onInk = QColor(0xF1F3F5),
        .softBackground = QColor(0x2C2F33),
        .textPrimary = QColor(0xE8EAED),
        .textSecondary = QColor(0x9AA0A6),
        .border = QColor(0x34373B),
        .track = QColor(0x383C41),
        .muted = QColor(0x6B7178),
    };
    return palette;
}

DesktopPalette DesktopPalette::lerp(const DesktopPalette &a, const DesktopPalette &b, double t) {
    // The blend is a new value, so the shared sets stay untouched.
    return DesktopPalette{
        .rise = lerpColor(a.rise, b.rise, t),
        .fall = lerpColor(a.fall, b.fall, t),
        .ink = lerpColor(a.ink, b.ink, t),
        .inkAlt = lerpColor(a.inkAlt, b.inkAlt, t),
        .onInk = lerpColor(a.onInk, b.onInk, t),
        .softBackground = lerpColor(a.softBackground, b.softBackground, t),
        .textPrimary = lerpColor(a.textPrimary, b.textPrimary, t),
        .textSecondary = lerpColor(a.textSecondary, b.textSecondary, t),
        .border = lerpColor(a.border, b.border, t),
        .track = lerpColor(a.track, b.track, t),
        .muted = lerpColor(a.muted, b.muted, t),
    };
}

} // namespace velka::theme
