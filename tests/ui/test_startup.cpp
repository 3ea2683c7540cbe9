#include "font_loader.h"
#include "main_desktop.h"
#include "screenshot_dir.h"
#include "theme/font_family.h"
#include "theme/text_theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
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

    // With the files registered (by the test above): a font asks only for families that are
    // there, and draws the same pixels as one asking for the theme's families as named.
    void fontsAskOnlyForInstalledFamilies_data() {
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QStringList>("requested");
        const QString noto = QStringLiteral("Noto Sans KR");
        const QString malgun = QLatin1String(velka::theme::kFallbackFontFamily);
        const QString product = QLatin1String(velka::theme::kFontFamily);
        const bool malgunThere = QFontDatabase::families().contains(malgun);
        QTest::newRow("the theme's")
            << QStringList{product, malgun}
            << (malgunThere ? QStringList{noto, malgun} : QStringList{noto});
        QTest::newRow("the files' own name") << QStringList{noto} << QStringList{noto};
        QTest::newRow("twice") << QStringList{noto, product} << QStringList{noto};
        QTest::newRow("none installed") << QStringList{QStringLiteral("No Such Family")}
                                        << QStringList{QStringLiteral("No Such Family")};
    }

    void fontsAskOnlyForInstalledFamilies() {
        QFETCH(QStringList, named);
        QFETCH(QStringList, requested);
        // Families are told apart regardless of case, as the font database does.
        QCOMPARE(velka::theme::requestedFamilies(named).join(u',').toLower(),
                 requested.join(u',').toLower());

        const QString text = QStringLiteral("벨카 주도테마 +3.21% 1,234억 ABC");
        for (const int weight : {400, 500, 700}) {
            const velka::theme::TextStyle style{.size = 15, .weight = weight, .color = Qt::black};
            const QFont asked = style.font(named);
            QFont asNamed = asked;
            asNamed.setFamilies(named);
            const auto drawn = [&text](const QFont &font) {
                QImage image(420, 40, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setFont(font);
                painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
                return image;
            };
            QVERIFY2(drawn(asked) == drawn(asNamed), qPrintable(QString::number(weight)));
        }
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
