#pragma once

#include "common/brightness.h"
#include "desktop_palette.h"
#include "text_theme.h"

#include <QColor>
#include <QFont>
#include <QStringList>

class QWidget;

namespace velka::theme {

// What a custom-painted board widget (theme card, stock row, day bar, chart) paints with, read
// once per paint. Cards and panels take their colours from DesktopPalette; of AppColors only the
// warning is here. AppColors has a rise and a fall of its own (#FF4052, #315BFF) for the standard
// screens; they are left out on purpose, so that a board never mixes the two reds.
//
// | Field            | Comes from                       | Light   | Dark    |
// |------------------|----------------------------------|---------|---------|
// | palette.rise     | DesktopPalette::rise             | #E5323F | #FF6B74 |
// | palette.fall     | DesktopPalette::fall             | #1B6FE0 | #5B9DFF |
// | palette.*        | DesktopPalette (ink, inkAlt, onInk, softBackground, textPrimary,  |
// |                  | textSecondary, border, track, muted)                             |
// | warning          | AppColors::warning               | #F5B800 | #FBBF24 |
// | primary          | the colour scheme's primary      | the "NEW" badge, news times       |
// | surface          | the colour scheme's surface      | cards and tiles                  |
// | pageBackground   | the theme's scaffold background  | behind pages and dark panels      |
// | textScale        | DesktopTextScale::factorOf       | platform factor × text size step |
// | devicePixelRatio | the widget's screen              | for pixmap caches                |
// | font(role)       | the theme's text styles and font family, at textScale             |
//
// While the theme switches, every colour is part way between the two, as the rest of the theme.
struct PaintContext {
    DesktopPalette palette;
    QColor warning;
    QColor primary;
    QColor surface;
    QColor pageBackground;
    Brightness brightness = Brightness::Light;
    qreal textScale = 1.0;
    qreal devicePixelRatio = 1.0;

    // The role's font at the text scale.
    [[nodiscard]] QFont font(TextRole role) const;
    // The theme's family at a size in logical pixels (before the text scale) and a weight.
    [[nodiscard]] QFont font(qreal size, int weight = 400) const;

    static PaintContext of(const QWidget *widget);

private:
    QStringList fontFamilies_;
    TextTheme textTheme_;
};

} // namespace velka::theme
