/*
 * Relates the board to the starred themes: one function moves them to the front of a copy, the
 * other lists those missing from the board.
 */
#include "starred_order.h"

#include <algorithm>

namespace velka::desktop::board {

QList<models::DesktopTheme> starredFirst(const QList<models::DesktopTheme> &board,
                                         const QSet<qint64> &starred) {
    QList<models::DesktopTheme> ordered = board;
    // A plain partition could shuffle the ranks. Here A, B, C, D with B and D starred becomes B,
    // D, A, C.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [&starred](const models::DesktopTheme &theme) {
                              return theme.themeId && starred.contains(*theme.themeId);
                          });
    return ordered;
}

QList<qint64> starredOffBoard(const QList<models::DesktopTheme> &board,
                              const QList<qint64> &starred) {
    QSet<qint64> onBoard;
    for (const models::DesktopTheme &theme : board)
        if (theme.themeId)
            onBoard.insert(*theme.themeId);
    QList<qint64> off;
    // The second test drops an id given twice.
    for (const qint64 id : starred)
        if (!onBoard.contains(id) && !off.contains(id))
            off << id;
    return off;
}

} // namespace velka::desktop::board
