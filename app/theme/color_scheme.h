#pragma once

#include "common/brightness.h"

#include <QColor>

namespace velka::theme {

// The colour roles of the third material generation, as standard controls read them.
struct ColorScheme {
    Brightness brightness = Brightness::Light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;

    // A tonal scheme grown from one seed colour: its hue carries the primary and secondary roles,
    // a shifted hue the tertiary ones, nearly grey tones of it the surfaces. Tones are CIE
    // lightness, so a role keeps its contrast whatever the seed. surface replaces the generated
    // one.
    static ColorScheme fromSeed(const QColor &seed, Brightness brightness, const QColor &surface);

    // Every role interpolated at t; the brightness switches half way, as the theme does.
    static ColorScheme lerp(const ColorScheme &a, const ColorScheme &b, double t);

    bool operator==(const ColorScheme &other) const = default;
};

} // namespace velka::theme
