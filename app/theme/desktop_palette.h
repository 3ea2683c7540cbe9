#pragma once

#include <QColor>

class QWidget;

namespace velka::theme {

// Fixed colours of the desktop screens, one set per brightness. Theme cards, panels and charts
// paint with these; AppColors keeps its own rise and fall for the standard screens (see
// PaintContext for which a board widget takes).
//
// | Field          | Light   | Dark    | Role                                   |
// |----------------|---------|---------|----------------------------------------|
// | rise           | #E5323F | #FF6B74 | price up                               |
// | fall           | #1B6FE0 | #5B9DFF | price down                             |
// | ink            | #273449 | #3A3F46 | header background of theme cards       |
// | inkAlt         | #5B3F8C | #4F4470 | the other header background            |
// | onInk          | #FFFFFF | #F1F3F5 | text on ink and inkAlt                 |
// | softBackground | #F4F6F9 | #2C2F33 | quiet background strips                |
// | textPrimary    | #191F28 | #E8EAED | primary text; chart tooltip background |
// | textSecondary  | #6B7684 | #9AA0A6 | secondary text; an unchanged price     |
// | border         | #EEF0F3 | #34373B | borders and chart grid lines           |
// | track          | #EEF1F4 | #383C41 | background track of a range bar        |
// | muted          | #A9B2BD | #6B7178 | guide lines, muted marks               |
struct DesktopPalette {
    QColor rise;
    QColor fall;
    QColor ink;
    QColor inkAlt;
    QColor onInk;
    QColor softBackground;
    QColor textPrimary;
    QColor textSecondary;
    QColor border;
    QColor track;
    QColor muted;

    static const DesktopPalette &light();
    static const DesktopPalette &dark();

    // Every colour interpolated at t, as a theme switch shows it.
    static DesktopPalette lerp(const DesktopPalette &a, const DesktopPalette &b, double t);

    // The set the theme widget sees carries: light or dark, or part way between the two while
    // the theme switches. On the paint side, with ThemeScope (theme_scope.cpp).
    static DesktopPalette of(const QWidget *widget);

    bool operator==(const DesktopPalette &other) const = default;
};

} // namespace velka::theme
