#pragma once

#include "models/desktop_theme.h"

#include <QList>
#include <QSet>

namespace velka::desktop::board {

// The board as shown: the starred themes on it first, in their rank order, then the rest in
// theirs. The theme without an id is never starred.
QList<models::DesktopTheme> starredFirst(const QList<models::DesktopTheme> &board,
                                         const QSet<qint64> &starred);

// The starred ids (in the order given) that the board does not hold.
QList<qint64> starredOffBoard(const QList<models::DesktopTheme> &board,
                              const QList<qint64> &starred);

} // namespace velka::desktop::board
