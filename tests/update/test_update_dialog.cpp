// The update dialog and the check around the first screen, on the real root against velka-sim:
// the dialog's states and texts, the installation folder probe, the attempt recorded before
// the apply step, a stalled download on the clock, and when the check opens the dialog.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/update/update_check.h"
#include "desktop/update/update_dialog.h"
#include "font_loader.h"
#include "pixel_checks.h"
#include "providers/preferences_store.h"
#include "screenshot_dir.h"
#include "theme/theme_scope.h"
#include "themed_root.h"
#include "widgets/linear_progress_bar.h"
#include "widgets/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::desktop::LinearProgressBar;
using velka::desktop::OverlayRoute;
using velka::desktop::UpdateCheck;
using velka::desktop::UpdateDialog;
using velka::desktop::UpdateInstallation;
using velka::models::AppUpdate;
using velka::theme::Brightness;

namespace {

constexpr char kOffered[] = "1.0.99+131";

QStringList workFolders(const QString &temp) {
    return QDir(temp).entryList({QStringLiteral("velka_update_*")}, QDir::Dirs | QDir::Hidden);
}

QString brightnessName(Brightness brightness) {
    return brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    QTemporaryDir preferences_;
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<velka::app::VelkaDesktopApp> root_;
    QStringList applied_;
    std::optional<QString> applyError_;

    QString appFolder() const { return scratch_->filePath(QStringLiteral("app")); }
    QString tempFolder() const { return scratch_->filePath(QStringLiteral("temp")); }

    UpdateInstallation installation(const QString &folder = {}) {
        UpdateInstallation installation;
        installation.appFolder = folder.isEmpty() ? appFolder() : folder;
        installation.tempFolder = tempFolder();
        installation.applyAndRestart = [this](const QString &work) {
            applied_ << work;
            return applyError_;
        };
        return installation;
    }

    AppUpdate offer() const { return fixture_.offeredUpdate(); }

    bool showRoot(Brightness brightness) {
        root_.reset();
        // The root's own check finds nothing: no update locations until the root is up.
        fixture_.loadSettings();
        root_ = showThemedRoot({900, 640}, brightness);
        if (root_ == nullptr)
            return false;
        fixture_.loadSettings(fixture_.updateSettings());
        return true;
    }

    UpdateDialog *openDialog(bool autoStart, const UpdateInstallation &where) {
        OverlayRoute *route = UpdateDialog::open(root_->firstScreen(), offer(), autoStart, where);
        return route != nullptr ? qobject_cast<UpdateDialog *>(route->content()) : nullptr;
    }

    UpdateDialog *shownDialog() const {
        const auto routes = root_->overlayHost()->openRoutes();
        return routes.isEmpty() ? nullptr : qobject_cast<UpdateDialog *>(routes.last()->content());
    }

    void shoot(const QString &state, Brightness brightness) {
        QCoreApplication::processEvents();
        saveTestScreenshot(
            root_->grab().toImage(),
            QStringLiteral("update_dialog_%1_%2").arg(state, brightnessName(brightness)));
    }

    int archiveRequests() const {
        int count = 0;
        for (const auto &request : fixture_.sim->requests())
            count += request.endpoint.endsWith(u"-archive");
        return count;
    }

    QString attempted() const {
        return velka::providers::openPreferences()
            .value(QLatin1String(velka::desktop::kUpdateAttemptedKey))
            .toString();
    }

private slots:
    void initTestCase() {
        QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_.path());
        velka::sim::SimOptions options;
        options.offerVersion = QString::fromLatin1(kOffered);
        QVERIFY(fixture_.start(options));
    }

    void init() {
        fixture_.sim->resetFaults();
        fixture_.sim->clearRequests();
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(appFolder()) && QDir().mkpath(tempFolder()));
        applied_.clear();
        applyError_.reset();
        velka::providers::openPreferences().remove(
            QLatin1String(velka::desktop::kUpdateAttemptedKey));
        QVERIFY(showRoot(Brightness::Light));
    }

    void cleanup() { root_.reset(); }
    void cleanupTestCase() { fixture_.stop(); }

    // Every state a user can see, in both themes: the question, each failure under it, the
    // download filling the bar, and the unpacking that cannot be measured.
    void statesInBothThemes_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void statesInBothThemes() {
        QFETCH(Brightness, brightness);
        QVERIFY(showRoot(brightness));
        const auto &scheme = velka::theme::ThemeScope::themeOf(root_.get()).colorScheme;

        // The question: the version without its build number, both actions.
        UpdateDialog *dialog = openDialog(false, installation());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->width(), UpdateDialog::Metrics::width);
        QCOMPARE(dialog->messageLabel()->text(),
                 QStringLiteral("버전 1.0.99(으)로 업데이트할까요?"));
        QVERIFY(dialog->laterButton()->isVisible() && dialog->updateButton()->isVisible());
        QVERIFY(!dialog->errorLabel()->isVisible() && !dialog->progressBar()->isVisible());
        shoot(QStringLiteral("idle"), brightness);

        // The download under way: a bar filling up, nothing to press.
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), "stall:600000"));
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->progress().value_or(0) > 0, 10000);
        QVERIFY(dialog->isBusy());
        QCOMPARE(dialog->messageLabel()->text(), UpdateDialog::kBusyText);
        QVERIFY(dialog->progressBar()->isVisible() && !dialog->laterButton()->isVisible());
        QVERIFY(*dialog->progressBar()->value() < 1.0);
        shoot(QStringLiteral("downloading"), brightness);
        // No click outside and no Escape ends it.
        QTest::mouseClick(root_.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(shownDialog(), Qt::Key_Escape);
        QCOMPARE(shownDialog(), dialog);
        root_->overlayHost()->openRoutes().last()->close();
        QTRY_VERIFY(root_->overlayHost()->openRoutes().isEmpty());

        // A failed download: the question again, the message in the error colour under it.
        fixture_.sim->resetFaults();
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), "malformed"));
        dialog = openDialog(true, installation());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QCOMPARE(dialog->errorLabel()->text(), UpdateDialog::kFailedText);
        QVERIFY(dialog->errorLabel()->isVisible() && dialog->updateButton()->isVisible());
        QCOMPARE(dialog->errorLabel()->palette().color(QPalette::WindowText).rgb(),
                 scheme.error.rgb());
        shoot(QStringLiteral("failed"), brightness);
        root_->overlayHost()->openRoutes().last()->close();

        // The installation folder cannot be written.
        dialog = openDialog(true, installation(QStringLiteral("/proc/self")));
        QCOMPARE(dialog->errorLabel()->text(), UpdateDialog::kReadOnlyText);
        shoot(QStringLiteral("read_only"), brightness);
        root_->overlayHost()->openRoutes().last()->close();

        // Downloaded and unpacked: the bar runs on until the application ends.
        fixture_.sim->resetFaults();
        dialog = openDialog(true, installation());
        QTRY_COMPARE_WITH_TIMEOUT(applied_.size(), 1, 10000);
        QVERIFY(dialog->isBusy());
        QCOMPARE(dialog->progress(), std::nullopt);
        QCOMPARE(dialog->progressBar()->value(), std::nullopt);
        QTest::qWait(500); // the sweeping segment part way across
        shoot(QStringLiteral("unpacking"), brightness);
    }

    // "나중에" closes the dialog and nothing is fetched.
    void laterCloses() {
        UpdateDialog *dialog = openDialog(false, installation());
        QVERIFY(dialog != nullptr);
        QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(root_->overlayHost()->openRoutes().isEmpty());
        QCOMPARE(archiveRequests(), 0);
    }

    // A folder nobody may write to is found before anything is downloaded. Permission bits do
    // not bind the superuser, so then a folder no one can create files in stands for it.
    void readOnlyFolderDownloadsNothing() {
        QString folder = QStringLiteral("/proc/self");
        if (::geteuid() != 0) {
            folder = appFolder();
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        UpdateDialog *dialog = openDialog(true, installation(folder));
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->error(), UpdateDialog::kReadOnlyText);
        QTest::qWait(50);
        QCOMPARE(archiveRequests(), 0);
        QCOMPARE(workFolders(tempFolder()), QStringList());
        QCOMPARE(attempted(), QString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The probe creates a file of its own only: whatever stands at its name is neither
    // emptied nor followed, and a leftover does not make the folder read-only for good.
    void probeWritesOnlyItsOwnFile_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("writable");
        QTest::newRow("nothing there") << "" << true;
        QTest::newRow("a probe left behind") << "file" << true;
        QTest::newRow("a link to a file elsewhere") << "link" << true;
        QTest::newRow("a link to no file yet") << "dangling" << true;
        QTest::newRow("a folder of that name") << "folder" << false;
    }
    void probeWritesOnlyItsOwnFile() {
        QFETCH(QString, existing);
        QFETCH(bool, writable);
        const QString probe = QDir(appFolder()).filePath(QStringLiteral(".update_probe"));
        const QString elsewhere = scratch_->filePath(QStringLiteral("elsewhere"));
        if (existing == u"file" || existing == u"link") {
            QFile file(existing == u"file" ? probe : elsewhere);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
        }
        if (existing == u"link" || existing == u"dangling")
            QVERIFY(QFile::link(elsewhere, probe));
        if (existing == u"folder")
            QVERIFY(QDir().mkpath(probe));

        QCOMPARE(velka::desktop::canWriteAppFolder(appFolder()), writable);
        QCOMPARE(QFileInfo(probe).isSymbolicLink() || QFileInfo::exists(probe), !writable);
        if (existing == u"link") {
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), "kept");
        } else {
            QVERIFY(!QFileInfo::exists(elsewhere));
        }
    }

    // Verified and unpacked: the attempt is recorded, then the apply step gets the work folder.
    void successRecordsTheAttemptThenApplies() {
        UpdateDialog *dialog = openDialog(true, installation());
        QVERIFY(dialog->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(applied_.size(), 1, 10000);
        QCOMPARE(attempted(), QString::fromLatin1(kOffered));
        const QDir work(applied_.first());
        QCOMPARE(workFolders(tempFolder()), QStringList{work.dirName()});
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("files/Velka/velka"))).isExecutable());
        QVERIFY(!QFileInfo::exists(QDir(appFolder()).filePath(QStringLiteral(".update_probe"))));
    }

    // When the apply step cannot start, the user may try again; the work folder stays.
    void applyStepThatCannotStart() {
        applyError_ = QStringLiteral("cannot start the script");
        UpdateDialog *dialog = openDialog(true, installation());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QCOMPARE(dialog->error(), UpdateDialog::kFailedText);
        QCOMPARE(workFolders(tempFolder()).size(), 1);
    }

    // A body that stops arriving fails after 30 s on the clock, candidate after candidate.
    void stalledDownloadGivesUp() {
        ManualClock clock(QDateTime::currentDateTime());
        velka::clock::ScopedClock useClock(clock);
        QVERIFY(fixture_.fault(QStringLiteral("update-archive"), "stall:600000"));
        UpdateDialog *dialog = openDialog(true, installation());
        for (const char *endpoint : {"update-primary-archive", "update-secondary-archive"}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                fixture_.sim->lastRequest().endpoint == QLatin1String(endpoint), 10000);
            // The first piece of this candidate is written: its pause is being timed.
            QTRY_VERIFY_WITH_TIMEOUT(
                workFolders(tempFolder()).size() == 1 &&
                    QFileInfo(QDir(tempFolder())
                                  .filePath(workFolders(tempFolder()).first() + "/update.zip"))
                            .size() > 0,
                10000);
            clock.advance(29s);
            QTest::qWait(20);
            QVERIFY(dialog->isBusy());
            clock.advance(1s);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 5000);
        QCOMPARE(dialog->error(), UpdateDialog::kFailedText);
        QTRY_COMPARE(workFolders(tempFolder()), QStringList());
        QCOMPARE(applied_.size(), 0);
    }

    // The check: at start-up it installs unless this version was tried before; a version is
    // offered once per run, a newer one again; ticks wait while a dialog is open.
    void checkOpensTheDialogOncePerVersion_data() {
        QTest::addColumn<QString>("attemptedBefore");
        QTest::addColumn<bool>("installsAtStart");
        QTest::newRow("never tried: installs at once") << "" << true;
        QTest::newRow("tried before: asks first") << kOffered << false;
        QTest::newRow("another version tried") << "1.0.97+120" << true;
    }
    void checkOpensTheDialogOncePerVersion() {
        QFETCH(QString, attemptedBefore);
        QFETCH(bool, installsAtStart);
        if (!attemptedBefore.isEmpty())
            velka::providers::openPreferences().setValue(
                QLatin1String(velka::desktop::kUpdateAttemptedKey), attemptedBefore);
        ManualClock clock(QDateTime::currentDateTime());
        velka::clock::ScopedClock useClock(clock);

        AppUpdate found = offer();
        int finds = 0;
        const auto finder = [&](QObject *, std::function<void(std::optional<AppUpdate>)> done) {
            ++finds;
            done(found);
        };
        // Read-only, so that an installation that starts ends at once, visibly.
        auto *check = new UpdateCheck(new QWidget, finder, root_.get(),
                                      installation(QStringLiteral("/proc/self")));
        check->show();
        QTRY_VERIFY(shownDialog() != nullptr);
        QCOMPARE(finds, 1);
        QCOMPARE(shownDialog()->error().has_value(), installsAtStart);
        QCOMPARE(check->shownVersion(), QString::fromLatin1(kOffered));

        // Ten minutes with the dialog open: no second check.
        clock.advance(600s);
        QCOMPARE(finds, 1);
        QTest::mouseClick(shownDialog()->laterButton(), Qt::LeftButton);
        QTRY_VERIFY(!check->isChecking());

        // The same version is not offered again in this run.
        clock.advance(600s);
        QTRY_COMPARE(finds, 2);
        QTest::qWait(20);
        QCOMPARE(shownDialog(), nullptr);

        // A newer one is, and later checks always ask.
        found.version = QStringLiteral("1.0.100+140");
        clock.advance(600s);
        QTRY_VERIFY(shownDialog() != nullptr);
        QCOMPARE(finds, 3);
        QVERIFY(!shownDialog()->error().has_value());
        QCOMPARE(shownDialog()->messageLabel()->text(),
                 QStringLiteral("버전 1.0.100(으)로 업데이트할까요?"));
        delete check;
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // A version counts as offered only once its dialog has opened: with nowhere to open it,
    // a later check offers it again.
    void offeredOnlyOnceTheDialogOpened() {
        root_.reset(); // no overlay host anywhere
        int finds = 0;
        const auto finder = [&](QObject *, std::function<void(std::optional<AppUpdate>)> done) {
            ++finds;
            done(offer());
        };
        auto owned = std::make_unique<UpdateCheck>(new QWidget, finder, nullptr,
                                                   installation(QStringLiteral("/proc/self")));
        UpdateCheck *check = owned.get();
        check->check();
        QCOMPARE(finds, 1);
        QVERIFY(!check->isChecking());
        QCOMPARE(check->shownVersion(), std::nullopt);

        QVERIFY(showRoot(Brightness::Light));
        owned.release()->setParent(root_.get());
        check->check();
        QCOMPARE(finds, 2);
        QTRY_VERIFY(shownDialog() != nullptr);
        QCOMPARE(check->shownVersion(), QString::fromLatin1(kOffered));
    }
};

QTEST_MAIN(UpdateDialogTest)
#include "test_update_dialog.moc"
