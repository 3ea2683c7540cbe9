/*
 * Runs the application's root widget in real windows and checks what the screens, settings dialog,
 * overlays and notice bar draw, store and signal. Before each test init() points QSettings at an
 * empty folder; a test that needs stored preferences writes them next, and only then builds a
 * root, which loads them from the event queue. Tests act through the mouse, the keyboard or the
 * providers, then compare widget state, stored values and pixels of grabbed images. Time is kept
 * under control: theme fades are paused and set to a given moment or finished, and notices run on
 * a manual clock.
 */
#include "clock/manual_clock.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop/desktop_settings_dialog.h"
#include "desktop/notice_messenger.h"
#include "desktop/window_fitting.h"
#include "desktop_app.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/card_settings.h"
#include "providers/system_color_scheme.h"
#include "providers/theme_mode_provider.h"
#include "screenshot_dir.h"
#include "theme/app_style.h"
#include "theme/brand_title.h"
#include "theme/desktop_palette.h"
#include "theme/desktop_text_scale.h"
#include "theme/theme_scope.h"
#include "widgets/divider.h"
#include "widgets/overlay_host.h"
#include "widgets/segmented_selector.h"
#include "widgets/setting_row.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

using velka::app::VelkaDesktopApp;
using velka::desktop::DesktopSettingsDialog;
using velka::desktop::NoticeMessenger;
using velka::desktop::OverlayHost;
using velka::desktop::OverlayRoute;
using velka::desktop::SegmentedSelector;
using velka::desktop::SettingRow;
using velka::desktop::auth::DesktopAuthGate;
using velka::providers::CardSettings;
using velka::providers::ThemeMode;
using velka::theme::AppTheme;
using velka::theme::Brightness;
using velka::theme::buildTheme;
using velka::theme::DesktopPalette;

namespace {

// The operating system's colour scheme, as a test sets it.
class FixedColorScheme : public velka::providers::SystemColorScheme {
public:
    // Sets the brightness in the constructor, so the scheme already has a value when the root
    // receives it.
    explicit FixedColorScheme(Brightness brightness) { set(brightness); }
    // Opens the base class's setter to the tests, which call it to play the system turning light
    // or dark while the root runs.
    void set(Brightness brightness) { setBrightness(brightness); }
};

// Large enough for the settings dialog at its full 760 by 520, which the size and position checks
// count on.
constexpr QSize kWindow(1280, 720);

// The point is in image pixels. These equal widget coordinates when the device pixel ratio is 1.
QColor pixel(const QImage &shot, QPoint at) {
    return shot.pixelColor(at);
}

// The index is a text size step and must be 0 to 4, as it isn't checked. The names appear in row
// names and screenshot file names.
QString sizeName(int index) {
    static const char *names[] = {"xsmall", "small", "normal", "large", "xlarge"};
    return QLatin1String(names[index]);
}

} // namespace

// The helpers above the slots section are ordinary methods, so QTest doesn't run them as tests.
// preferences_ holds the folder of the current test or row; replacing it in init() deletes the one
// before.
class AppearanceScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;

    // The stored preferences a run starts with, written as another run would have left them.
    // Rows of a theme mode ("light", "dark") and a text size step, for looks in both themes.
    static void addModeAndSizeRows(std::initializer_list<int> sizes) {
        // Fills the table for a look test with both modes at each size given. Sizes {0, 2, 4} make
        // six rows, from "light xsmall" to "dark xlarge". The column names must match the QFETCH
        // calls in the tests that use it.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("textSize");
        for (const char *mode : {"light", "dark"})
            for (int size : sizes)
                QTest::addRow("%s %s", mode, qPrintable(sizeName(size)))
                    << QString::fromLatin1(mode) << size;
    }

    // For "dark" and 4 this writes app_theme_mode=dark and desktop_text_size=4. Call it before the
    // root is built, because the root reads the store once its queued load runs.
    void storeModeAndSize(const QString &mode, int textSize) {
        storePreferences(QStringLiteral("app_theme_mode=%1\ndesktop_text_size=%2\n")
                             .arg(mode)
                             .arg(textSize)
                             .toUtf8());
    }

    // Opening with WriteOnly truncates the file, so each call replaces everything stored before
    // instead of adding to it.
    void storePreferences(const QByteArray &lines) {
        QDir().mkpath(preferences_->path() + QStringLiteral("/Velka"));
        QFile file(preferences_->path() + QStringLiteral("/Velka/Velka PC.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

    // Reads through a separate QSettings object, so the answer comes from the store and not from a
    // provider's own copy. An absent key gives an invalid QVariant.
    QVariant stored(const char *key) const {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velka"),
                           QStringLiteral("Velka PC"));
        return settings.value(QLatin1String(key));
    }

    // The real root, shown, with its preferences loaded and the system scheme under our control.
    std::unique_ptr<VelkaDesktopApp> showRoot(Brightness system = Brightness::Light,
                                              QSize size = kWindow) {
        // The order here matters: the test's colour scheme goes in before the stored values load,
        // so a stored "system" resolves against it and not against the machine's real setting. A
        // null result means that the window never appeared or the gate never settled, and callers
        // check for it.
        auto root = std::make_unique<VelkaDesktopApp>();
        root->setSystemColorScheme(std::make_unique<FixedColorScheme>(system));
        // With transitions off, an overlay stands at its final place when opened and a closed one
        // leaves without an exit animation, so grabs and clicks need no waiting.
        root->overlayHost()->setTransitionsEnabled(false);
        root->resize(size);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return nullptr;
        QCoreApplication::processEvents(); // the stored values load
        // Ends any theme fade that loading may have started, so that tests begin with the final
        // colours.
        root->themeScope()->transition()->finish();
        // No session is stored here: the gate settles on its sign-in screen.
        DesktopAuthGate *gate = root->authGate();
        // Keeps the event loop running for up to five seconds while the gate works out its status.
        // The gate's widgets are looked up by the tests only after this.
        if (!QTest::qWaitFor(
                [gate] { return gate->status() == DesktopAuthGate::Status::SignedOut; }, 5000))
            return nullptr;
        // Carries out pending deleteLater() calls now, so that findChild() and grabs don't meet
        // widgets that are already on their way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root;
    }

    // The settings dialog as the account menu opens it.
    DesktopSettingsDialog *openSettings(VelkaDesktopApp *root) {
        // open() returns the route, not the dialog, so the dialog is looked up in the root's tree
        // after pending events have run. The pointer is borrowed: the dialog is destroyed after it
        // closes, and a test that outlives it holds a QPointer.
        if (DesktopSettingsDialog::open(root->firstScreen()) == nullptr)
            return nullptr;
        QCoreApplication::processEvents();
        return root->findChild<DesktopSettingsDialog *>();
    }

    // Finds a part of the gate by object name and type. A name or type that doesn't match gives
    // null, so a renamed object shows up as a failed check or a null pointer in the test.
    template <typename T = QWidget> static T *gatePart(VelkaDesktopApp *root, const char *name) {
        return root->authGate()->findChild<T *>(QLatin1String(name));
    }

    // The cast is unchecked and holds only for a root from showRoot() or showHostedRoot(), which
    // both install a FixedColorScheme.
    static FixedColorScheme *systemOf(VelkaDesktopApp *root) {
        return static_cast<FixedColorScheme *>(root->systemColorScheme());
    }

    // The root inside a window's content area, as the host holds it: what covers the whole
    // window, the notice bar, then sits beside the root rather than inside it.
    struct HostedRoot {
        // The window owns the whole tree, so root is a plain pointer that is valid only as long as
        // the window lives.
        std::unique_ptr<QWidget> window;
        VelkaDesktopApp *root = nullptr;
    };
    // Builds window, content area and root one inside the other, with no margins, so all three
    // cover the same area. Unlike showRoot(), it doesn't wait for the gate to settle. On failure
    // it returns an empty HostedRoot, whose null root the callers check.
    HostedRoot showHostedRoot() {
        HostedRoot hosted{std::make_unique<QWidget>()};
        auto *content = new QWidget(hosted.window.get());
        auto *outer = new QVBoxLayout(hosted.window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        // No update checks: the notice tests own the clock's timers.
        hosted.root = new VelkaDesktopApp(content, velka::desktop::UpdateFinder());
        hosted.root->setSystemColorScheme(std::make_unique<FixedColorScheme>(Brightness::Light));
        inner->addWidget(hosted.root);
        hosted.window->resize(960, 600);
        hosted.window->show();
        if (!QTest::qWaitForWindowExposed(hosted.window.get()))
            return {};
        // As in showRoot(): run the queued load first, then jump to the end of any fade it
        // started.
        QCoreApplication::processEvents(); // the stored values load
        hosted.root->themeScope()->transition()->finish();
        return hosted;
    }

    // The fitting notice on the bar of the window that holds root.
    static NoticeMessenger *showFitNotice(VelkaDesktopApp *root) {
        // The messenger is looked up from a widget inside the root, although its bar lives outside
        // it. showHostedRoot() has to have shown the window first.
        NoticeMessenger *messenger = NoticeMessenger::of(root->firstScreen());
        messenger->showNotice(QString::fromUtf8(velka::desktop::kFitUnavailableNotice),
                              velka::desktop::kFitUnavailableNoticeDuration);
        return messenger;
    }

private slots:
    // Runs once before the tests, and a failure here stops them all. The checks on glyph widths
    // and text colours need the application's own font.
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }

    // QTest calls this before each test and each data row, so a choice stored by one row can't be
    // loaded by the next.
    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // The root on its sign-in screen and the settings dialog in both themes and at the text
    // sizes.
    void rootAndDialogLook_data() { addModeAndSizeRows({0, 2, 4}); }
    // Goes through one picture after another: the sign-in screen, the settings dialog over it, and
    // the dialog's second section. The expected colours come from a theme built separately with
    // buildTheme(), so they don't depend on the root's own state.
    void rootAndDialogLook() {
        QFETCH(QString, mode);
        QFETCH(int, textSize);
        storeModeAndSize(mode, textSize);
        const auto root = showRoot();
        QVERIFY(root);
        const bool dark = mode == QLatin1String("dark");
        // The expected theme is built from the row's mode, and every colour below is taken from
        // it.
        const AppTheme theme = buildTheme(dark ? Brightness::Dark : Brightness::Light);
        QCOMPARE(root->themeScope()->theme(), theme);
        QCOMPARE(root->cardSettings()->textSize(), textSize);

        // The sign-in screen takes the text size and the theme.
        const qreal scale = CardSettings::textSizeSteps[textSize].scale;
        auto *tagline = gatePart<QLabel>(root.get(), "gateTagline");
        QVERIFY(tagline);
        // The text size multiplies the theme's base size. Step 4 has the factor 1.25, so the
        // tagline must be drawn at 1.25 times the bodyMedium size.
        QCOMPARE(velka::theme::logicalPixelSize(tagline->font()),
                 theme.textTheme.bodyMedium.size * scale);

        const QImage shot = root->grab().toImage();
        saveTestScreenshot(shot, QStringLiteral("root_%1_%2").arg(mode, sizeName(textSize)));
        // A few pixels in from the corner there is no widget content, only the screen's
        // background.
        QCOMPARE(pixel(shot, {3, 3}), theme.colorScheme.surface);

        // The word mark's sign-in form: "Vel" in the brand blue, "ka PC" in the text colour.
        auto *brand = gatePart<velka::theme::BrandTitle>(root.get(), "gateBrandTitle");
        QVERIFY(brand);
        const QRect text = inWindow(brand, brand->textRect());
        const QRect lead = inWindow(brand, brand->leadRect());
        // Leaves out the width of "Vel" and one more pixel, so that no blue edge of its last
        // letter falls in the part that must hold no brand blue.
        const QRect rest = text.adjusted(lead.width() + 1, 0, 0, 0);
        // Letters are tested by counting pixels instead of sampling one, because the place where a
        // stroke falls depends on the font and the size.
        QVERIFY(countColor(shot, lead, QColor(0x2563EB)) > 10);
        QVERIFY(countColor(shot, rest, theme.colorScheme.onSurface) > 10);
        QCOMPARE(countColor(shot, rest, QColor(0x2563EB)), 0);

        // The outlined sign-in button: its label in the primary colour on the surface.
        auto *signIn = gatePart<QPushButton>(root.get(), "gateSignIn");
        QVERIFY(signIn && signIn->isVisible());
        const QRect button = inWindow(signIn);
        // A point 6 pixels in from the right edge at half height. For a button 200 wide the centre
        // is at 99, and 99 + 94 = 193, against a right edge at 199. It lies between the outline
        // and the label, so the background shows.
        QCOMPARE(pixel(shot, button.center() + QPoint(button.width() / 2 - 6, 0)),
                 theme.colorScheme.surface);
        QVERIFY(countColor(shot, button, theme.colorScheme.primary) > 10);

        // The settings dialog over the dimmed root.
        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedSection(), DesktopSettingsDialog::Section::Display);
        // The full size applies because the window is wide enough: the width is the smaller of 760
        // and the window's width less 48, here 1232.
        QCOMPARE(dialog->size(), QSize(760, 520));
        QCOMPARE(velka::theme::logicalPixelSize(
                     dialog->findChild<QLabel *>(QStringLiteral("settingsTitle"))->font()),
                 22 * scale);
        const QImage withDialog = root->grab().toImage();
        saveTestScreenshot(withDialog,
                           QStringLiteral("settings_%1_%2").arg(mode, sizeName(textSize)));

        // The barrier lays black at 54% over the root, so a channel of 255 would come out near
        // 117. One unit of difference is allowed, since painting and blend() may round
        // differently.
        const QColor dimmed = velka::theme::blend(theme.colorScheme.surface, QColor(0, 0, 0), 0.54);
        const QColor corner = pixel(withDialog, {3, 3});
        QVERIFY2(qAbs(corner.red() - dimmed.red()) <= 1 && qAbs(corner.blue() - dimmed.blue()) <= 1,
                 qPrintable(corner.name() + " vs " + dimmed.name()));
        // The sample is taken at the middle of the dialog's top edge, 6 pixels down, where no text
        // or control is drawn. The animation test uses the same spot.
        const QRect box = inWindow(dialog);
        QCOMPARE(pixel(withDialog, box.topLeft() + QPoint(box.width() / 2, 6)),
                 theme.colorScheme.surface);

        auto *entry = dialog->sectionEntry(DesktopSettingsDialog::Section::Display);
        // Sampled near the right end of the entry, past its label, to see the highlight itself.
        // The entry that isn't selected must show the plain surface at the same spot.
        const QRect selected = inWindow(entry);
        QCOMPARE(pixel(withDialog, QPoint(selected.right() - 6, selected.center().y())),
                 theme.colorScheme.surfaceContainerHighest);
        const QRect other =
            inWindow(dialog->sectionEntry(DesktopSettingsDialog::Section::LeadingThemes));
        QCOMPARE(pixel(withDialog, QPoint(other.right() - 6, other.center().y())),
                 theme.colorScheme.surface);

        SegmentedSelector *themes = dialog->themeSelector();
        // Segment 0 is the light theme and segment 1 the dark one.
        QCOMPARE(themes->selectedIndex(), dark ? 1 : 0);
        const QRect chosen = inWindow(themes->segment(dark ? 1 : 0));
        // 6 pixels under the segment's top edge, above its label, so that the fill is measured and
        // not the text.
        QCOMPARE(pixel(withDialog, QPoint(chosen.center().x(), chosen.top() + 6)),
                 theme.colorScheme.secondaryContainer);
        const QRect unchosen = inWindow(themes->segment(dark ? 0 : 1));
        QCOMPARE(pixel(withDialog, QPoint(unchosen.center().x(), unchosen.top() + 6)),
                 theme.colorScheme.surface);

        QSlider *slider = dialog->textSizeSlider();
        QCOMPARE(slider->value(), textSize);
        // QSlider has no public call for the handle's place. The test fills in the style option
        // from the slider's state and asks the style for the handle's rectangle, as the slider
        // does when it paints.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        const QRect handle =
            inWindow(slider, slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider));
        QCOMPARE(pixel(withDialog, handle.center()), theme.colorScheme.primary);
        // The row's description repeats the chosen step in words: "현재: " (current) followed by the
        // step's label.
        QCOMPARE(dialog->textSizeRow()->descriptionLabel()->text(),
                 QStringLiteral("현재: ") + CardSettings::textSizeSteps[textSize].label.toString());

        auto *divider = dialog->findChild<velka::desktop::Divider *>();
        QVERIFY(divider);
        QCOMPARE(pixel(withDialog, inWindow(divider).center()), theme.colorScheme.outlineVariant);

        // The other section, for people to look at.
        QTest::mouseClick(dialog->sectionEntry(DesktopSettingsDialog::Section::LeadingThemes),
                          Qt::LeftButton);
        QCOMPARE(dialog->selectedSection(), DesktopSettingsDialog::Section::LeadingThemes);
        // Nothing was stored for the stocks, so the default of 4 applies, which is the middle one
        // of 3, 4 and 5.
        QCOMPARE(dialog->stocksSelector()->selectedIndex(), 1);
        saveTestScreenshot(root->grab().toImage(),
                           QStringLiteral("settings_leading_%1_%2").arg(mode, sizeName(textSize)));
    }

    // Choosing "다크" switches everything over 200 ms: every palette colour passes through lerp,
    // and the choice is stored.
    void themeSwitchAnimatesAndStores() {
        // Follows one switch from light to dark at its start, at its middle and at its end, then
        // clicks the same segment again.
        const auto root = showRoot();
        QVERIFY(root);
        root->overlayHost()->setTransitionsEnabled(false);
        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        const AppTheme light = buildTheme(Brightness::Light);
        const AppTheme dark = buildTheme(Brightness::Dark);

        QTest::mouseClick(dialog->themeSelector()->segment(1), Qt::LeftButton);
        // The mode, the stored value and the selected segment change with the click. Only the
        // colours take time, so these checks come before the animation is touched.
        QCOMPARE(root->themeModeProvider()->themeMode(), ThemeMode::Dark);
        QCOMPARE(stored(velka::providers::ThemeModeProvider::kKey).toString(),
                 QStringLiteral("dark"));
        QCOMPARE(dialog->themeSelector()->selectedIndex(), 1);

        velka::theme::ThemeTransition *transition = root->themeScope()->transition();
        QVERIFY(transition->isRunning());
        QCOMPARE(transition->animation()->duration(), 200);
        // Pausing first stops the animation from moving on between two checks. Setting 100 of its
        // 200 ms then gives exactly the halfway colours, with no dependence on how fast the test
        // runs.
        transition->animation()->pause();
        transition->animation()->setCurrentTime(100);
        const AppTheme &halfway = root->themeScope()->theme();
        QCOMPARE(halfway.colors, light.colors.lerp(&dark.colors, 0.5));
        // Standard controls follow through the application palette on every step.
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 velka::theme::lerpColor(light.scaffoldBackground, dark.scaffoldBackground, 0.5));
        const QImage mid = root->grab().toImage();
        // The dialog doesn't move during the fade, so this rectangle serves for the final grab
        // too.
        const QRect box = inWindow(dialog);
        QCOMPARE(pixel(mid, box.topLeft() + QPoint(box.width() / 2, 6)),
                 velka::theme::lerpColor(light.colorScheme.surface, dark.colorScheme.surface, 0.5));

        // Setting the time to the full duration brings the theme to its end state, which must
        // equal the dark theme exactly and not just be close to it.
        transition->animation()->setCurrentTime(200);
        QCOMPARE(root->themeScope()->theme(), dark);
        QCOMPARE(DesktopPalette::of(dialog), DesktopPalette::dark());
        const QImage after = root->grab().toImage();
        QCOMPARE(pixel(after, box.topLeft() + QPoint(box.width() / 2, 6)),
                 dark.colorScheme.surface);

        // The selected segment again changes nothing.
        QSignalSpy notified(root->themeModeProvider(),
                            &velka::providers::ThemeModeProvider::changed);
        // The spy was made after the first switch, so it counts only this click. A checkable
        // button could switch itself off when clicked again; the segment has to stay checked.
        QTest::mouseClick(dialog->themeSelector()->segment(1), Qt::LeftButton);
        QCOMPARE(notified.count(), 0);
        QCOMPARE(dialog->themeSelector()->selectedIndex(), 1);
        QVERIFY(dialog->themeSelector()->segment(1)->isChecked());
    }

    // A stored dark theme is there from the first frame: nothing animates from light.
    void storedThemeShowsWithoutFlash() {
        // Builds the root directly, because showRoot() finishes the transition itself and would
        // hide a fade that loading had started.
        storePreferences("app_theme_mode=dark\n");
        VelkaDesktopApp root;
        root.resize(kWindow);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCoreApplication::processEvents();
        QCOMPARE(root.themeModeProvider()->themeMode(), ThemeMode::Dark);
        QVERIFY(!root.themeScope()->transition()->isRunning());
        QCOMPARE(root.themeScope()->theme(), buildTheme(Brightness::Dark));
    }

    // The platform's scheme (a session-bus connection on Linux) is made only once "system" is
    // chosen, and is the one that "system" then follows.
    void systemSchemeMadeWhenSystemIsChosen() {
        // The root gets no test scheme here, so it has to make its own. It isn't shown either,
        // since the test looks only at which object exists and when.
        storePreferences("app_theme_mode=light\n");
        VelkaDesktopApp root;
        QCoreApplication::processEvents(); // the stored values load
        QCOMPARE(root.themeModeProvider()->themeMode(), ThemeMode::Light);
        QVERIFY(root.systemColorScheme() == nullptr);

        root.themeModeProvider()->setThemeMode(ThemeMode::System);
        velka::providers::SystemColorScheme *made = root.systemColorScheme();
        QVERIFY(made != nullptr);
        // The machine running the test may be light or dark, so the expected brightness is read
        // from the scheme itself.
        QCOMPARE(root.resolvedBrightness(), made->brightness());
        root.themeModeProvider()->setThemeMode(ThemeMode::Dark);
        root.themeModeProvider()->setThemeMode(ThemeMode::System);
        // Leaving "system" and coming back must keep the same object, hence the comparison of
        // pointers.
        QCOMPARE(root.systemColorScheme(), made);
    }

    // "system" follows the operating system, shows neither segment selected, and a choice
    // replaces it.
    void systemModeFollowsTheSystem() {
        // The stored mode is "system" and the test's scheme starts dark, so a dark root shows that
        // the scheme was asked: the default mode would have given a light one.
        storePreferences("app_theme_mode=system\n");
        const auto root = showRoot(Brightness::Dark);
        QVERIFY(root);
        QCOMPARE(root->themeModeProvider()->themeMode(), ThemeMode::System);
        QCOMPARE(root->themeScope()->theme(), buildTheme(Brightness::Dark));
        QCOMPARE(DesktopPalette::of(root->authGate()), DesktopPalette::dark());

        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        // An index of -1 means that no segment is selected. The buttons are checked as well, so
        // that none stays pressed on screen.
        QCOMPARE(dialog->themeSelector()->selectedIndex(), -1);
        QVERIFY(!dialog->themeSelector()->segment(0)->isChecked());
        QVERIFY(!dialog->themeSelector()->segment(1)->isChecked());
        saveTestScreenshot(root->grab().toImage(), QStringLiteral("settings_system_dark"));

        // The system turns light while the client runs.
        systemOf(root.get())->set(Brightness::Light);
        // A change of the system's scheme fades like any other switch, so the fade is finished
        // before the final theme is compared.
        root->themeScope()->transition()->finish();
        QCOMPARE(root->themeScope()->theme(), buildTheme(Brightness::Light));
        QCOMPARE(DesktopPalette::of(root->authGate()), DesktopPalette::light());

        QTest::mouseClick(dialog->themeSelector()->segment(1), Qt::LeftButton);
        root->themeScope()->transition()->finish();
        QCOMPARE(root->themeModeProvider()->themeMode(), ThemeMode::Dark);
        QCOMPARE(stored(velka::providers::ThemeModeProvider::kKey).toString(),
                 QStringLiteral("dark"));
        // An explicit choice no longer follows the system.
        systemOf(root.get())->set(Brightness::Light);
        root->themeScope()->transition()->finish();
        QCOMPARE(root->themeScope()->theme(), buildTheme(Brightness::Dark));
    }

    // Dragging the slider sets the size on every move, and the dialog's own text follows.
    void textSizeSliderResizesEverythingAtOnce() {
        // Drives the slider with real mouse events and reads the result while the button is still
        // down, which shows that the size doesn't wait for the release.
        const auto root = showRoot();
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        QSlider *slider = dialog->textSizeSlider();
        QCOMPARE(slider->value(), 2);
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("settingsTitle"));
        auto *tagline = gatePart<QLabel>(root.get(), "gateTagline");
        const qreal body = buildTheme(Brightness::Light).textTheme.bodyMedium.size;
        QCOMPARE(velka::theme::logicalPixelSize(title->font()), 22.0);

        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        // The handle can travel the slider's width less its own width, and five steps leave four
        // gaps. With a width of 200 and a handle of 20, one step is 180 / 4 = 45 pixels.
        const int step = (slider->width() - handle.width()) / 4;

        // Pressing the centre of the handle takes hold of it without moving it, so the moves below
        // can be measured as distances from this point.
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(slider, handle.center() + QPoint(step, 0));
        // Still held: the size has changed already.
        QCOMPARE(root->cardSettings()->textSize(), 3);
        QCOMPARE(dialog->textSizeRow()->descriptionLabel()->text(), QStringLiteral("현재: 크게"));
        // Step 3 has the factor 1.12, so the 22 pixel title becomes 24.64. The row title and the
        // tagline behind the dialog grow by the same factor.
        QCOMPARE(velka::theme::logicalPixelSize(title->font()), 22 * 1.12);
        QCOMPARE(velka::theme::logicalPixelSize(dialog->textSizeRow()->titleLabel()->font()),
                 14.5 * 1.12);
        QCOMPARE(velka::theme::logicalPixelSize(tagline->font()), body * 1.12);
        // The store is written during the drag too, not only when the button is released.
        QCOMPARE(stored(CardSettings::kTextSizeKey).toInt(), 3);

        // The drag started at step 2, so two and a third steps to the right aim at 4.33. The size
        // must settle on 4, which is also the highest step.
        QTest::mouseMove(slider, handle.center() + QPoint(2 * step + step / 3, 0));
        QCOMPARE(root->cardSettings()->textSize(), 4); // the nearest step
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(2 * step, 0));
        QCOMPARE(root->cardSettings()->textSize(), 4);
        QCOMPARE(dialog->textSizeRow()->descriptionLabel()->text(),
                 QStringLiteral("현재: 아주 크게"));

        // The keyboard moves it one step at a time.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(root->cardSettings()->textSize(), 3);
    }

    // The ambient factor times the chosen step scales the text: 1.5 × 1.25 draws it 1.875 times.
    void ambientFactorTimesStep_data() {
        // The factor column is the product of the two. Step 1 has the scale 0.92, so an ambient
        // factor of 1.25 gives 1.15; step 2 has the scale 1 and leaves the ambient factor as it
        // is.
        QTest::addColumn<double>("ambient");
        QTest::addColumn<int>("textSize");
        QTest::addColumn<double>("factor");
        QTest::newRow("plain") << 1.0 << 2 << 1.0;
        QTest::newRow("smallest") << 1.0 << 0 << 0.85;
        QTest::newRow("system 1.5, largest") << 1.5 << 4 << 1.875;
        QTest::newRow("system 1.25, small") << 1.25 << 1 << 1.15;
    }
    void ambientFactorTimesStep() {
        QFETCH(double, ambient);
        QFETCH(int, textSize);
        QFETCH(double, factor);
        const auto root = showRoot();
        QVERIFY(root);
        QCOMPARE(root->textScale()->ambientFactor(), 1.0); // no system setting here
        root->textScale()->setAmbientFactor(ambient);
        root->cardSettings()->setTextSize(textSize);
        // The products are floating-point numbers and may differ in the last digits, so they are
        // compared with qFuzzyCompare().
        QVERIFY(qFuzzyCompare(root->textScale()->factor(), factor));

        const QFont drawn = gatePart<QLabel>(root.get(), "gateTagline")->font();
        const AppTheme light = buildTheme(Brightness::Light);
        QVERIFY(qFuzzyCompare(velka::theme::logicalPixelSize(drawn),
                              light.textTheme.bodyMedium.size * factor));
        // And the glyphs really come out that much larger.
        const QFont base = light.font(velka::theme::TextRole::BodyMedium);
        // Divides the width of one text in the drawn font by its width in the unscaled theme font.
        // A difference of 0.03 is allowed, since glyph widths needn't grow in exact proportion to
        // the font size.
        const qreal ratio = QFontMetricsF(drawn).horizontalAdvance(QStringLiteral("주도테마")) /
                            QFontMetricsF(base).horizontalAdvance(QStringLiteral("주도테마"));
        QVERIFY2(qAbs(ratio - factor) < 0.03, qPrintable(QString::number(ratio)));
    }

    // A click outside, the close button and Escape close the dialog; a click inside does not.
    // Closing completes the route at once.
    void dialogCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click outside") << "outside";
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
    }
    // Each row closes the dialog in its own way but goes through the same checks, so the three
    // ways have to give the same result.
    void dialogCloses() {
        QFETCH(QString, how);
        const auto root = showRoot();
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        const QList<OverlayRoute *> routes = root->overlayHost()->openRoutes();
        QCOMPARE(routes.size(), 1);
        // Closing destroys the route's content, so guarded pointers are used: they turn null when
        // the object is deleted and can be checked afterwards.
        QPointer<OverlayRoute> route = routes.first();
        QSignalSpy closed(route.data(), &OverlayRoute::closed);
        QPointer<DesktopSettingsDialog> alive = dialog;

        // A click inside changes nothing.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(300, 400));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(dialog->closeButton()->toolTip(), QStringLiteral("닫기"));

        if (how == QLatin1String("outside")) {
            // The dialog's parent is the barrier, which covers the root. In the 1280 by 720 window
            // the centred dialog starts at (260, 100), so the point (5, 5) lies well outside it.
            QWidget *barrier = dialog->parentWidget();
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == QLatin1String("button")) {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        } else {
            // The key goes to whichever widget has the focus, as it would from a real keyboard.
            // That also requires the opened dialog to have taken the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        // The signal must have arrived by the time the click or key press returns. The dialog
        // itself may be deleted a little later, so the next check waits for it.
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(alive.isNull());
        QVERIFY(root->overlayHost()->openRoutes().isEmpty());

        // Opened again, it starts at "화면", and Tab stays inside it.
        QPointer<DesktopSettingsDialog> reopened = openSettings(root.get());
        QVERIFY(reopened);
        QCOMPARE(reopened->selectedSection(), DesktopSettingsDialog::Section::Display);
        QWidget *barrier = reopened->parentWidget();
        // The focus is checked after each of the twelve presses, so a single step that lets it out
        // to the screen below fails the test.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(barrier->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(reopened.isNull());
    }

    // The overlay's own timing: the dialog rises and fades in, the route completes the moment
    // it is closed, and the content leaves once its exit has played.
    void overlayTransitions() {
        const auto root = showRoot();
        QVERIFY(root);
        OverlayHost *host = root->overlayHost();
        // showRoot() has switched transitions off, so this test has to switch them on again before
        // it opens the dialog.
        host->setTransitionsEnabled(true);
        OverlayRoute *route = DesktopSettingsDialog::open(root.get());
        QVERIFY(route);
        QPointer<QWidget> content = route->content();
        QVERIFY(content);
        // The final place of a 760 by 520 dialog centred in the root. The animation has to end
        // exactly here.
        const QPoint centred((root->width() - 760) / 2, (root->height() - 520) / 2);
        QVERIFY(content->graphicsEffect() != nullptr); // fading in
        // y grows downwards, so a larger y means that the dialog still stands below its final
        // place.
        QVERIFY(content->pos().y() > centred.y());     // and still rising
        QTRY_COMPARE(content->pos(), centred);
        // The fade works through a graphics effect, which has to be gone once the dialog is fully
        // visible.
        QTRY_VERIFY(content->graphicsEffect() == nullptr);

        QSignalSpy closed(route, &OverlayRoute::closed);
        // The value given to close() arrives as the first argument of the closed signal, which is
        // how the code that opened an overlay gets its result.
        route->close(QStringLiteral("done"));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toString(), QStringLiteral("done"));
        // The result is delivered before the exit animation ends, so the content must still exist
        // here. It is deleted only after that.
        QVERIFY(content); // still leaving
        QTRY_VERIFY(content.isNull());
    }

    // Side panels take the full height at the right edge; keyboard focus returns on close.
    void sidePanelAndFocusReturn() {
        const auto root = showRoot(Brightness::Light, QSize(900, 600));
        QVERIFY(root);
        auto *signIn = gatePart<QPushButton>(root.get(), "gateSignIn");
        // The button needs the focus before the panel opens, because the last check is that the
        // focus returns to it.
        signIn->setFocus();
        velka::desktop::OverlayOptions options;
        options.placement = velka::desktop::OverlayOptions::Placement::Right;
        // The height limit is far above the window's, so the panel gets the full 600 pixels, while
        // the width stops at 480. Its left edge is then at 900 - 480 = 420.
        options.maxSize = QSize(480, 10000);
        OverlayRoute *route = root->overlayHost()->open(new QWidget, options);
        QCOMPARE(route->content()->geometry(), QRect(900 - 480, 0, 480, 600));
        root->resize(1000, 700);
        // Checked with no event processing in between, so the panel has to be laid out again as
        // part of the resize.
        QCOMPARE(route->content()->geometry(), QRect(1000 - 480, 0, 480, 700));
        QVERIFY(!signIn->hasFocus());
        route->close();
        QVERIFY(signIn->hasFocus());
    }

    // While the dialog is open, the barrier keeps clicks from the screen below it.
    void barrierBlocksTheRoot() {
        const auto root = showRoot();
        QVERIFY(root);
        // Placed in the top left corner, where the centred dialog doesn't reach, so the click
        // below meets the barrier and not the dialog.
        auto *below = new QPushButton(QStringLiteral("아래"), root->firstScreen());
        below->setGeometry(10, 10, 80, 40);
        below->show();
        QSignalSpy pressed(below, &QPushButton::clicked);
        QVERIFY(openSettings(root.get()));
        QWidget *barrier = root->findChild<DesktopSettingsDialog *>()->parentWidget();
        // (40, 20) is the middle of the button. It is mapped to the root and from there into the
        // barrier, so that the click lands at the same place on the screen.
        QTest::mouseClick(barrier, Qt::LeftButton, {},
                          barrier->mapFrom(root.get(), below->mapTo(root.get(), QPoint(40, 20))));
        QCOMPARE(pressed.count(), 0);
        // The click closed the dialog instead.
        QVERIFY(root->overlayHost()->openRoutes().isEmpty());
    }

    void stocksPerCardChangesEverywhere() {
        const auto root = showRoot();
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openSettings(root.get());
        // The stocks selector belongs to the second section, so that section is opened before the
        // selector is fetched.
        QTest::mouseClick(dialog->sectionEntry(DesktopSettingsDialog::Section::LeadingThemes),
                          Qt::LeftButton);
        SegmentedSelector *stocks = dialog->stocksSelector();
        QVERIFY(stocks);
        // Segment 0 stands for 3 stocks and segment 2 for 5, so the index is the number of stocks
        // less 3, and the default of 4 is index 1.
        QCOMPARE(stocks->segment(0)->text(), QStringLiteral("3개"));
        QCOMPARE(stocks->segment(2)->text(), QStringLiteral("5개"));
        QCOMPARE(stocks->selectedIndex(), 1);

        QSignalSpy notified(root->cardSettings(), &CardSettings::changed);
        QTest::mouseClick(stocks->segment(2), Qt::LeftButton);
        QCOMPARE(root->cardSettings()->stocksPerCard(), 5);
        QCOMPARE(stored(CardSettings::kStocksPerCardKey).toInt(), 5);
        QCOMPARE(stocks->selectedIndex(), 2);
        // A second click on the selected segment must change nothing: the count stays at the one
        // signal from the first click, and the segment stays checked.
        QTest::mouseClick(stocks->segment(2), Qt::LeftButton);
        QCOMPARE(notified.count(), 1);
        QVERIFY(stocks->segment(2)->isChecked());
    }

    // Wide rows keep the control beside the text; narrow ones put it below.
    void rowsStackWhenNarrow_data() {
        // A 1280 window gives the dialog its full 760 pixels, and a 560 window gives it 560 - 48 =
        // 512, which is narrow enough for the rows to stack.
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("wide") << 1280 << false;
        QTest::newRow("narrow") << 560 << true;
    }
    void rowsStackWhenNarrow() {
        QFETCH(int, windowWidth);
        QFETCH(bool, stacked);
        const auto root = showRoot(Brightness::Light, QSize(windowWidth, 720));
        QVERIFY(root);
        DesktopSettingsDialog *dialog = openSettings(root.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->width(), qMin(760, windowWidth - 48));
        // Lets pending layout requests run, so that the rows have their final geometry before it
        // is measured.
        QCoreApplication::processEvents();
        for (SettingRow *row : dialog->rows()) {
            QCOMPARE(row->isStacked(), stacked);
            // The title and the description count as one block of text, and the control is placed
            // in relation to that block.
            const QRect text =
                row->titleLabel()->geometry().united(row->descriptionLabel()->geometry());
            const QRect control = row->control()->geometry();
            QVERIFY(row->rect().contains(control));
            if (stacked) {
                // QRect::bottom() is the last row inside the rectangle, so the first free row is
                // bottom() + 1 and the gap starts there.
                QCOMPARE(control.top(), text.bottom() + 1 + SettingRow::Metrics::stackedGap);
            } else {
                // right() is likewise the last column inside, so a control that touches the row's
                // right edge ends at width() - 1.
                QCOMPARE(control.right(), row->width() - 1);
                QVERIFY(control.left() >= text.right() + SettingRow::Metrics::gap);
                // Blocks with odd and even heights can't share an exact centre in whole pixels, so
                // a difference of 1 is allowed.
                QVERIFY(qAbs(control.center().y() - text.center().y()) <= 1);
            }
        }
        if (stacked)
            saveTestScreenshot(root->grab().toImage(), QStringLiteral("settings_narrow_light"));
    }

    void brandTitleForms_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // Puts the three forms of the word mark side by side on one strip and checks first their sizes
    // and positions, then their pixels.
    void brandTitleForms() {
        QFETCH(QString, mode);
        storePreferences(QStringLiteral("app_theme_mode=%1\n").arg(mode).toUtf8());
        const auto root = showRoot();
        QVERIFY(root);
        using velka::theme::BrandTitle;
        // The strip is a local object with the root as its parent. Declared after the root, it is
        // destroyed first and takes itself out of the root's children, so it isn't deleted twice.
        QWidget strip(root.get());
        strip.setAutoFillBackground(true); // the scaffold colour, through the palette
        strip.setGeometry(20, 20, 600, 80);
        auto *expanded = new BrandTitle(BrandTitle::Options::expandedSidebar(), &strip);
        auto *collapsed = new BrandTitle(BrandTitle::Options::collapsedSidebar(), &strip);
        auto *signIn = new BrandTitle(BrandTitle::Options::signIn(), &strip);
        // No layout places the titles, so each gets its preferred size by hand, with enough room
        // between them that their pixels don't mix.
        expanded->setGeometry(QRect(QPoint(10, 20), expanded->sizeHint()));
        collapsed->setGeometry(QRect(QPoint(200, 20), collapsed->sizeHint()));
        signIn->setGeometry(QRect(QPoint(300, 10), signIn->sizeHint()));
        strip.show();

        QCOMPARE(collapsed->sizeHint(), QSize(34, 34));
        QVERIFY(collapsed->textRect().isEmpty());
        QVERIFY(signIn->badgeRect().isEmpty());
        // The text starts after the badge, 34 pixels wide, and a gap of 10. The sign-in form has
        // no badge, so its text starts at 0.
        QCOMPARE(expanded->textRect().left(), 34 + 10);
        QCOMPARE(signIn->textRect().left(), 0);
        QCOMPARE(signIn->accessibleName(), QStringLiteral("Velka PC"));

        // Grabs just the strip's area, so positions in this image are positions on the strip.
        const QImage shot = root->grab(QRect(20, 20, 600, 80)).toImage();
        saveTestScreenshot(shot, QStringLiteral("brand_title_forms_%1").arg(mode));
        const QColor ink = root->themeScope()->theme().colorScheme.onSurface;
        // Maps a title's own rectangle to the strip. inWindow() isn't used here, because the image
        // doesn't start at the window's corner.
        const auto area = [&](BrandTitle *title, const QRect &local) {
            return QRect(title->mapTo(&strip, local.topLeft()), local.size());
        };
        const QRect badge = area(collapsed, collapsed->badgeRect());
        // 3 pixels in from the badge's left edge at half height, before its white letters begin,
        // so the fill colour shows.
        QCOMPARE(shot.pixelColor(badge.left() + 3, badge.center().y()), QColor(0x2563EB));
        QVERIFY(countColor(shot, badge, QColor(Qt::white)) > 10);
        // The sign-in form: no badge, "Vel" in the brand blue, "ka PC" in the text colour.
        const QRect lead = area(signIn, signIn->leadRect());
        const QRect rest = area(signIn, signIn->textRect()).adjusted(lead.width() + 1, 0, 0, 0);
        QVERIFY(countColor(shot, lead, QColor(0x2563EB)) > 20);
        QVERIFY(countColor(shot, rest, ink) > 20);
        QCOMPARE(countColor(shot, rest, QColor(0x2563EB)), 0);
        QCOMPARE(countColor(shot, area(signIn, signIn->rect()), QColor(Qt::white)), 0); // no "VK"
    }

    // The notice bar lies over the whole window, outside the root, and still takes the theme's
    // snack-bar colours and the chosen text size.
    void noticeBarLook_data() { addModeAndSizeRows({0, 4}); }
    void noticeBarLook() {
        QFETCH(QString, mode);
        QFETCH(int, textSize);
        storeModeAndSize(mode, textSize);
        // The clock goes in before the root exists and, declared first, is destroyed after it, so
        // the notice's timer never outlives its clock. As nothing advances the clock here, the
        // notice stays up while the picture is taken.
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);
        const HostedRoot hosted = showHostedRoot();
        QVERIFY(hosted.root);
        NoticeMessenger *messenger = showFitNotice(hosted.root);
        QVERIFY(messenger->isVisible());
        QVERIFY(!hosted.root->isAncestorOf(messenger));

        const AppTheme theme =
            buildTheme(mode == QLatin1String("dark") ? Brightness::Dark : Brightness::Light);
        QCOMPARE(hosted.root->themeScope()->theme(), theme);
        const qreal scale = CardSettings::textSizeSteps[textSize].scale;
        QCOMPARE(velka::theme::logicalPixelSize(messenger->font()),
                 theme.textTheme.bodyMedium.size * scale);

        const QImage shot = hosted.window->grab().toImage();
        saveTestScreenshot(shot, QStringLiteral("notice_bar_%1_%2").arg(mode, sizeName(textSize)));
        const QRect bar = inWindow(messenger);
        // The bar lies against the bottom of the window: its last row is the window's last row.
        QCOMPARE(bar.bottom(), hosted.window->height() - 1);
        // Close to the left edge and just above the bottom, where the text doesn't reach, so the
        // bar's background is measured.
        QCOMPARE(pixel(shot, QPoint(3, bar.bottom() - 2)), theme.colorScheme.inverseSurface);
        QVERIFY(countColor(shot, bar, theme.colorScheme.onInverseSurface) > 20);
    }

    // While a notice shows, a theme switch fades its bar with everything else, and a new text
    // size resizes its text and its bar.
    void noticeBarFollowsWhileShown() {
        // Keeps one notice on screen through both changes. The manual clock never moves in this
        // test, so the notice can't run out in between.
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);
        const HostedRoot hosted = showHostedRoot();
        QVERIFY(hosted.root);
        NoticeMessenger *messenger = showFitNotice(hosted.root);
        const AppTheme light = buildTheme(Brightness::Light);
        const AppTheme dark = buildTheme(Brightness::Dark);
        // Takes a new picture and looks up the bar's place again on each call, since the colour
        // changes between the calls.
        const auto barColor = [&] {
            const QImage shot = hosted.window->grab().toImage();
            return pixel(shot, QPoint(3, inWindow(messenger).bottom() - 2));
        };
        QCOMPARE(barColor(), light.colorScheme.inverseSurface);

        hosted.root->themeModeProvider()->setThemeMode(ThemeMode::Dark);
        velka::theme::ThemeTransition *transition = hosted.root->themeScope()->transition();
        QVERIFY(transition->isRunning());
        // Held at 100 of 200 ms as in the dialog's test, so the bar has to show the exact midpoint
        // of the light and dark colours.
        transition->animation()->pause();
        transition->animation()->setCurrentTime(100);
        QCOMPARE(barColor(), velka::theme::lerpColor(light.colorScheme.inverseSurface,
                                                     dark.colorScheme.inverseSurface, 0.5));
        transition->animation()->setCurrentTime(200);
        QCOMPARE(barColor(), dark.colorScheme.inverseSurface);

        const int height = messenger->height();
        hosted.root->cardSettings()->setTextSize(4);
        // Step 4 has the factor 1.25. The change reaches the bar although it isn't a child of the
        // root.
        QCOMPARE(velka::theme::logicalPixelSize(messenger->font()),
                 dark.textTheme.bodyMedium.size * 1.25);
        QVERIFY2(messenger->height() > height, qPrintable(QString::number(messenger->height())));
        // The bar grows upwards: its height increases while its bottom edge stays on the last row
        // of its parent.
        QCOMPARE(messenger->geometry().bottom(), messenger->parentWidget()->height() - 1);
        QCOMPARE(messenger->currentText(),
                 QString::fromUtf8(velka::desktop::kFitUnavailableNotice));
    }

    // Each notice stays for its own duration on the clock, then the next one in line shows.
    void noticeBarHidesOnTheClock() {
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);
        const HostedRoot hosted = showHostedRoot();
        QVERIFY(hosted.root);
        NoticeMessenger *messenger = showFitNotice(hosted.root);
        // Shown while the first notice is still up, so it has to wait in line instead of replacing
        // it.
        messenger->showNotice(QStringLiteral("두 번째"), std::chrono::seconds(2));
        QSignalSpy hidden(messenger, &NoticeMessenger::noticeHidden);

        // The first notice lasts 4 seconds. At 3999 ms it must still be there, and the next
        // millisecond ends it.
        clock.advance(std::chrono::milliseconds(3999));
        QCOMPARE(messenger->currentText(),
                 QString::fromUtf8(velka::desktop::kFitUnavailableNotice));
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(messenger->currentText(), QStringLiteral("두 번째"));
        QVERIFY(messenger->isVisible());
        // The second notice's 2 seconds count from the moment it appeared, not from when it was
        // added: it was queued at 0, shown at 4000 and must be gone at 6000.
        clock.advance(std::chrono::milliseconds(2000));
        QCOMPARE(hidden.count(), 2);
        QVERIFY(messenger->currentText().isEmpty());
        QVERIFY(!messenger->isVisible());
        // No timer may be left once the line is empty. This count covers the whole clock, so
        // another timer started by the root would break it.
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // Qt's own controls speak Korean.
    void qtControlsAreKorean() {
        const auto root = showRoot();
        QVERIFY(root);
        // The box has no parent, so its Korean label can't be inherited from the root and has to
        // come from a setting that covers the whole application.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("취소"));
        QCOMPARE(root->locale().language(), QLocale::Korean);
        QCOMPARE(root->locale().territory(), QLocale::SouthKorea);
    }
};

// Creates a full QApplication, which widgets need; the preferences tests manage without one.
QTEST_MAIN(AppearanceScreensTest)
#include "test_appearance_screens.moc"
