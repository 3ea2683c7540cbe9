/*
 * Holds the two base palettes and two ways to derive another from them: replacing chosen colours,
 * or blending towards a second palette. Each base palette is a function-local static, built on the
 * first call and handed out by const reference. copyWith and lerp therefore return new values and
 * leave the palette they are called on untouched. A blend runs field by field through lerpColor,
 * which works channel by channel.
 */
#include "app_colors.h"

#include <QtGlobal>

#include <cmath>

namespace velka::theme {

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const auto channel = [t](int from, int to) {
        // The clamp comes after the rounding, so an overshooting t still yields a valid channel:
        // 200 to 250 at t = 2 gives 300, which is held at 255.
        return qBound(0, static_cast<int>(std::lround(from + (to - from) * t)), 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()), channel(a.alpha(), b.alpha()));
}

const AppColors &AppColors::baseLight() {
    // The 0xRRGGBB literals carry no alpha; QColor ignores the top byte here and makes opaque
    // colours.
    static const AppColors colors{
        .accent = QColor(0x315BFF),
        .accentSoft = QColor(0xEEF4FF),
        .surfaceVariant = QColor(0xEEF1F6),
        .border = QColor(0xDDE3EE),
        .divider = QColor(0xEDF0F4),
        .textSecondary = QColor(0x4F5B6D),
        .textTertiary = QColor(0x748094),
        .rise = QColor(0xFF4052),
        .fall = QColor(0x315BFF),
        .neutral = QColor(0x8C95A3),
        .warning = QColor(0xF5B800),
    };
    return colors;
}

const AppColors &AppColors::baseDark() {
    static const AppColors colors{
        .accent = QColor(0xEEF2F6),
        .accentSoft = QColor(0x283B59),
        .surfaceVariant = QColor(0x232E40),
        .border = QColor(0x3B4658),
        .divider = QColor(0x3B4658),
        .textSecondary = QColor(0xAAB4C4),
        .textTertiary = QColor(0xAAB4C4),
        .rise = QColor(0xFB7185),
        .fall = QColor(0x60A5FA),
        .neutral = QColor(0xAAB4C4),
        .warning = QColor(0xFBBF24),
    };
    return colors;
}

AppColors AppColors::copyWith(const Changes &changes) const {
    // A field missing from this list would become an invalid QColor instead of being carried over,
    // so a new colour needs a line both here and in lerp.
    return AppColors{
        .accent = changes.accent.value_or(accent),
        .accentSoft = changes.accentSoft.value_or(accentSoft),
        .surfaceVariant = changes.surfaceVariant.value_or(surfaceVariant),
        .border = changes.border.value_or(border),
        .divider = changes.divider.value_or(divider),
        .textSecondary = changes.textSecondary.value_or(textSecondary),
        .textTertiary = changes.textTertiary.value_or(textTertiary),
        .rise = changes.rise.value_or(rise),
        .fall = changes.fall.value_or(fall),
        .neutral = changes.neutral.value_or(neutral),
        .warning = changes.warning.value_or(warning),
    };
}

AppColors AppColors::lerp(const AppColors *other, double t) const {
    if (other == nullptr)
        return *this;
    // For example, green of rise from 0x40 (64) to 0x71 (113) at t = 0.5 is 88.5, rounded to 89.
    return AppColors{
        .accent = lerpColor(accent, other->accent, t),
        .accentSoft = lerpColor(accentSoft, other->accentSoft, t),
        .surfaceVariant = lerpColor(surfaceVariant, other->surfaceVariant, t),
        .border = lerpColor(border, other->border, t),
        .divider = lerpColor(divider, other->divider, t),
        .textSecondary = lerpColor(textSecondary, other->textSecondary, t),
        .textTertiary = lerpColor(textTertiary, other->textTertiary, t),
        .rise = lerpColor(rise, other->rise, t),
        .fall = lerpColor(fall, other->fall, t),
        .neutral = lerpColor(neutral, other->neutral, t),
        .warning = lerpColor(warning, other->warning, t),
    };
}

} // namespace velka::theme
