/*
 * Draws the signed-in user's button and runs the menu behind it, with an entry for settings and
 * one for logging out. The constructor asks for the user; until an answer arrives, or when it
 * fails, a fallback name is shown. Mouse, keyboard and assistive technology all lead to the
 * clicked signal, which toggles the menu. The menu is built on first use and then reused, and
 * closedByThisPress_ keeps the press that dismisses it from opening it again. The collapsed state
 * decides the size, what is painted and where the menu opens.
 */
#include "account_menu.h"

#include "desktop/desktop_settings_dialog.h"
#include "services/auth_service.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme/material_symbols.h"
#include "theme/outside_text.h"
#include "theme/theme_scope.h"
#include "widgets/divider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidgetAction>

namespace velka::desktop {

namespace {

using Metrics = AccountMenu::Metrics;

QFont nameFont(const theme::AppTheme &theme, qreal scale) {
    QFont font = theme.font(theme::TextRole::BodyMedium, scale);
    font.setWeight(QFont::Bold);
    return font;
}

QFont emailFont(const theme::AppTheme &theme, qreal scale) {
    theme::TextStyle style = theme.textTheme.bodySmall;
    style.size = Metrics::emailSize;
    return theme.font(style, scale);
}

QFont letterFont(const theme::AppTheme &theme, qreal scale) {
    theme::TextStyle style = theme.textTheme.labelLarge;
    style.size = Metrics::avatarLetter;
    style.weight = 700;
    return theme.font(style, scale);
}

// Symbols are glyphs of a font, so they are drawn as text. The painter keeps the pen and font set
// here; callers set their own again before drawing more text.
void drawSymbol(QPainter &painter, const QRect &box, char32_t glyph, int size, const QColor &ink) {
    painter.setPen(ink);
    painter.setFont(theme::symbolFont(theme::SymbolStyle::Outlined, size));
    painter.drawText(box, Qt::AlignCenter,
                     theme::symbolText(theme::SymbolStyle::Outlined, glyph, QString()));
}

// The menu itself: a rounded panel on the high surface container, drawn here so that it
// follows the theme like the rest of the window.
class MenuPanel : public QMenu {
public:
    explicit MenuPanel(QWidget *parent) : QMenu(parent) {
        setObjectName(QStringLiteral("accountMenuPanel"));
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        // The window itself is a rectangle; with a translucent background the corners outside the
        // rounded panel stay see-through.
        setAttribute(Qt::WA_TranslucentBackground);
        setContentsMargins(Metrics::menuPadding, Metrics::menuPadding, Metrics::menuPadding,
                           Metrics::menuPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.colors.border, 1));
        painter.setBrush(theme.colorScheme.surfaceContainerHigh);
        // The 1-wide pen is centred on the path, so the half-pixel inset keeps the whole border
        // inside the widget: at a width of 220 the path runs from 0.5 to 219.5 and the stroke
        // covers 0 to 220.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::menuRadius,
                                Metrics::menuRadius);
    }
};

// One entry of the menu: an icon and a label, at least 220 by 44.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(char32_t icon, const QString &label, QWidget *parent)
        : QAbstractButton(parent), icon_(icon) {
        setText(label);
        setObjectName(QStringLiteral("accountMenuEntry"));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        const QFontMetrics metrics(labelFont(theme));
        const int width = Metrics::entryInset + Metrics::entryIcon + Metrics::entryIconGap +
                          metrics.horizontalAdvance(text()) + Metrics::entryInset;
        // The minimum gives way to larger text: a label 20 high gives 40 and is raised to 44,
        // while one 30 high gives 50 and stays.
        return {qMax(Metrics::entryMinWidth, width),
                qMax(Metrics::entryMinHeight, metrics.height() + 20)};
    }
    // The same as the hint, so that a layout cannot squeeze the entry until its label is cut off.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        const theme::ColorScheme &c = theme.colorScheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // The entry sits inside the panel's padding, so its corners are rounded less than the
        // panel's.
        const qreal r = Metrics::menuRadius - Metrics::menuPadding / 2.0;
        // Keyboard focus gets the same faint layer as the mouse; a press is the stronger of the
        // two.
        if (underMouse() || isDown() || hasFocus()) {
            QColor layer = c.onSurface;
            layer.setAlphaF(isDown() ? 0.10f : 0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawRoundedRect(box, r, r);
        }
        const QRect iconBox(Metrics::entryInset, (height() - Metrics::entryIcon) / 2,
                            Metrics::entryIcon, Metrics::entryIcon);
        drawSymbol(painter, iconBox, icon_, Metrics::entryIcon, c.onSurfaceVariant);
        painter.setPen(c.onSurface);
        painter.setFont(labelFont(theme));
        // QRect::right() is the last pixel inside the box, not the edge after it: a box at 10 that
        // is 20 wide has right() 29, and 1 more gives the true edge, 30.
        const int left = iconBox.right() + 1 + Metrics::entryIconGap;
        painter.drawText(QRect(left, 0, width() - left - Metrics::entryInset, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QFont labelFont(const theme::AppTheme &theme) const {
        return theme.font(theme::TextRole::BodyMedium, theme::DesktopTextScale::factorOf(this));
    }

    char32_t icon_;
};

// The line between the two entries; it takes no part in keyboard navigation.
QWidgetAction *dividerAction(QMenu *menu) {
    auto *holder = new QWidget(menu);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, Metrics::menuPadding / 2, 0, Metrics::menuPadding / 2);
    layout->addWidget(new Divider(Qt::Horizontal, holder));
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the holder, and the menu owns the action.
    action->setDefaultWidget(holder);
    action->setEnabled(false);
    return action;
}

// The button reads as one that opens a menu, named by who is signed in.
class AccountMenuAccessible : public QAccessibleWidget {
public:
    explicit AccountMenuAccessible(AccountMenu *button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expanded = static_cast<const AccountMenu *>(widget())->isMenuOpen();
        // Derived from expanded, so a screen reader hears exactly one of the two states.
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }

    // Press is accepted too, though only the menu action is listed. Both go through click(), so
    // asking again while the menu is open closes it.
    void doAction(const QString &name) override {
        if (name == showMenuAction() || name == pressAction())
            static_cast<AccountMenu *>(widget())->click();
    }
};

// Qt offers the factory objects of other classes as well; null leaves those to the other
// factories.
QAccessibleInterface *accountMenuAccessible(const QString &, QObject *object) {
    if (auto *button = qobject_cast<AccountMenu *>(object))
        return new AccountMenuAccessible(button);
    return nullptr;
}

} // namespace

AccountMenu::AccountMenu(std::function<void()> onLogout, bool collapsed, QWidget *parent)
    : QAbstractButton(parent), onLogout_(std::move(onLogout)), collapsed_(collapsed) {
    setObjectName(QStringLiteral("accountMenu"));
    // Factories are registered for the whole process, so the static initializer does it once,
    // however many buttons are made.
    static const bool accessible = [] {
        QAccessible::installFactory(accountMenuAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(collapsed_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No user is known yet, so this is the fallback name; the answer below replaces it.
    setAccessibleName(name());
    connect(this, &QAbstractButton::clicked, this, &AccountMenu::toggleMenu);

    services::AuthService::getUserInfo(
        this, [this](services::ServiceResult<std::optional<services::UserInfo>> result) {
            // A user that cannot be read shows as no user.
            if (result.ok())
                user_ = std::move(result.value());
            // Set on failure as well: it means that an answer came, not that there is a user.
            // setCollapsed() gives no tooltip before that.
            loaded_ = true;
            setAccessibleName(name());
            setToolTip(collapsed_ ? theme::plainToolTip(name()) : QString());
            // An email adds a second line to the height that sizeHint() works out.
            updateGeometry();
            update();
            emit userLoaded();
        });
}

void AccountMenu::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_)
        return;
    collapsed_ = collapsed;
    setSizePolicy(collapsed_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the collapsed button needs the tooltip, as it paints the avatar without the name.
    setToolTip(collapsed_ && loaded_ ? theme::plainToolTip(name()) : QString());
    // An open menu was placed for the other width.
    if (menu_ != nullptr)
        menu_->close();
    updateGeometry();
    update();
}

QString AccountMenu::displayName(const std::optional<services::UserInfo> &user) {
    // A missing user, a missing nickname and an empty one all get the fallback, so the name is
    // never empty and the avatar always has a letter.
    if (user && user->nickname && !user->nickname->isEmpty())
        return *user->nickname;
    return QStringLiteral("내 계정");
}

QString AccountMenu::firstGrapheme(const QString &text) {
    if (text.isEmpty())
        return {};
    // Cuts at what a reader sees as one character, not at a UTF-16 unit. "내 계정" gives a boundary
    // at 1, while a thumbs-up emoji with a skin tone gives 4; left(1) would leave half a surrogate
    // pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

QString AccountMenu::name() const {
    return displayName(user_);
}

QString AccountMenu::email() const {
    return user_ && user_->email ? *user_->email : QString();
}

QString AccountMenu::avatarLetter() const {
    return firstGrapheme(name());
}

int AccountMenu::paddingX() const {
    return collapsed_ ? Metrics::paddingXCollapsed : Metrics::paddingX;
}

// The taller of the avatar and the text sets the height. If the name took 20 and the email 16,
// their 36 would win over an avatar of 32; without an email the avatar would.
QSize AccountMenu::sizeHint() const {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const qreal scale = theme::DesktopTextScale::factorOf(this);
    const int avatar = 2 * Metrics::avatarRadius;
    int content = avatar;
    if (!collapsed_) {
        int text = QFontMetrics(nameFont(theme, scale)).height();
        if (!email().isEmpty())
            text += QFontMetrics(emailFont(theme, scale)).height();
        content = qMax(content, text);
    }
    const int width = collapsed_ ? avatar + 2 * paddingX() : Metrics::expandedWidth;
    return {width, content + 2 * Metrics::paddingY};
}

QSize AccountMenu::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // The width may shrink to the avatar and its padding, since paintEvent() elides the texts and
    // drops them when no room is left. The height does not shrink.
    return {2 * Metrics::avatarRadius + 2 * paddingX(), hint.height()};
}

void AccountMenu::paintEvent(QPaintEvent *) {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const theme::ColorScheme &c = theme.colorScheme;
    const qreal scale = theme::DesktopTextScale::factorOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor surface = c.surfaceContainerHighest;
    surface.setAlphaF(float(Metrics::surfaceOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(surface);
    const QRectF box = QRectF(rect());
    painter.drawRoundedRect(box, Metrics::radius, Metrics::radius);
    // The ring shows only for focus that came by Tab or Backtab, as focusInEvent() noted in the
    // property; a mouse click leaves no ring.
    if (hasFocus() && property("velka.keyboardFocus").toBool()) {
        painter.setPen(QPen(c.primary, theme::ControlMetrics::focusRing));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), Metrics::radius - 1,
                                Metrics::radius - 1);
    }

    const int d = 2 * Metrics::avatarRadius;
    const QRect avatar(paddingX(), (height() - d) / 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primary);
    painter.drawEllipse(avatar);
    painter.setPen(c.onPrimary);
    painter.setFont(letterFont(theme, scale));
    painter.drawText(avatar, Qt::AlignCenter, avatarLetter());

    if (collapsed_)
        return;

    const QRect icon(width() - paddingX() - Metrics::unfoldIcon,
                     (height() - Metrics::unfoldIcon) / 2, Metrics::unfoldIcon,
                     Metrics::unfoldIcon);
    drawSymbol(painter, icon, theme::symbols::unfoldMore, Metrics::unfoldIcon, c.onSurfaceVariant);

    const int left = avatar.right() + 1 + Metrics::gap;
    // What remains between the avatar and the icon, with a gap on either side. A narrow button can
    // make this zero or negative, and then neither text is drawn.
    const int textWidth = icon.left() - Metrics::gap - left;
    if (textWidth <= 0)
        return;
    const QFont nameLook = nameFont(theme, scale);
    const QFont emailLook = emailFont(theme, scale);
    const QFontMetrics nameMetrics(nameLook), emailMetrics(emailLook);
    const QString mail = email();
    const int textHeight = nameMetrics.height() + (mail.isEmpty() ? 0 : emailMetrics.height());
    // Name and email are centred as one block: in a height of 56, lines of 20 and 16 start at 10
    // and 30. Without an email the name is centred alone.
    int top = (height() - textHeight) / 2;
    painter.setFont(nameLook);
    painter.setPen(c.onSurface);
    painter.drawText(QRect(left, top, textWidth, nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name(), Qt::ElideRight, textWidth));
    if (mail.isEmpty())
        return;
    top += nameMetrics.height();
    painter.setFont(emailLook);
    painter.setPen(c.onSurfaceVariant);
    painter.drawText(QRect(left, top, textWidth, emailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     emailMetrics.elidedText(mail, Qt::ElideRight, textWidth));
}

// The press that closes the open menu can also reach this button. Swallowing it before the base
// class sees it keeps the button from going down, so the release makes no click and the menu stays
// closed.
void AccountMenu::mousePressEvent(QMouseEvent *event) {
    if (closedByThisPress_) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void AccountMenu::focusInEvent(QFocusEvent *event) {
    // Rewritten each time focus arrives, so a focus gained for another reason, such as the window
    // becoming active, takes the ring away again.
    setProperty("velka.keyboardFocus",
                event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason);
    QAbstractButton::focusInEvent(event);
}

void AccountMenu::keyPressEvent(QKeyEvent *event) {
    // Enter opens the menu as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool AccountMenu::isMenuOpen() const {
    return menu_ != nullptr && menu_->isVisible();
}

QString AccountMenu::entryLabel(Entry which) {
    return which == Entry::Settings ? QStringLiteral("환경설정") : QStringLiteral("로그아웃");
}

QAbstractButton *AccountMenu::entry(Entry which) const {
    return which == Entry::Settings ? settingsEntry_ : logoutEntry_;
}

void AccountMenu::buildMenu() {
    auto *menu = new MenuPanel(this);
    const auto addEntry = [menu](char32_t icon, Entry which, auto handler) {
        auto *button = new MenuEntry(icon, entryLabel(which), menu);
        auto *action = new QWidgetAction(menu);
        action->setText(entryLabel(which));
        action->setDefaultWidget(button);
        menu->addAction(action);
        // The button hands its click to the action, so a click on the widget and a trigger from
        // the menu itself reach the same handler.
        connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::triggered, menu, handler);
        return button;
    };
    settingsEntry_ =
        addEntry(theme::symbols::settings, Entry::Settings, [this] { openSettings(); });
    menu->addAction(dividerAction(menu));
    logoutEntry_ = addEntry(theme::symbols::logout, Entry::Logout, [this] { logout(); });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // Raised whenever the menu hides. The zero timer lowers it once control is back in the
        // event loop, so only a press delivered along with the closing is swallowed and the next
        // one opens the menu as usual.
        closedByThisPress_ = true;
        QTimer::singleShot(0, this, [this] { closedByThisPress_ = false; });
        setDown(false);
    });
    menu_ = menu;
}

void AccountMenu::toggleMenu() {
    if (isMenuOpen()) {
        menu_->close();
        return;
    }
    if (menu_ == nullptr)
        buildMenu();
    // The size hint stands in for the real size, because the place above the button depends on the
    // menu's height before it has been shown. popup() returns at once and does not wait for a
    // choice.
    menu_->popup(mapToGlobal(menuPosition(menu_->sizeHint())));
}

// The result is relative to the button. With a gap of 8 and a menu 240 by 100, the open sidebar
// gives (0, -108). A collapsed button 48 by 48 gives (56, -52), so both bottoms lie at 48; the
// fallback for that button is (-192, 56), so both right edges lie at 48.
QPoint AccountMenu::menuPosition(QSize menu) const {
    // Above the button when the sidebar is open; beside it, bottoms aligned, when collapsed.
    // Where the window has no room for that (a button at the top right), below it, right
    // edges aligned.
    const QPoint preferred = collapsed_
                                 ? QPoint(width() + Metrics::menuGap, height() - menu.height())
                                 : QPoint(0, -Metrics::menuGap - menu.height());
    // The check needs the window's coordinates, while the returned point stays in the button's.
    const QRect inWindow(mapTo(window(), preferred), menu);
    if (window()->rect().contains(inWindow))
        return preferred;
    return {width() - menu.width(), height() + Metrics::menuGap};
}

void AccountMenu::openSettings() {
    // The entry's button triggers its action directly, past the menu's own handling of a chosen
    // item, so the menu is closed here before the dialog opens.
    if (menu_ != nullptr)
        menu_->close();
    DesktopSettingsDialog::open(this);
}

void AccountMenu::logout() {
    if (menu_ != nullptr)
        menu_->close();
    // The callback may take this button off the screen; keep nothing of it afterwards.
    const std::function<void()> callback = onLogout_;
    // The local copy keeps the callable alive even if the call destroys this button and onLogout_
    // with it. An empty function is skipped because calling one throws.
    if (callback)
        callback();
}

} // namespace velka::desktop
