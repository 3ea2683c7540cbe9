#pragma once

#include <QString>

// Text from outside (names, titles, server answers) as the screens show it: always plain
// text, laid out left to right, and never more of it laid out than a place can show.
namespace velka::theme {

// More than the widest place shows in three lines; a hostile text of hundreds of kilobytes is
// laid out no further.
inline constexpr qsizetype kMaxShownLength = 400;

// For a place that shows one paragraph (a name, a label, a headline): line breaks read as
// spaces (a CR LF pair as one), and a text longer than kMaxShownLength is cut there, never
// within a character, with an ellipsis. Ordinary text comes back as it is.
QString oneParagraph(const QString &text);

// For a tool tip, which would take text that looks like markup for markup: the text as
// written, left to right, its line breaks kept, cut as oneParagraph cuts it.
QString plainToolTip(const QString &text);

} // namespace velka::theme
