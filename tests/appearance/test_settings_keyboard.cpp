// The settings dialog by keyboard alone and as assistive tools see it: Tab's path through each
// section, keys that change the stored settings, and the names, roles and states of its parts.
#include "desktop/alerts/alert_preferences.h"
#include "desktop/desktop_settings_dialog.h"
#include "font_loader.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "theme/app_style.h"
#include "themed_root.h"
#include "widgets/segmented_selector.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using velka::desktop::DesktopSettingsDialog;
using velka::desktop::alerts::AlertKind;
using velka::desktop::alerts::AlertSwitches;
using velka::providers::ThemeMode;
using velka::theme::Brightness;
using Section = DesktopSettingsDialog::Section;

// Gives the enum a QVariant type at global scope, because the data tables keep their cells in
// QVariant and QFETCH reads a Section back from one.
Q_DECLARE_METATYPE(Section)

namespace {

// Reads the name through the accessibility interface and not from the widget's own text, so the
// tests compare what a screen reader would get. A widget without an interface gives an empty name,
// which fails a comparison instead of crashing.
QString nameOf(QWidget *widget) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The shown part of dialog that assistive tools know by name and role.
QAccessibleInterface *part(QWidget *dialog, const QString &name, QAccessible::Role role) {
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        // findChildren returns hidden widgets too; without this check a part that isn't on screen
        // could satisfy a lookup.
        if (!widget->isVisible())
            continue;
        // Qt keeps the interface in its own cache, so callers must not delete the pointer they get
        // back.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (face != nullptr && face->role() == role && face->text(QAccessible::Name) == name)
            return face;
    }
    // Null means that no visible widget has both the name and the role; accessibleParts turns that
    // into a failure that prints the name.
    return nullptr;
}

} // namespace

// Runs each data row against its own settings folder and its own window: init makes the folder,
// openAt builds the window and dialog, cleanup takes the window down again. Changes that one row
// stores therefore don't reach the next.
class TestSettingsKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;
    // Owns the window under which openAt finds the dialog, so a dialog pointer is good only until
    // cleanup resets this. Being declared after preferences_, it is also destroyed before the
    // folder.
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;

    // Builds a Light window of 1100 by 700, opens the dialog on its first screen and switches to
    // the section. Failure is reported as null because QVERIFY returns without a value and can't
    // stand in a function that returns a pointer; callers must check the result before using it.
    DesktopSettingsDialog *openAt(Section section) {
        root_ = showThemedRoot(QSize(1100, 700), Brightness::Light);
        if (root_ == nullptr || DesktopSettingsDialog::open(root_->firstScreen()) == nullptr)
            return nullptr;
        // Lets events posted while opening run before the dialog is looked up.
        QCoreApplication::processEvents();
        auto *dialog = root_->findChild<DesktopSettingsDialog *>();
        if (dialog != nullptr)
            dialog->selectSection(section);
        // The switch of section may post events as well; they run here so that visibility and
        // focus are up to date when a test reads them.
        QCoreApplication::processEvents();
        return dialog;
    }

    // What a setting holds now, as text.
    QString setting(DesktopSettingsDialog *dialog, const QString &which) const {
        // Reads the theme from the provider and not from the selector, so a segment that only
        // looks chosen doesn't count. Any mode other than Dark reads as "light".
        if (which == QLatin1String("theme"))
            return root_->themeModeProvider()->themeMode() == ThemeMode::Dark ? "dark" : "light";
        if (which == QLatin1String("stocks"))
            return QString::number(root_->cardSettings()->stocksPerCard());
        if (which == QLatin1String("textSize"))
            return QString::number(root_->cardSettings()->textSize());
        // The one branch that needs the dialog: the open section is the dialog's own state, while
        // the others read the app's settings.
        if (which == QLatin1String("section"))
            return DesktopSettingsDialog::sectionLabel(dialog->selectedSection());
        // Asks for the stored switches, so the key press must have reached storage and not just
        // the widget.
        if (which == QLatin1String("surge"))
            return AlertSwitches::stored().testFlag(AlertKind::Surge) ? "on" : "off";
        // An unknown name gives an empty string, which fails the first comparison because no row
        // expects an empty value.
        return {};
    }

private slots:
    void initTestCase() {
        // A failure here keeps every test in the class from running, so a missing font shows up as
        // one clear error.
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        velka::theme::AppStyle::install();
    }

    // Points the user's native settings at a new, empty folder, so each row starts from the
    // defaults. setPath affects only QSettings objects created later, so this has to run before
    // openAt builds the window.
    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // Runs after each row, failed ones included, so the window is gone before the next init
    // replaces the folder.
    void cleanup() { root_.reset(); }

    // From the close button, Tab visits the sections, then each control of the section once
    // (a segmented selector at its selected segment).
    void tabVisitsEveryControl_data() {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QStringList>("controls");
        // The theme selector counts as one stop, named after its selected segment: "화이트" is listed
        // because openAt starts in Light, and "다크" is left out.
        QTest::newRow("화면") << Section::Display << QStringList{"화이트", "글자 크기"};
        QTest::newRow("주도테마") << Section::LeadingThemes << QStringList{"4개"};
        QTest::newRow("알림") << Section::Alerts
                              << QStringList{"상한가 근접", "급증", "관심 테마", "상위 3위 진입"};
    }
    void tabVisitsEveryControl() {
        QFETCH(Section, section);
        QFETCH(QStringList, controls);
        DesktopSettingsDialog *dialog = openAt(section);
        QVERIFY(dialog);
        // Starting from a fixed control makes the expected order independent of where the dialog
        // puts its first focus.
        dialog->closeButton()->setFocus(Qt::TabFocusReason);
        QStringList names;
        // The 4 stands for the close button and the three sections. The display section adds two
        // controls, so six names are collected; the alerts section adds four, which makes eight.
        for (qsizetype i = 0; i < 4 + controls.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            // Focus has to stay inside the dialog at each step; a Tab that escaped to the window
            // behind it would fail here.
            QVERIFY(focus && dialog->isAncestorOf(focus));
            // The name is taken before Tab is pressed, so the list begins with the close button
            // and the stop reached by the last press isn't recorded.
            names << nameOf(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(names, QStringList({"닫기", "화면", "주도테마", "알림"}) + controls);
    }

    // Keys on the focused control change what is stored: the arrows, Home and End on a
    // segmented selector (stopping at its ends), Enter on a segment, the slider's arrows, Space
    // and Enter on a switch, Enter on a section.
    void keysChangeTheSetting_data() {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QString>("focus");
        // Keys travel as int and are cast back to Qt::Key in the test, which keeps the column a
        // built-in type.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Returns a reference because the values streamed after the call must land in the row that
        // newRow has just added.
        const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };
        row("theme, right") << Section::Display << u"화이트"_qs << int(Qt::Key_Right) << u"theme"_qs
                            << u"light"_qs << u"dark"_qs;
        row("theme, down") << Section::Display << u"화이트"_qs << int(Qt::Key_Down) << u"theme"_qs
                           << u"light"_qs << u"dark"_qs;
        // Before and after are equal on purpose: Left on the first segment must not wrap round to
        // "다크".
        row("theme, left at the first") << Section::Display << u"화이트"_qs << int(Qt::Key_Left)
                                        << u"theme"_qs << u"light"_qs << u"light"_qs;
        // "다크" is not a Tab stop while Light is chosen, but it must still accept focus in some
        // other way, or the search for the target would pass it over.
        row("theme, enter on the other") << Section::Display << u"다크"_qs << int(Qt::Key_Return)
                                         << u"theme"_qs << u"light"_qs << u"dark"_qs;
        row("stocks, left") << Section::LeadingThemes << u"4개"_qs << int(Qt::Key_Left)
                            << u"stocks"_qs << u"4"_qs << u"3"_qs;
        // Up steps back like Left, so 4 becomes 3, just as Down steps forward in the theme rows.
        row("stocks, up") << Section::LeadingThemes << u"4개"_qs << int(Qt::Key_Up) << u"stocks"_qs
                          << u"4"_qs << u"3"_qs;
        row("stocks, end") << Section::LeadingThemes << u"4개"_qs << int(Qt::Key_End)
                           << u"stocks"_qs << u"4"_qs << u"5"_qs;
        row("stocks, home") << Section::LeadingThemes << u"4개"_qs << int(Qt::Key_Home)
                            << u"stocks"_qs << u"4"_qs << u"3"_qs;
        row("text size, right") << Section::Display << u"글자 크기"_qs << int(Qt::Key_Right)
                                << u"textSize"_qs << u"2"_qs << u"3"_qs;
        row("switch, space") << Section::Alerts << u"급증"_qs << int(Qt::Key_Space) << u"surge"_qs
                             << u"off"_qs << u"on"_qs;
        // Key_Enter is the keypad's key, while the other Enter rows send Key_Return from the main
        // keyboard; between them the rows cover both.
        row("switch, enter") << Section::Alerts << u"급증"_qs << int(Qt::Key_Enter) << u"surge"_qs
                             << u"off"_qs << u"on"_qs;
        row("section, enter") << Section::Display << u"알림"_qs << int(Qt::Key_Return)
                              << u"section"_qs << u"화면"_qs << u"알림"_qs;
    }
    void keysChangeTheSetting() {
        QFETCH(Section, section);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, which);
        QFETCH(QString, before);
        QFETCH(QString, after);
        DesktopSettingsDialog *dialog = openAt(section);
        QVERIFY(dialog);
        QWidget *target = nullptr;
        // Only a visible widget that can take focus qualifies, so a plain label with the same text
        // isn't picked. The loop doesn't stop at a match: if two widgets shared a name, the last
        // one would be used.
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus &&
                nameOf(widget) == focus)
                target = widget;
        }
        QVERIFY(target);
        // Checking the old value first shows that the defaults hold and that the key press made
        // the change.
        QCOMPARE(setting(dialog, which), before);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key(key));
        // The stocks rows also build the expected focus from this value: after End it is "5", so
        // the focus must be on "5개".
        QCOMPARE(setting(dialog, which), after);
        // The focus moves with an arrow's choice, so the next press goes on from there.
        if (which == QLatin1String("theme") || which == QLatin1String("stocks"))
            QCOMPARE(nameOf(QApplication::focusWidget()),
                     which == QLatin1String("theme")
                         ? (after == QLatin1String("dark") ? "다크" : "화이트")
                         : after + u'개');
    }

    // Names, roles and states as assistive tools read them, in the Light theme with the
    // stored defaults.
    void accessibleParts_data() {
        QTest::addColumn<Section>("section");
        QTest::addColumn<QString>("name");
        // Held as int and cast back to QAccessible::Role for the lookup.
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("checked");   // or selected, for a section
        QTest::addColumn<QString>("detail"); // the description, when there is one to check
        QTest::newRow("section 화면")
            << Section::Display << u"화면"_qs << int(QAccessible::PageTab) << true << u""_qs;
        QTest::newRow("section 알림")
            << Section::Display << u"알림"_qs << int(QAccessible::PageTab) << false << u""_qs;
        // A group has no checked state of its own, so its row expects false; the same goes for the
        // slider and the close button.
        QTest::newRow("theme group")
            << Section::Display << u"화면 테마"_qs << int(QAccessible::Grouping) << false
            << u"앱의 배경색을 고릅니다."_qs;
        QTest::newRow("화이트") << Section::Display << u"화이트"_qs << int(QAccessible::RadioButton)
                                << true << u""_qs;
        QTest::newRow("다크") << Section::Display << u"다크"_qs << int(QAccessible::RadioButton)
                              << false << u""_qs;
        QTest::newRow("text size") << Section::Display << u"글자 크기"_qs
                                   << int(QAccessible::Slider) << false << u"현재: 보통"_qs;
        QTest::newRow("stocks group")
            << Section::LeadingThemes << u"카드당 종목 수"_qs << int(QAccessible::Grouping) << false
            << u"테마 카드 하나에 보여줄 종목 수입니다."_qs;
        QTest::newRow("4개") << Section::LeadingThemes << u"4개"_qs << int(QAccessible::RadioButton)
                             << true << u""_qs;
        QTest::newRow("5개") << Section::LeadingThemes << u"5개"_qs << int(QAccessible::RadioButton)
                             << false << u""_qs;
        QTest::newRow("switch on")
            << Section::Alerts << u"상한가 근접"_qs << int(QAccessible::CheckBox) << true << u""_qs;
        QTest::newRow("switch off") << Section::Alerts << u"급증"_qs << int(QAccessible::CheckBox)
                                    << false << u"보드의 종목에 급증 표시가 붙으면 알립니다."_qs;
        QTest::newRow("close") << Section::Alerts << u"닫기"_qs << int(QAccessible::Button) << false
                               << u""_qs;
    }
    void accessibleParts() {
        QFETCH(Section, section);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(bool, checked);
        QFETCH(QString, detail);
        DesktopSettingsDialog *dialog = openAt(section);
        QVERIFY(dialog);
        // Matching the role as well as the name keeps a label with the same text from standing in
        // for the control.
        QAccessibleInterface *face = part(dialog, name, QAccessible::Role(role));
        QVERIFY2(face, qPrintable(name));
        const QAccessible::State state = face->state();
        // A section tab reports its choice as selected, the other roles as checked. The state
        // fields are one-bit integers, so the casts give both sides of the comparison the type
        // bool.
        QCOMPARE(role == QAccessible::PageTab ? bool(state.selected) : bool(state.checked),
                 checked);
        if (role == QAccessible::RadioButton || role == QAccessible::CheckBox)
            QVERIFY(state.checkable);
        // Groups are exempt because the focus goes to the segments inside them.
        if (role != QAccessible::Grouping)
            QVERIFY(state.focusable);
        // An empty detail means the description isn't checked, not that it has to be empty.
        if (!detail.isEmpty())
            QCOMPARE(face->text(QAccessible::Description), detail);
    }

    // A choice made by key moves Tab's one stop of the selector to it and the checked state
    // assistive tools read with it.
    void arrowMovesTheTabStop() {
        DesktopSettingsDialog *dialog = openAt(Section::Display);
        QVERIFY(dialog);
        QPushButton *light = dialog->themeSelector()->segment(0);
        QPushButton *dark = dialog->themeSelector()->segment(1);
        // Masks out the Tab bit alone, since a segment that isn't chosen may still take focus by
        // other means.
        QCOMPARE(dark->focusPolicy() & Qt::TabFocus, 0);
        light->setFocus(Qt::TabFocusReason);
        QTest::keyClick(light, Qt::Key_Right);
        QCOMPARE(light->focusPolicy() & Qt::TabFocus, 0);
        QCOMPARE(dark->focusPolicy() & Qt::TabFocus, int(Qt::TabFocus));
        QVERIFY(!QAccessible::queryAccessibleInterface(light)->state().checked);
        QVERIFY(QAccessible::queryAccessibleInterface(dark)->state().checked);
        // Back by Shift+Tab from the slider lands on the new choice.
        QTest::keyClick(dark, Qt::Key_Tab);
        // The slider comes straight after the selector, which shows that the unchosen segment is
        // not a stop on the way.
        QCOMPARE(QApplication::focusWidget(), dialog->textSizeSlider());
        // Qt reports Shift+Tab as Key_Backtab, so that key is sent without a modifier.
        QTest::keyClick(dialog->textSizeSlider(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dark);
    }
};

// Creates a full QApplication, which widgets, focus and accessibility need.
QTEST_MAIN(TestSettingsKeyboard)
#include "test_settings_keyboard.moc"
