#pragma once

#include "models/desktop_theme.h"

#include <QString>

namespace velka::desktop::board {

class ThemeCard;

// The board for assistive tools: the grid as a pane of cards, each card a group of its star
// and its painted rows, each row an item named as a person would read it out.
void installBoardAccessibility();

// "삼성전자 +3.21% 1,234억, 급증": the name, the change, the traded value, then the marks.
QString spokenRow(const models::DesktopStock &stock);
// "3위 방산, 평균 +2.10%, 방산 수출 계약": the rank, the theme, the average and the news line.
QString spokenCard(const ThemeCard &card, int rank);

// Tells assistive tools that the board's focus is on the card, or on its row at index.
void announceBoardFocus(ThemeCard *card, int row);

} // namespace velka::desktop::board
