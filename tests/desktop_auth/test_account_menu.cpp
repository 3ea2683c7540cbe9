// The account button: who it shows, its look, and its menu over the real root.

#include "await_callback.h"
#include "desktop/auth/account_menu.h"
#include "desktop/desktop_settings_dialog.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "services/auth_service.h"
#include "theme/theme_scope.h"
#include "widgets/overlay_host.h"

#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWidgetAction>

#include <memory>
#include <optional>

using velka::app::VelkaDesktopApp;
using velka::desktop::AccountMenu;
using velka::desktop::DesktopSettingsDialog;
using velka::services::AuthService;
using velka::services::UserInfo;
using velka::theme::Brightness;

namespace {

constexpr QSize kWindow(1000, 700);
constexpr int kExpandedWidth = 240;

std::optional<QString> optionalText(const QVariant &value) {
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

bool store(const std::optional<UserInfo> &user) {
    if (!user)
        return velka::test::awaitDone([](auto done) { AuthService::clearAuth(nullptr, done); });
    return velka::test::awaitDone(
        [&user](auto done) { AuthService::saveUserInfo(*user, nullptr, done); });
}

UserInfo userWith(const std::optional<QString> &nickname, const std::optional<QString> &email) {
    UserInfo user;
    user.id = 7;
    user.provider = QStringLiteral("google");
    user.nickname = nickname;
    user.email = email;
    return user;
}

// Near enough for colours blended by the painter.
bool closeTo(const QColor &a, const QColor &b, int tolerance = 2) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &color) {
    return color.name(QColor::HexRgb);
}

} // namespace

class AccountMenuTest : public QObject {
    Q_OBJECT

    // The real root, shown in the given brightness, with nothing animating.
    static std::unique_ptr<VelkaDesktopApp> showRoot(Brightness brightness = Brightness::Light) {
        auto root = std::make_unique<VelkaDesktopApp>();
        root->overlayHost()->setTransitionsEnabled(false);
        root->resize(kWindow);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return nullptr;
        QCoreApplication::processEvents(); // the stored preferences load first
        root->themeModeProvider()->setThemeMode(brightness == Brightness::Dark
                                                    ? velka::providers::ThemeMode::Dark
                                                    : velka::providers::ThemeMode::Light);
        root->themeScope()->transition()->finish();
        return root;
    }

    // The button at the bottom left of the root's screen, once it has read the stored user.
    static AccountMenu *place(VelkaDesktopApp *root, bool collapsed,
                              std::function<void()> onLogout = {}) {
        auto *button = new AccountMenu(std::move(onLogout), collapsed, root->firstScreen());
        QSignalSpy loaded(button, &AccountMenu::userLoaded);
        const QSize hint = button->sizeHint();
        const int width = collapsed ? hint.width() : kExpandedWidth;
        button->setGeometry(16, root->height() - hint.height() - 16, width, hint.height());
        button->show();
        if (!loaded.wait(5000))
            return nullptr;
        // The stored user can change the height.
        button->resize(width, button->sizeHint().height());
        return button;
    }

    static QRect avatarIn(const AccountMenu *button) {
        const int pad = button->collapsed() ? AccountMenu::Metrics::paddingXCollapsed
                                            : AccountMenu::Metrics::paddingX;
        const int d = 2 * AccountMenu::Metrics::avatarRadius;
        return inWindow(button, QRect(pad, (button->height() - d) / 2, d, d));
    }

private slots:
    void initTestCase() {
        // The stored user goes into a throwaway home, never a real user's.
        const QString home = qEnvironmentVariable("VELKA_AUTH_TEST_HOME");
        QVERIFY2(!home.isEmpty() && QDir::homePath() == QDir(home).path(),
                 "run through tests/auth/run_in_session.sh");
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
    }

    // A whole user-perceived character, however many code points make it.
    void firstGrapheme_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("Hangul syllables") << u"김철수"_qs << u"김"_qs;
        QTest::newRow("the fallback name") << u"내 계정"_qs << u"내"_qs;
        QTest::newRow("Latin") << u"alice"_qs << u"a"_qs;
        QTest::newRow("emoji with skin tone") << u"👍🏽Kim"_qs << u"👍🏽"_qs;
        QTest::newRow("ZWJ family") << u"👨‍👩‍👧 family"_qs << u"👨‍👩‍👧"_qs;
        QTest::newRow("decomposed Hangul") << QStringLiteral("\u1100\u1161\u11A8\u1102\u1161")
                                           << QStringLiteral("\u1100\u1161\u11A8");
        QTest::newRow("combining accent")
            << QStringLiteral("e\u0301clair") << QStringLiteral("e\u0301");
        QTest::newRow("flag") << u"🇰🇷 Korea"_qs << u"🇰🇷"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void firstGrapheme() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(AccountMenu::firstGrapheme(text), first);
    }

    // The name, e-mail and letter for what is stored; "내 계정" until the user arrives.
    void shownUser_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QVariant>("nickname");
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownEmail");
        QTest::addColumn<QString>("letter");
        const QVariant none;
        QTest::newRow("nickname and e-mail")
            << true << QVariant(u"김철수"_qs) << QVariant(u"kim@example.com"_qs) << u"김철수"_qs
            << u"kim@example.com"_qs << u"김"_qs;
        QTest::newRow("empty nickname, no e-mail")
            << true << QVariant(QString()) << none << u"내 계정"_qs << QString() << u"내"_qs;
        QTest::newRow("no nickname, e-mail")
            << true << none << QVariant(u"a@b.kr"_qs) << u"내 계정"_qs << u"a@b.kr"_qs << u"내"_qs;
        QTest::newRow("emoji nickname") << true << QVariant(u"👍🏽Kim"_qs) << none
                                        << u"👍🏽Kim"_qs << QString() << u"👍🏽"_qs;
        QTest::newRow("nickname that looks like markup")
            << true << QVariant(u"<b>Kim</b> <img src=\"file:///x.png\">"_qs) << none
            << u"<b>Kim</b> <img src=\"file:///x.png\">"_qs << QString() << u"<"_qs;
        QTest::newRow("nothing stored")
            << false << none << none << u"내 계정"_qs << QString() << u"내"_qs;
    }
    void shownUser() {
        QFETCH(bool, stored);
        QFETCH(QVariant, nickname);
        QFETCH(QVariant, email);
        QFETCH(QString, name);
        QFETCH(QString, shownEmail);
        QFETCH(QString, letter);
        QVERIFY(store(stored ? std::optional(userWith(optionalText(nickname), optionalText(email)))
                             : std::nullopt));

        AccountMenu button({}, false);
        QSignalSpy loaded(&button, &AccountMenu::userLoaded);
        QVERIFY(!button.loaded());
        QCOMPARE(button.name(), u"내 계정"_qs);
        QCOMPARE(button.email(), QString());
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(button.name(), name);
        QCOMPARE(button.email(), shownEmail);
        QCOMPARE(button.avatarLetter(), letter);
        QCOMPARE(button.accessibleName(), name);
        // The collapsed button's tip shows the name as written, never as markup.
        button.setCollapsed(true);
        QTextDocument tip;
        tip.setHtml(button.toolTip());
        QCOMPARE(tip.toPlainText(), name);
        // Read once: a user stored later does not change the button.
        QVERIFY(store(userWith(u"다른 사람"_qs, u"other@example.com"_qs)));
        QTest::qWait(50);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(button.name(), name);
    }

    // A click opens the menu, a second closes it, whether the second press reaches the button
    // itself or first meets the open menu (as a real mouse press does); a third opens it again.
    void clickToggles_data() {
        QTest::addColumn<bool>("throughWindow");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("on the button") << false << false;
        QTest::newRow("through the window") << true << false;
        QTest::newRow("through the window, collapsed") << true << true;
    }
    void clickToggles() {
        QFETCH(bool, throughWindow);
        QFETCH(bool, collapsed);
        QVERIFY(store(userWith(u"김철수"_qs, u"kim@example.com"_qs)));
        const auto root = showRoot();
        QVERIFY(root);
        AccountMenu *button = place(root.get(), collapsed);
        QVERIFY(button);
        const auto click = [&] {
            if (throughWindow)
                QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                                  button->mapTo(root.get(), button->rect().center()));
            else
                QTest::mouseClick(button, Qt::LeftButton);
        };

        QVERIFY(!button->isMenuOpen());
        click();
        QVERIFY(button->isMenuOpen());
        QMenu *menu = button->menu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect shown(button->mapToGlobal(QPoint()), button->size());
        if (collapsed) // beside the narrow button
            QVERIFY(menu->geometry().left() >= shown.right());
        else // above the button
            QVERIFY2(menu->geometry().bottom() < shown.top(),
                     qPrintable(QStringLiteral("menu %1, button %2")
                                    .arg(menu->geometry().bottom())
                                    .arg(shown.top())));

        // Where the platform replays the press that closed the menu to the widget under the
        // mouse, the button gets it while the menu hides; it must not open the menu again.
        const QMetaObject::Connection replay =
            connect(menu, &QMenu::aboutToHide, button, [button, throughWindow] {
                if (!throughWindow)
                    return;
                const QPointF at = button->rect().center();
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent replayed(
                        type, at, button->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
                    QCoreApplication::sendEvent(button, &replayed);
                }
            });
        click();
        QVERIFY(!button->isMenuOpen());
        QCoreApplication::processEvents();
        QVERIFY(!button->isMenuOpen());
        disconnect(replay);
        QTest::qWait(10);
        click();
        QVERIFY(button->isMenuOpen());
        menu->close();
    }

    // Two entries of at least 220 by 44 with a divider between them that keys pass over.
    void entries() {
        const auto root = showRoot();
        QVERIFY(root);
        AccountMenu *button = place(root.get(), false);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu *menu = button->menu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        const auto widgetOf = [](QAction *action) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            return widgetAction ? widgetAction->defaultWidget() : nullptr;
        };
        QCOMPARE(widgetOf(actions[0]), button->entry(AccountMenu::Entry::Settings));
        QVERIFY(!actions[1]->isEnabled());
        QCOMPARE(widgetOf(actions[2]), button->entry(AccountMenu::Entry::Logout));
        for (AccountMenu::Entry which :
             {AccountMenu::Entry::Settings, AccountMenu::Entry::Logout}) {
            QAbstractButton *entry = button->entry(which);
            QVERIFY(entry->isVisible());
            QVERIFY2(entry->width() >= 220 && entry->height() >= 44,
                     qPrintable(QStringLiteral("%1×%2").arg(entry->width()).arg(entry->height())));
        }
        QCOMPARE(button->entry(AccountMenu::Entry::Settings)->text(), u"환경설정"_qs);
        QCOMPARE(button->entry(AccountMenu::Entry::Logout)->text(), u"로그아웃"_qs);
        const QRect settings = button->entry(AccountMenu::Entry::Settings)->geometry();
        const QRect logout = button->entry(AccountMenu::Entry::Logout)->geometry();
        QVERIFY(settings.bottom() < logout.top());
        menu->close();
    }

    // "환경설정" opens the settings dialog over the root, modal; "로그아웃" calls the callback
    // once.
    void entryActions_data() {
        QTest::addColumn<bool>("logout");
        QTest::newRow("환경설정") << false;
        QTest::newRow("로그아웃") << true;
    }
    void entryActions() {
        QFETCH(bool, logout);
        const auto root = showRoot();
        QVERIFY(root);
        int logouts = 0;
        AccountMenu *button = place(root.get(), false, [&logouts] { ++logouts; });
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(button->menu()));
        const auto which = logout ? AccountMenu::Entry::Logout : AccountMenu::Entry::Settings;
        QTest::mouseClick(button->entry(which), Qt::LeftButton);
        QCoreApplication::processEvents();

        QVERIFY(!button->isMenuOpen());
        QCOMPARE(logouts, logout ? 1 : 0);
        auto *dialog = root->findChild<DesktopSettingsDialog *>();
        if (logout) {
            QVERIFY(dialog == nullptr);
            QVERIFY(root->overlayHost()->openRoutes().isEmpty());
            return;
        }
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(root->overlayHost()->openRoutes().size(), 1);
        // Modal: its barrier lies over the button, so a click there reaches the barrier.
        const QPoint onButton = button->mapTo(root.get(), button->rect().center());
        QWidget *under = root->childAt(onButton);
        QVERIFY(under != nullptr && under != button && !button->isAncestorOf(under));
        QVERIFY(dialog->parentWidget()->geometry().contains(
            dialog->parentWidget()->parentWidget()->mapFrom(root.get(), onButton)));
    }

    // The avatar is a primary circle of radius 15 at the side padding, lettered in on-primary,
    // on a surface of the highest container colour at 60 %.
    void looks_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<bool>("collapsed");
        for (const auto &[label, brightness] :
             {std::pair{"light", Brightness::Light}, std::pair{"dark", Brightness::Dark}}) {
            QTest::addRow("%s expanded", label) << brightness << false;
            QTest::addRow("%s collapsed", label) << brightness << true;
        }
    }
    void looks() {
        QFETCH(Brightness, brightness);
        QFETCH(bool, collapsed);
        QVERIFY(store(userWith(u"김철수"_qs, u"kim.cheolsu.long.address@example.com"_qs)));
        const auto root = showRoot(brightness);
        QVERIFY(root);
        const velka::theme::ColorScheme &c = root->themeScope()->theme().colorScheme;
        AccountMenu *button = place(root.get(), collapsed);
        QVERIFY(button);
        if (collapsed)
            QCOMPARE(button->width(), 44);

        const QImage shot = root->grab().toImage();
        const QRect avatar = avatarIn(button);
        // The circle's area is about 707 pixels; the letter and the anti-aliased rim take some.
        const int primary = countColor(shot, avatar, c.primary);
        QVERIFY2(primary > 520 && primary <= 707, qPrintable(QString::number(primary)));
        QVERIFY(countColor(shot, avatar, c.onPrimary) > 10);
        // Nothing primary just outside the circle's box, so the circle sits at the padding.
        QCOMPARE(
            countColor(shot, QRect(avatar.left() - 3, avatar.top(), 2, avatar.height()), c.primary),
            0);
        QCOMPARE(countColor(shot, QRect(avatar.right() + 2, avatar.top(), 2, avatar.height()),
                            c.primary),
                 0);
        // The corners of the box are off the circle.
        QVERIFY(shot.pixelColor(avatar.topLeft()).rgb() != c.primary.rgb());
        QVERIFY(shot.pixelColor(avatar.bottomRight()).rgb() != c.primary.rgb());

        // The surface: what lies below, under the highest container colour at 60 %.
        const QPoint probe(avatar.center().x(), inWindow(button).top() + 3); // in the top padding
        button->hide();
        const QColor below = root->grab().toImage().pixelColor(probe);
        button->show();
        const QColor top = c.surfaceContainerHighest;
        const QColor expected = QColor::fromRgbF(0.6f * top.redF() + 0.4f * below.redF(),
                                                 0.6f * top.greenF() + 0.4f * below.greenF(),
                                                 0.6f * top.blueF() + 0.4f * below.blueF());
        const QColor surface = shot.pixelColor(probe);
        QVERIFY2(closeTo(surface, expected),
                 qPrintable(describe(surface) + u" != "_qs + describe(expected)));
        QVERIFY(!closeTo(surface, below, 0) || closeTo(top, below, 0));

        // Collapsed, nothing but the avatar; expanded, the name's ink lies right of it.
        const QRect right(avatar.right() + 3, inWindow(button).top() + 2,
                          inWindow(button).right() - avatar.right() - 5, button->height() - 4);
        const int ink = countColor(shot, right, c.onSurface);
        if (collapsed)
            QVERIFY(right.width() < 10);
        else
            QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
    }

    // Pictures of the button, collapsed and expanded, and of the open menu, in both themes.
    void screenshots_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void screenshots() {
        QFETCH(Brightness, brightness);
        const QString mode = brightness == Brightness::Dark ? u"dark"_qs : u"light"_qs;
        QVERIFY(store(userWith(u"김철수"_qs, u"kim.cheolsu@example.com"_qs)));
        const auto root = showRoot(brightness);
        QVERIFY(root);
        AccountMenu *expanded = place(root.get(), false);
        AccountMenu *collapsed = place(root.get(), true);
        QVERIFY(expanded && collapsed);
        collapsed->move(expanded->geometry().right() + 24, expanded->y());
        const QRect both =
            inWindow(expanded).united(inWindow(collapsed)).adjusted(-12, -12, 12, 12);
        saveTestScreenshot(root->grab(both).toImage(), u"account_menu_button_"_qs + mode);

        QTest::mouseClick(expanded, Qt::LeftButton);
        QMenu *menu = expanded->menu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        saveTestScreenshot(menu->grab().toImage(), u"account_menu_open_"_qs + mode);
        // The hovered look of an entry, too.
        QAbstractButton *entry = expanded->entry(AccountMenu::Entry::Settings);
        QTest::mouseMove(entry, entry->rect().center());
        entry->setAttribute(Qt::WA_UnderMouse, true);
        entry->repaint();
        saveTestScreenshot(menu->grab().toImage(), u"account_menu_open_hover_"_qs + mode);
        menu->close();
    }
};

QTEST_MAIN(AccountMenuTest)
#include "test_account_menu.moc"
