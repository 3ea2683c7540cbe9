/*
 * Generates a full set of colour roles from a single seed and interpolates between two sets. The
 * seed goes from sRGB through linear light and XYZ into Lab, where its hue angle and chroma are
 * kept and its lightness is dropped. Each family of roles is then a TonalPalette with fixed hue
 * and chroma; asking it for a lightness runs tone, which lowers the chroma until sRGB can show the
 * colour and converts back. Light and dark schemes use the same palettes at different lightnesses.
 */
#include "color_scheme.h"

#include "app_colors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velka::theme {

namespace {

// sRGB <-> CIE L*a*b* (D65), enough to walk a hue through its tones.
struct Lab {
    double l, a, b;
};

// Undoes the sRGB transfer curve, because the matrices below hold for linear values. The straight
// part near black ends at 0.04045, which maps to about 0.0031308, the threshold fromLinear uses on
// the way back.
double toLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The white point with Y scaled to 1. These values equal the row sums of the matrix in toLab, so
// white comes out at l = 100 with a and b practically zero.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;

// A cube root with a straight line near zero, where the root would be infinitely steep. Both
// branches give 6/29, about 0.2069, at t = e, so there is no jump.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}
double labFInverse(double f) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    // Comparing the cube with e picks the same branch labF took: 6/29 cubed is exactly 216/24389.
    const double cube = f * f * f;
    return cube > e ? cube : (116.0 * f - 16.0) / k;
}

Lab toLab(const QColor &color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()),
                 b = toLinear(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Linear sRGB of a Lab colour; may lie outside 0..1 when the colour is out of gamut.
void toLinearRgb(const Lab &lab, double &r, double &g, double &b) {
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    const double x = kWhiteX * labFInverse(fx), y = kWhiteY * labFInverse(fy),
                 z = kWhiteZ * labFInverse(fz);
    r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
}

bool inGamut(const Lab &lab) {
    double r, g, b;
    toLinearRgb(lab, r, g, b);
    // Rounding in the matrices can put white or a pure primary a hair outside 0..1; without the
    // slack such a colour would count as out of gamut.
    constexpr double slack = 1e-4;
    return r >= -slack && r <= 1 + slack && g >= -slack && g <= 1 + slack && b >= -slack &&
           b <= 1 + slack;
}

QColor fromLab(const Lab &lab) {
    double r, g, b;
    toLinearRgb(lab, r, g, b);
    const auto channel = [](double c) {
        // Clamped before the curve, so a value the slack let through, such as -0.00005, becomes 0
        // rather than a negative channel.
        return std::clamp(static_cast<int>(std::lround(fromLinear(std::clamp(c, 0.0, 1.0)) * 255)),
                          0, 255);
    };
    return QColor(channel(r), channel(g), channel(b));
}

// The angle is in radians, from -pi to pi, as tone expects it.
double hueOf(const QColor &color) {
    const Lab lab = toLab(color);
    return std::atan2(lab.b, lab.a);
}

QColor tone(double hue, double chroma, double lightness) {
    // At either end of the scale chroma has no room left, so the search is skipped and tone 100 is
    // exactly white.
    if (lightness <= 0.0)
        return QColor(0, 0, 0);
    if (lightness >= 100.0)
        return QColor(255, 255, 255);
    // Largest chroma up to the asked one that stays inside sRGB at this lightness.
    double low = 0.0, high = chroma;
    const auto at = [&](double c) { return Lab{lightness, c * std::cos(hue), c * std::sin(hue)}; };
    if (inGamut(at(high)))
        return fromLab(at(high));
    // Bisection in which low stays displayable and high stays out of gamut. Asked for 48, it tries
    // 24 first, then 36 or 12; 24 halvings narrow the gap to about 0.000003, far below one 8-bit
    // colour step.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        (inGamut(at(mid)) ? low : high) = mid;
    }
    // low is the last chroma known to fit; if no try fitted it is still 0, which gives a grey of
    // the asked lightness.
    return fromLab(at(low));
}

struct TonalPalette {
    double hue;
    double chroma;
    QColor operator()(double lightness) const { return tone(hue, chroma, lightness); }
};

} // namespace

ColorScheme ColorScheme::fromSeed(const QColor &seed, Brightness brightness,
                                  const QColor &surface) {
    const Lab seedLab = toLab(seed);
    const double hue = std::atan2(seedLab.b, seedLab.a);
    const double seedChroma = std::hypot(seedLab.a, seedLab.b);
    constexpr double turn = std::numbers::pi / 3; // 60 degrees to the tertiary hue

    // Pale seeds are lifted so that primary stays vivid: a chroma of 20 becomes 48, while 70 stays
    // 70. The other palettes ignore the seed's chroma.
    const TonalPalette primary{hue, std::max(seedChroma, 48.0)};
    const TonalPalette secondary{hue, 16.0};
    // The sum may pass pi, but tone takes just its sine and cosine, so no wrapping is needed.
    const TonalPalette tertiary{hue + turn, 24.0};
    const TonalPalette neutral{hue, 4.0};
    const TonalPalette neutralVariant{hue, 8.0};
    // The hue comes from a fixed red, so error colours do not change with the seed.
    const TonalPalette error{hueOf(QColor(0xB3261E)), 84.0}; // the material error red

    const bool light = brightness == Brightness::Light;
    // A colour and the one drawn on it are picked far apart: primary 40 under onPrimary 100 in
    // light, 80 under 20 in dark, a distance of 60 both times.
    const auto pick = [light](double lightTone, double darkTone) {
        return light ? lightTone : darkTone;
    };

    ColorScheme s;
    s.brightness = brightness;
    s.primary = primary(pick(40, 80));
    s.onPrimary = primary(pick(100, 20));
    s.primaryContainer = primary(pick(90, 30));
    s.onPrimaryContainer = primary(pick(10, 90));
    s.secondary = secondary(pick(40, 80));
    s.onSecondary = secondary(pick(100, 20));
    s.secondaryContainer = secondary(pick(90, 30));
    s.onSecondaryContainer = secondary(pick(10, 90));
    s.tertiary = tertiary(pick(40, 80));
    s.onTertiary = tertiary(pick(100, 20));
    s.tertiaryContainer = tertiary(pick(90, 30));
    s.onTertiaryContainer = tertiary(pick(10, 90));
    s.error = error(pick(40, 80));
    s.onError = error(pick(100, 20));
    s.errorContainer = error(pick(90, 30));
    s.onErrorContainer = error(pick(10, 90));
    s.surface = surface;
    s.onSurface = neutral(pick(10, 90));
    s.surfaceDim = neutral(pick(87, 6));
    s.surfaceBright = neutral(pick(98, 24));
    s.surfaceContainerLowest = neutral(pick(100, 4));
    s.surfaceContainerLow = neutral(pick(96, 10));
    s.surfaceContainer = neutral(pick(94, 12));
    s.surfaceContainerHigh = neutral(pick(92, 17));
    s.surfaceContainerHighest = neutral(pick(90, 22));
    s.onSurfaceVariant = neutralVariant(pick(30, 80));
    s.outline = neutralVariant(pick(50, 60));
    s.outlineVariant = neutralVariant(pick(80, 30));
    s.shadow = QColor(0, 0, 0);
    s.scrim = QColor(0, 0, 0);
    s.inverseSurface = neutral(pick(20, 90));
    s.onInverseSurface = neutral(pick(95, 20));
    s.inversePrimary = primary(pick(80, 40));
    // Copies the generated primary, so it has to follow that assignment. A caller that changes
    // primary afterwards leaves the tint as it was.
    s.surfaceTint = s.primary;
    return s;
}

ColorScheme ColorScheme::lerp(const ColorScheme &a, const ColorScheme &b, double t) {
    const auto mix = [t](const QColor &x, const QColor &y) { return lerpColor(x, y, t); };
    // Starts with invalid colours, so a role added to the struct must be mixed here too, or it
    // stays unset in the blended scheme.
    ColorScheme s;
    s.brightness = t < 0.5 ? a.brightness : b.brightness;
    s.primary = mix(a.primary, b.primary);
    s.onPrimary = mix(a.onPrimary, b.onPrimary);
    s.primaryContainer = mix(a.primaryContainer, b.primaryContainer);
    s.onPrimaryContainer = mix(a.onPrimaryContainer, b.onPrimaryContainer);
    s.secondary = mix(a.secondary, b.secondary);
    s.onSecondary = mix(a.onSecondary, b.onSecondary);
    s.secondaryContainer = mix(a.secondaryContainer, b.secondaryContainer);
    s.onSecondaryContainer = mix(a.onSecondaryContainer, b.onSecondaryContainer);
    s.tertiary = mix(a.tertiary, b.tertiary);
    s.onTertiary = mix(a.onTertiary, b.onTertiary);
    s.tertiaryContainer = mix(a.tertiaryContainer, b.tertiaryContainer);
    s.onTertiaryContainer = mix(a.onTertiaryContainer, b.onTertiaryContainer);
    s.error = mix(a.error, b.error);
    s.onError = mix(a.onError, b.onError);
    s.errorContainer = mix(a.errorContainer, b.errorContainer);
    s.onErrorContainer = mix(a.onErrorContainer, b.onErrorContainer);
    s.surface = mix(a.surface, b.surface);
    s.onSurface = mix(a.onSurface, b.onSurface);
    s.surfaceDim = mix(a.surfaceDim, b.surfaceDim);
    s.surfaceBright = mix(a.surfaceBright, b.surfaceBright);
    s.surfaceContainerLowest = mix(a.surfaceContainerLowest, b.surfaceContainerLowest);
    s.surfaceContainerLow = mix(a.surfaceContainerLow, b.surfaceContainerLow);
    s.surfaceContainer = mix(a.surfaceContainer, b.surfaceContainer);
    s.surfaceContainerHigh = mix(a.surfaceContainerHigh, b.surfaceContainerHigh);
    s.surfaceContainerHighest = mix(a.surfaceContainerHighest, b.surfaceContainerHighest);
    s.onSurfaceVariant = mix(a.onSurfaceVariant, b.onSurfaceVariant);
    s.outline = mix(a.outline, b.outline);
    s.outlineVariant = mix(a.outlineVariant, b.outlineVariant);
    s.shadow = mix(a.shadow, b.shadow);
    s.scrim = mix(a.scrim, b.scrim);
    s.inverseSurface = mix(a.inverseSurface, b.inverseSurface);
    s.onInverseSurface = mix(a.onInverseSurface, b.onInverseSurface);
    s.inversePrimary = mix(a.inversePrimary, b.inversePrimary);
    s.surfaceTint = mix(a.surfaceTint, b.surfaceTint);
    return s;
}

} // namespace velka::theme
