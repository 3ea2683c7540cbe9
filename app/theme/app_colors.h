#pragma once

#include <QColor>

#include <optional>

namespace velka::theme {

// The toolkit's linear colour interpolation: every channel, alpha included, moves from a to b
// in proportion to t and is rounded to the nearest step; t outside 0..1 extrapolates, clamped.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// The colours screens use besides the colour scheme, carried by both themes.
//
// | Field          | Base light | Desktop light | Base dark | Desktop dark |
// |----------------|------------|---------------|-----------|--------------|
// | accent         | #315BFF    | #3182F6       | #EEF2F6   | #E8EAED      |
// | accentSoft     | #EEF4FF    | #EBF4FF       | #283B59   | #33363A      |
// | surfaceVariant | #EEF1F6    | #EEF1F6       | #232E40   | #33363A      |
// | border         | #DDE3EE    | #DDE3EE       | #3B4658   | #3F4347      |
// | divider        | #EDF0F4    | #EDF0F4       | #3B4658   | #383B3F      |
// | textSecondary  | #4F5B6D    | #4F5B6D       | #AAB4C4   | #B0B5BB      |
// | textTertiary   | #748094    | #748094       | #AAB4C4   | #8E9399      |
// | rise           | #FF4052    | #FF4052       | #FB7185   | #FB7185      |
// | fall           | #315BFF    | #315BFF       | #60A5FA   | #60A5FA      |
// | neutral        | #8C95A3    | #8C95A3       | #AAB4C4   | #9AA0A6      |
// | warning        | #F5B800    | #F5B800       | #FBBF24   | #FBBF24      |
//
// The desktop columns are derived from the base ones with copyWith when the theme is built.
struct AppColors {
    QColor accent;         // accent foreground (text and icons on accentSoft)
    QColor accentSoft;     // accent background (selected items, chips)
    QColor surfaceVariant; // raised or hovered surfaces
    QColor border;         // outlines of controls and cards
    QColor divider;        // separator lines
    QColor textSecondary;  // secondary text
    QColor textTertiary;   // tertiary text, quiet icons
    QColor rise;           // a price that went up; also error texts and the "실시간" badge
    QColor fall;           // a price that went down
    QColor neutral;        // an unchanged price
    QColor warning;        // warnings, the "지연" badge

    // Colours to replace in copyWith; an empty one keeps the current colour.
    struct Changes {
        std::optional<QColor> accent = std::nullopt;
        std::optional<QColor> accentSoft = std::nullopt;
        std::optional<QColor> surfaceVariant = std::nullopt;
        std::optional<QColor> border = std::nullopt;
        std::optional<QColor> divider = std::nullopt;
        std::optional<QColor> textSecondary = std::nullopt;
        std::optional<QColor> textTertiary = std::nullopt;
        std::optional<QColor> rise = std::nullopt;
        std::optional<QColor> fall = std::nullopt;
        std::optional<QColor> neutral = std::nullopt;
        std::optional<QColor> warning = std::nullopt;
    };

    static const AppColors &baseLight();
    static const AppColors &baseDark();

    [[nodiscard]] AppColors copyWith(const Changes &changes) const;

    // Every colour interpolated towards other at t; without another palette, this one unchanged.
    [[nodiscard]] AppColors lerp(const AppColors *other, double t) const;

    bool operator==(const AppColors &other) const = default;
};

} // namespace velka::theme
