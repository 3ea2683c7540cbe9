#include "font_loader.h"
#include "main_desktop.h"
#include "screenshot_dir.h"
#include "theme/font_family.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class StartupTest : public QObject {
    Q_OBJECT

    static bool familyRegistered() {
        return QFontDatabase::families().contains(QStringLiteral("Noto Sans KR"));
    }

    QTemporaryDir preferences_;

private slots:
    // The root reads the appearance preferences: keep the user's own out of reach.
    void initTestCase() {
        QVERIFY(preferences_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_.path());
    }

    // Runs first: nothing may be registered yet.
    void folderMissingOneWeightRegistersNothing() {
        QTemporaryDir dir;
        const QString source = velka::fontFolderBesideExecutable();
        for (const char *weight : {"Regular", "Bold"}) {
            const QString name = QStringLiteral("/NotoSansKR-%1.ttf").arg(QLatin1String(weight));
            QVERIFY(QFile::copy(source + name, dir.path() + name));
        }
        QVERIFY(!velka::loadFontFamily(dir.path()));
        QVERIFY(!familyRegistered());
        // The code's family name then resolves to a fallback, never to the partial family.
        QVERIFY(QFontInfo(QFont(QLatin1String(velka::theme::kFontFamily))).family() !=
                QStringLiteral("Noto Sans KR"));
    }

    void damagedFileRegistersNothing() {
        QTemporaryDir dir;
        const QString source = velka::fontFolderBesideExecutable();
        for (const char *weight : {"Regular", "Medium"}) {
            const QString name = QStringLiteral("/NotoSansKR-%1.ttf").arg(QLatin1String(weight));
            QVERIFY(QFile::copy(source + name, dir.path() + name));
        }
        QFile broken(dir.path() + QStringLiteral("/NotoSansKR-Bold.ttf"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a font at all");
        broken.close();
        QVERIFY(!velka::loadFontFamily(dir.path()));
        QVERIFY(!familyRegistered());
    }

    void startupShowsTheKoreanLineInNotoSansKR() {
        QWidget window;
        window.resize(960, 540);
        auto *content = new QWidget(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);

        // The settings are loaded inside the library, which returns 0 only once the root shows.
        QCOMPARE(velka::app::main(content, {}), 0);
        QCOMPARE(QLocale().language(), QLocale::Korean);
        // Every window shows our application icon: drawn, not an empty picture.
        const QImage icon = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixelColor(32, 32).alpha() == 255);

        // All three weights came from the files beside the executable.
        QVERIFY(familyRegistered());
        const QStringList styles = QFontDatabase::styles(QStringLiteral("Noto Sans KR"));
        for (const char *style : {"Regular", "Medium", "Bold"})
            QVERIFY2(styles.contains(QLatin1String(style)), style);

        // The sign-in screen's Korean tagline.
        auto *line = window.findChild<QLabel *>(QStringLiteral("gateTagline"));
        QVERIFY(line);
        QCOMPARE(QFontInfo(line->font()).family(), QStringLiteral("Noto Sans KR"));
        for (const QChar c : line->text())
            QVERIFY2(QFontMetrics(line->font()).inFont(c), qPrintable(QString(c)));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        saveTestScreenshot(shot, QStringLiteral("startup_first_screen_light"));

        // The light surface fills the window, and the line is drawn in a dark ink.
        QCOMPARE(shot.pixelColor(5, 5), QColor(0xFFFFFF));
        const QRect textArea(line->mapTo(&window, QPoint(0, 0)), line->size());
        int inked = 0;
        for (int y = textArea.top(); y < textArea.bottom(); ++y)
            for (int x = textArea.left(); x < textArea.right(); ++x)
                inked += shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio())
                             .lightness() < 128;
        QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
