#pragma once

// A board that holds the keyboard's focus on the real root: the grid fills an active window
// and takes the focus as Tab gives it, its glides off so that cards stand in their slots.

#include "board_test_data.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "services/theme_news.h"

#include <QKeySequence>
#include <QTest>

namespace board_test {

struct FocusedBoard {
    ShownRoot shown;
    velka::desktop::board::ThemeGrid *grid = nullptr;

    // columns: cards of 300 pixels a line, 10 apart.
    bool show(int columns, const QList<velka::models::DesktopTheme> &themes,
              velka::theme::Brightness brightness = velka::theme::Brightness::Light) {
        const int available = columns * 300 + (columns - 1) * 10;
        if (!shown.show(QSize(available + 2 * velka::desktop::board::ThemeGrid::kPadding, 700),
                        brightness))
            return false;
        auto *news = new velka::services::ThemeNews(nullptr, shown.root.get());
        grid = new velka::desktop::board::ThemeGrid(news, shown.root.get());
        grid->setGeometry(shown.root->rect());
        grid->setGlidesEnabled(false);
        grid->setThemes(themes);
        grid->show();
        grid->raise();
        shown.root->activateWindow();
        if (!QTest::qWaitForWindowActive(shown.root.get()))
            return false;
        grid->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        return grid->hasFocus() && grid->layoutNow().columns == columns;
    }

    // Keys as written in a key sequence, one after another: "Right Shift+Return".
    void press(const QString &keys) const {
        for (const QString &word : keys.split(u' ', Qt::SkipEmptyParts)) {
            const QKeyCombination key = QKeySequence::fromString(word)[0];
            QTest::keyClick(grid, key.key(), key.keyboardModifiers());
        }
    }

    // The focused card's place in the grid and the focused row, -1 for the card itself.
    [[nodiscard]] QPair<int, int> focus() const {
        return {int(grid->cards().indexOf(grid->focusedCard())), grid->focusedRow()};
    }
};

} // namespace board_test
