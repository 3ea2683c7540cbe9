#pragma once

#include "services/auth_records.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <optional>

namespace velka::desktop {

// The account button at the bottom of the sidebar: who is signed in, and a menu with the
// settings dialog and logout. The stored user is read once, when the button is made.
class AccountMenu : public QAbstractButton {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr qreal radius = 12;
        static constexpr qreal surfaceOpacity = 0.6;
        static constexpr int avatarRadius = 15;
        static constexpr qreal avatarLetter = 12;
        static constexpr int paddingY = 9;
        static constexpr int paddingX = 10;
        static constexpr int paddingXCollapsed = 7;
        static constexpr int gap = 10; // avatar to text, text to icon
        static constexpr qreal emailSize = 11;
        static constexpr int unfoldIcon = 16;
        static constexpr int expandedWidth = 220;
        static constexpr int entryMinWidth = 220;
        static constexpr int entryMinHeight = 44;
        static constexpr int entryIcon = 20;
        static constexpr int entryInset = 14;
        static constexpr int entryIconGap = 12;
        static constexpr int menuPadding = 6;
        static constexpr qreal menuRadius = 12;
        static constexpr int menuGap = 6; // between the button and the menu
    };

    enum class Entry { Settings, Logout };

    AccountMenu(std::function<void()> onLogout, bool collapsed, QWidget *parent = nullptr);

    [[nodiscard]] bool collapsed() const { return collapsed_; }
    // The sidebar's width changed: the avatar alone, or avatar, name and e-mail.
    void setCollapsed(bool collapsed);
    // What the button shows.
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString avatarLetter() const;
    // Whether the stored user has been read (successfully or not).
    [[nodiscard]] bool loaded() const { return loaded_; }

    [[nodiscard]] QMenu *menu() const { return menu_; }
    [[nodiscard]] bool isMenuOpen() const;
    // The menu's entries, to act on.
    [[nodiscard]] QAbstractButton *entry(Entry which) const;
    [[nodiscard]] static QString entryLabel(Entry which);

    // The shown name: the nickname when not empty, else "내 계정".
    [[nodiscard]] static QString displayName(const std::optional<services::UserInfo> &user);
    // The first user-perceived character, so that a Hangul syllable or an emoji sequence
    // stays whole.
    [[nodiscard]] static QString firstGrapheme(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void userLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggleMenu();
    void buildMenu();
    // Where the menu opens, in this button's coordinates.
    [[nodiscard]] QPoint menuPosition(QSize menu) const;
    void openSettings();
    void logout();
    [[nodiscard]] int paddingX() const;

    std::function<void()> onLogout_;
    bool collapsed_;
    bool loaded_ = false;
    std::optional<services::UserInfo> user_;
    QPointer<QMenu> menu_;
    QAbstractButton *settingsEntry_ = nullptr;
    QAbstractButton *logoutEntry_ = nullptr;
    // The press that closed the menu comes back to this button once the menu is gone; it
    // must not open the menu again.
    bool closedByThisPress_ = false;
};

} // namespace velka::desktop
