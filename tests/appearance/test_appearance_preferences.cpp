/*
 * Checks how the theme mode and the card settings are loaded from and saved to a settings file,
 * using real files in a temporary folder. A PreferencesFixture has to exist before the provider or
 * settings object under test, because it decides where QSettings looks and collects the console
 * lines. Constructing such an object only queues its load, so a test calls settle() before it
 * checks loaded values. The tests then compare the value in memory, the number of changed signals,
 * the printed lines and what the file holds.
 */
#include "console_log.h"
#include "providers/card_settings.h"
#include "providers/preferences_store.h"
#include "providers/theme_mode_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using velka::providers::CardSettings;
using velka::providers::ThemeMode;
using velka::providers::ThemeModeProvider;

// Needed for the ThemeMode column below: QTest stores and fetches row values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(ThemeMode)

// Each test gets its own preferences folder, so the store's file is new and nothing is cached.
class PreferencesFixture {
public:
    // setPath() affects only QSettings objects created after it, so the fixture comes first in
    // each test. The sink lambda keeps a pointer to this fixture, which is why the old sink is
    // remembered and put back.
    PreferencesFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        previousSink_ = velka::setConsoleSink([this](const QString &line) { lines_ << line; });
    }
    // The destructor body runs while lines_ still exists, so no console line can reach the lambda
    // after its list is gone.
    ~PreferencesFixture() { velka::setConsoleSink(previousSink_); }

    // This is the path QSettings builds on Unix for the native format: folder, organisation, then
    // application name with ".conf". It has to agree with the two names passed in stored().
    [[nodiscard]] QString filePath() const {
        return dir_.path() + QStringLiteral("/Velka/Velka PC.conf");
    }

    // The store as another program would have left it.
    void writeRaw(const QByteArray &lines) const {
        // QFile creates a missing file but not a missing folder.
        QDir().mkpath(dir_.path() + QStringLiteral("/Velka"));
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QSettings keeps keys without a group under [General], so a line such as
        // app_theme_mode=dark is read back under the plain key app_theme_mode.
        file.write("[General]\n" + lines);
    }

    // A file that can't be opened gives an empty array, the same result as an empty file.
    [[nodiscard]] QByteArray readRaw() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What a fresh reader finds under key right now.
    [[nodiscard]] QVariant stored(const char *key) const {
        // An absent key gives an invalid QVariant. The setter tests use that to tell "not stored
        // yet" from a stored value.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velka"),
                           QStringLiteral("Velka PC"));
        return settings.value(QLatin1String(key));
    }

    // A folder where the file should be: every read and write of the store fails.
    void breakStore() const { QVERIFY(QDir().mkpath(filePath())); }

    [[nodiscard]] const QStringList &lines() const { return lines_; }

private:
    // Deletes the folder and its contents along with the fixture, so values stored by one test
    // don't reach the next.
    QTemporaryDir dir_;
    QStringList lines_;
    velka::ConsoleSink previousSink_;
};

// Lets the queued load run.
static void settle() {
    QCoreApplication::processEvents();
}

// QTest runs each private slot as a test. A slot whose name ends in _data fills the table first,
// and its partner then runs once per row.
class AppearancePreferencesTest : public QObject {
    Q_OBJECT

private slots:
    // Only the exact lower-case words are recognised: "dark" gives Dark, while "Dark", "sepia", an
    // empty value and a missing key all end at Light.
    void themeModeLoading_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("dark") << QByteArray("app_theme_mode=dark\n") << ThemeMode::Dark;
        QTest::newRow("light") << QByteArray("app_theme_mode=light\n") << ThemeMode::Light;
        QTest::newRow("system") << QByteArray("app_theme_mode=system\n") << ThemeMode::System;
        QTest::newRow("other case") << QByteArray("app_theme_mode=Dark\n") << ThemeMode::Light;
        QTest::newRow("unknown word") << QByteArray("app_theme_mode=sepia\n") << ThemeMode::Light;
        QTest::newRow("empty") << QByteArray("app_theme_mode=\n") << ThemeMode::Light;
        QTest::newRow("absent") << QByteArray("other=1\n") << ThemeMode::Light;
    }
    void themeModeLoading() {
        QFETCH(QByteArray, stored);
        QFETCH(ThemeMode, expected);
        PreferencesFixture store;
        store.writeRaw(stored);
        const QByteArray before = store.readRaw();

        ThemeModeProvider provider;
        // Attaching the spy after construction still catches the load's signal, because the load
        // waits in the event queue until settle().
        QSignalSpy notified(&provider, &ThemeModeProvider::changed);
        QCOMPARE(provider.themeMode(), ThemeMode::Light); // the default until the load ran
        settle();
        QCOMPARE(provider.themeMode(), expected);
        QCOMPARE(notified.count(), 1);     // also when the loaded mode equals the default
        QCOMPARE(store.readRaw(), before); // loading never writes back
        QVERIFY(store.lines().isEmpty());
    }

    // Two ways for a load to fail: a store that can't be read, and a value of the wrong type.
    // QSettings splits an unquoted value at its comma, so "dark, light" becomes a string list.
    void themeModeLoadFailureKeepsTheMode_data() {
        QTest::addColumn<bool>("brokenStore");
        QTest::newRow("unreadable store") << true;
        QTest::newRow("not a string") << false;
    }
    // A failed load differs from an unknown word. The unknown word falls back to Light and still
    // notifies once, while a failure leaves the mode alone, sends no signal and prints one line.
    void themeModeLoadFailureKeepsTheMode() {
        QFETCH(bool, brokenStore);
        PreferencesFixture store;
        if (brokenStore)
            store.breakStore();
        else
            store.writeRaw("app_theme_mode=dark, light\n"); // read back as a list
        ThemeModeProvider provider;
        QSignalSpy notified(&provider, &ThemeModeProvider::changed);
        settle();
        QCOMPARE(provider.themeMode(), ThemeMode::Light);
        QCOMPARE(notified.count(), 0);
        QCOMPARE(store.lines().size(), 1);
        QVERIFY2(store.lines().first().startsWith(QStringLiteral("다크모드 설정 로드 실패: ")),
                 qPrintable(store.lines().first()));
        // Longer than the prefix alone, so the line must also carry some text about the cause.
        QVERIFY(store.lines().first().size() > QStringLiteral("다크모드 설정 로드 실패: ").size());
    }

    // The screens change before the store is written; the same mode again does nothing.
    void setThemeModeNotifiesThenStores() {
        PreferencesFixture store;
        ThemeModeProvider provider;
        settle();
        // Loading from an absent file must not create it.
        QVERIFY(!QFile::exists(store.filePath()));

        QVariant storedWhenNotified;
        // Records what the store holds at the moment of the signal, which proves the order. On the
        // change to System the key is still missing, and on the later change to Dark the store
        // still says "system".
        connect(&provider, &ThemeModeProvider::changed, this,
                [&] { storedWhenNotified = store.stored(ThemeModeProvider::kKey); });
        QSignalSpy notified(&provider, &ThemeModeProvider::changed);

        // Light is already the current mode, so this call must neither notify nor create the file.
        provider.setThemeMode(ThemeMode::Light);
        QCOMPARE(notified.count(), 0);
        QVERIFY(!QFile::exists(store.filePath()));

        provider.setThemeMode(ThemeMode::System);
        QCOMPARE(notified.count(), 1);
        QVERIFY(!storedWhenNotified.isValid());
        QCOMPARE(store.stored(ThemeModeProvider::kKey).toString(), QStringLiteral("system"));

        // Read back by the next run as system.
        ThemeModeProvider nextRun;
        settle();
        QCOMPARE(nextRun.themeMode(), ThemeMode::System);

        provider.setThemeMode(ThemeMode::Dark);
        QCOMPARE(storedWhenNotified.toString(), QStringLiteral("system"));
        QCOMPARE(store.stored(ThemeModeProvider::kKey).toString(), QStringLiteral("dark"));
        QVERIFY(store.lines().isEmpty());
    }

    // A failed write doesn't undo the choice: the signal goes out, the mode stays Dark for this
    // run, and a second line joins the one printed by the failed load.
    void themeModeStoreFailureIsPrintedAndTheModeStays() {
        PreferencesFixture store;
        store.breakStore();
        ThemeModeProvider provider;
        settle(); // the load fails as well, and says so
        QCOMPARE(store.lines().size(), 1);

        QSignalSpy notified(&provider, &ThemeModeProvider::changed);
        provider.setThemeMode(ThemeMode::Dark);
        QCOMPARE(notified.count(), 1);
        QCOMPARE(provider.themeMode(), ThemeMode::Dark);
        QCOMPARE(store.lines().size(), 2);
        QVERIFY2(store.lines().last().startsWith(QStringLiteral("다크모드 설정 저장 실패: ")),
                 qPrintable(store.lines().last()));
    }

    // Stocks per card may be 3 to 5 and the text size 0 to 4; a rejected value leaves the
    // defaults, 4 and 2. In these rows each accepted value adds one signal: 5 with 0 gives two,
    // while 6 with 3 gives one, since only the 3 is taken.
    void cardSettingsLoading_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("stocksPerCard");
        QTest::addColumn<int>("textSize");
        QTest::addColumn<int>("notifications");
        QTest::newRow("both valid")
            << QByteArray("desktop_stocks_per_card=5\ndesktop_text_size=0\n") << 5 << 0 << 2;
        QTest::newRow("edges") << QByteArray("desktop_stocks_per_card=3\ndesktop_text_size=4\n")
                               << 3 << 4 << 2;
        QTest::newRow("six stocks ignored")
            << QByteArray("desktop_stocks_per_card=6\ndesktop_text_size=3\n") << 4 << 3 << 1;
        QTest::newRow("two stocks ignored")
            << QByteArray("desktop_stocks_per_card=2\n") << 4 << 2 << 0;
        QTest::newRow("text size 5 ignored") << QByteArray("desktop_text_size=5\n") << 4 << 2 << 0;
        QTest::newRow("negative ignored") << QByteArray("desktop_text_size=-1\n") << 4 << 2 << 0;
        QTest::newRow("not a number")
            << QByteArray("desktop_stocks_per_card=many\n") << 4 << 2 << 0;
        QTest::newRow("a real") << QByteArray("desktop_stocks_per_card=4.0\n") << 4 << 2 << 0;
        QTest::newRow("a list") << QByteArray("desktop_text_size=1, 2\n") << 4 << 2 << 0;
        QTest::newRow("absent") << QByteArray() << 4 << 2 << 0;
    }
    void cardSettingsLoading() {
        QFETCH(QByteArray, stored);
        QFETCH(int, stocksPerCard);
        QFETCH(int, textSize);
        QFETCH(int, notifications);
        PreferencesFixture store;
        store.writeRaw(stored);
        // Taken before loading, so that the last comparison shows that rejected values stay in the
        // file as they were.
        const QByteArray before = store.readRaw();

        CardSettings settings;
        QSignalSpy notified(&settings, &CardSettings::changed);
        QCOMPARE(settings.stocksPerCard(), 4);
        QCOMPARE(settings.textSize(), 2);
        settle();
        QCOMPARE(settings.stocksPerCard(), stocksPerCard);
        QCOMPARE(settings.textSize(), textSize);
        QCOMPARE(notified.count(), notifications);
        QCOMPARE(store.readRaw(), before);
    }

    void cardSettingsSetters() {
        PreferencesFixture store;
        CardSettings settings;
        settle();
        QSignalSpy notified(&settings, &CardSettings::changed);
        QVariant storedWhenNotified;
        connect(&settings, &CardSettings::changed, this,
                [&] { storedWhenNotified = store.stored(CardSettings::kTextSizeKey); });

        // Neither the current value nor one out of range notifies or writes.
        settings.setStocksPerCard(4);
        settings.setStocksPerCard(6);
        settings.setStocksPerCard(2);
        settings.setTextSize(5);
        settings.setTextSize(-1);
        settings.setTextSize(2);
        QCOMPARE(notified.count(), 0);
        QVERIFY(!QFile::exists(store.filePath()));

        settings.setTextSize(3);
        QCOMPARE(notified.count(), 1);
        QVERIFY(!storedWhenNotified.isValid()); // notified before it was stored
        QCOMPARE(store.stored(CardSettings::kTextSizeKey).toInt(), 3);
        // Step 3 is the one labelled "크게" (large).
        QCOMPARE(settings.textSizeStep().label, QStringView(u"크게"));

        settings.setStocksPerCard(5);
        QCOMPARE(notified.count(), 2);
        QCOMPARE(store.stored(CardSettings::kStocksPerCardKey).toInt(), 5);

        CardSettings nextRun;
        settle();
        QCOMPARE(nextRun.stocksPerCard(), 5);
        QCOMPARE(nextRun.textSize(), 3);
    }

    // A choice made before the load finished is what the load then finds in the store.
    void choiceBeforeLoadIsKept() {
        PreferencesFixture store;
        store.writeRaw("desktop_stocks_per_card=5\napp_theme_mode=dark\n");
        CardSettings settings;
        ThemeModeProvider provider;
        settings.setStocksPerCard(3);
        provider.setThemeMode(ThemeMode::System);
        settle();
        QCOMPARE(settings.stocksPerCard(), 3);
        QCOMPARE(provider.themeMode(), ThemeMode::System);
    }
};

// A QCoreApplication is enough here, because no test creates a widget. The .moc include below is
// needed since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AppearancePreferencesTest)
#include "test_appearance_preferences.moc"
