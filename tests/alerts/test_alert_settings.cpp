/*
 * Drives the alert section of the settings dialog with real clicks and keys and checks that each
 * switch shows and stores the state of its own kind. A test shows a themed root window,
 * openAlerts() opens the dialog on it and picks the section, and the outcome is read both from the
 * widgets and from the settings. A second test samples the colour of the switch tracks and saves a
 * picture in light and dark.
 */
#include "desktop/alerts/alert_preferences.h"
#include "desktop/desktop_settings_dialog.h"
#include "font_loader.h"
#include "screenshot_dir.h"
#include "themed_root.h"
#include "widgets/setting_row.h"
#include "widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using velka::desktop::DesktopSettingsDialog;
using velka::desktop::SettingRow;
using velka::desktop::ToggleSwitch;
using velka::desktop::alerts::AlertKind;
using velka::desktop::alerts::AlertSwitches;
using velka::theme::Brightness;

Q_DECLARE_METATYPE(AlertKind)
Q_DECLARE_METATYPE(Brightness)

class AlertSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;

    // Reads the raw value past AlertSwitches. A missing key gives an invalid QVariant, which
    // toBool() turns into false.
    static QVariant stored(const char *key) {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                 QStringLiteral("Velka"), QStringLiteral("Velka PC"));
        return settings.value(QLatin1String(key));
    }

    // The dialog as the account menu opens it, on "알림".
    static DesktopSettingsDialog *openAlerts(velka::app::VelkaDesktopApp *root) {
        // Failures come back as null for the caller to check with QVERIFY, because that macro only
        // returns from the function it stands in and would not end the test from here.
        if (DesktopSettingsDialog::open(root->firstScreen()) == nullptr)
            return nullptr;
        QCoreApplication::processEvents();
        auto *dialog = root->findChild<DesktopSettingsDialog *>();
        if (dialog == nullptr)
            return nullptr;
        QTest::mouseClick(dialog->sectionEntry(DesktopSettingsDialog::Section::Alerts),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
        return dialog;
    }

private slots:
    // Runs once before the tests; if the font does not load, Qt Test runs none of them.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // Each switch shows its kind's stored state, and a click stores the other one.
    void switchesStoreTheirKind_data() {
        QTest::addColumn<AlertKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("onByDefault");
        QTest::newRow("limit") << AlertKind::LimitUp << QStringLiteral("상한가 근접") << true;
        QTest::newRow("surge") << AlertKind::Surge << QStringLiteral("급증") << false;
        QTest::newRow("starred theme")
            << AlertKind::StarredTheme << QStringLiteral("관심 테마") << false;
        QTest::newRow("top three")
            << AlertKind::TopThree << QStringLiteral("상위 3위 진입") << false;
    }
    void switchesStoreTheirKind() {
        QFETCH(AlertKind, kind);
        QFETCH(QString, title);
        QFETCH(bool, onByDefault);
        const auto root = showThemedRoot(QSize(1100, 700), Brightness::Light);
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openAlerts(root.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedSection(), DesktopSettingsDialog::Section::Alerts);
        QVERIFY(dialog->sectionEntry(DesktopSettingsDialog::Section::Alerts)->isChecked());
        QVERIFY(!dialog->sectionEntry(DesktopSettingsDialog::Section::Display)->isChecked());

        ToggleSwitch *control = dialog->alertSwitch(kind);
        QVERIFY(control);
        // Reached through the parent, so the switch has to sit directly in its row for the title
        // to be found.
        auto *row = qobject_cast<SettingRow *>(control->parentWidget());
        QVERIFY(row);
        QCOMPARE(row->titleLabel()->text(), title);
        QCOMPARE(control->isChecked(), onByDefault);

        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(control->isChecked(), !onByDefault);
        QCOMPARE(stored(AlertSwitches::keyOf(kind)).toBool(), !onByDefault);
        // Needed beside the raw read, where a stored false and a missing key look alike: for the
        // limit kind, on by default, only a stored false gives off here. The XOR below then leaves
        // just the flag of the clicked kind.
        QCOMPARE(AlertSwitches::stored().testFlag(kind), !onByDefault);
        // The other kinds keep their defaults.
        QCOMPARE(AlertSwitches::stored() ^ velka::desktop::alerts::kDefaultAlertKinds,
                 velka::desktop::alerts::AlertKinds(kind));

        // Opened again, the section shows what is stored; the space bar flips it back.
        dialog->selectSection(DesktopSettingsDialog::Section::Display);
        // Leaving the section takes its switches away, so the old control pointer must not be used
        // any more and is fetched again below.
        QVERIFY(!dialog->alertSwitch(kind));
        dialog->selectSection(DesktopSettingsDialog::Section::Alerts);
        control = dialog->alertSwitch(kind);
        QCOMPARE(control->isChecked(), !onByDefault);
        // Focus is given as the Tab key would give it, so the space bar is tried the way a
        // keyboard user reaches the switch.
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(stored(AlertSwitches::keyOf(kind)).toBool(), onByDefault);
    }

    // The section in both themes, one switch on and one off at least, for people to look at;
    // the switch's track takes the theme's primary colour when on and not when off.
    void sectionLook_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void sectionLook() {
        QFETCH(Brightness, brightness);
        // Stored before the dialog opens, so that the section comes up with this switch on. Surge
        // keeps its default, off, and serves as the opposite case.
        AlertSwitches::store(AlertKind::StarredTheme, true);
        const auto root = showThemedRoot(QSize(1100, 700), brightness);
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openAlerts(root.get());
        QVERIFY(dialog);
        QCoreApplication::processEvents();
        // The four rows fit the dialog as it opens: nothing to scroll.
        QCOMPARE(dialog->findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);
        // Taken from the theme in force at the dialog, so each row compares with the primary
        // colour of its own brightness.
        const QColor primary = velka::theme::ThemeScope::themeOf(dialog).colorScheme.primary;
        const auto trackAt = [](ToggleSwitch *control) {
            // Between the handle's left position and the track's left end.
            return control->grab().toImage().pixelColor(5, control->height() / 2);
        };
        QCOMPARE(trackAt(dialog->alertSwitch(AlertKind::StarredTheme)), primary);
        QVERIFY(trackAt(dialog->alertSwitch(AlertKind::Surge)) != primary);
        // Comes after the checks, which return on failure, so a picture is saved only when the
        // colours were right. The brightness in the name keeps the two rows from overwriting each
        // other.
        saveTestScreenshot(root->grab().toImage(),
                           QStringLiteral("settings_alerts_%1")
                               .arg(brightness == Brightness::Dark ? QStringLiteral("dark")
                                                                   : QStringLiteral("light")));
    }
};

// Widgets are shown and clicked here, which takes a full QApplication.
QTEST_MAIN(AlertSettingsTest)
#include "test_alert_settings.moc"
