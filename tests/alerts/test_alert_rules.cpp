/*
 * Checks the alert rules without opening a window. Table-driven tests hand pairs of boards to
 * findAlerts and compare the keys, texts and targets that come back; further tests cover the
 * Korean trading day, the pacing of notifications, and the stored switches and ledger. The rows of
 * a test come from the slot of the same name ending in _data. Tests of stored values plant them
 * with store() or AlertLedger::record and read them back through AlertSwitches and AlertLedger.
 */
#include "alert_board_fixture.h"
#include "desktop/alerts/alert_preferences.h"
#include "desktop/alerts/alert_rules.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velka::desktop::alerts;

// Lets the test tables carry boards and alert kinds, since column values travel as meta-types.
Q_DECLARE_METATYPE(Board)
Q_DECLARE_METATYPE(AlertKinds)

namespace {

// These four kinds on at once, for rows where an alert must stay away by rule and not because its
// kind is off.
const AlertKinds kAll =
    AlertKind::LimitUp | AlertKind::Surge | AlertKind::StarredTheme | AlertKind::TopThree;

// Keeps the order of the alerts, because the expected lists also fix which one comes first.
QStringList keysOf(const QList<Alert> &alerts) {
    QStringList keys;
    for (const Alert &alert : alerts)
        keys << alert.key;
    return keys;
}

} // namespace

class AlertRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;

    // Writes a raw value past AlertSwitches and AlertLedger, so a row can plant a value of any
    // type, readable or not. QSettings objects with the same scope and names share their values
    // within a process, so the next read sees it at once.
    static void store(const char *key, const QVariant &value) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velka"),
                           QStringLiteral("Velka PC"));
        settings.setValue(QLatin1String(key), value);
    }

private slots:
    void init() {
        // Held in a member because QTemporaryDir deletes its folder when destroyed, and the folder
        // has to last for the whole row.
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // Board before → board after → the keys of the alerts, in order.
    void findsAlerts_data() {
        QTest::addColumn<bool>("hasBefore");
        QTest::addColumn<Board>("before");
        QTest::addColumn<Board>("after");
        QTest::addColumn<bool>("marketOpen");
        QTest::addColumn<QList<qint64>>("starred");
        QTest::addColumn<AlertKinds>("enabled");
        QTest::addColumn<QStringList>("already");
        QTest::addColumn<QStringList>("expected");

        // The pair many rows share: A goes from 29.0 to 29.5 while B stays put. Together with the
        // 29.49 row below, this sets the edge of the box at 29.5, which itself counts as boxed.
        const Board under = {theme(1, {stock("A", 29.0), stock("B", 3.0)})};
        const Board boxed = {theme(1, {stock("A", 29.5), stock("B", 3.0)})};
        const QList<qint64> none;
        const QStringList nothing;

        // A key is the kind's number, a colon, and then the stock code, or t and the theme id. So
        // 1:A is the limit alert of stock A, 2:A its surge alert, 4:t7 the starred alert of theme
        // 7 and 8:t7 its top 3 alert.
        QTest::newRow("a stock reaches the box")
            << true << under << boxed << true << none << kDefaultAlertKinds << nothing
            << QStringList{"1:A"};
        QTest::newRow("just under the box") << true << under << Board{theme(1, {stock("A", 29.49)})}
                                            << true << none << kAll << nothing << nothing;
        QTest::newRow("boxed before and still boxed")
            << true << boxed << Board{theme(1, {stock("A", 29.9)})} << true << none << kAll
            << nothing << nothing;
        // A has no earlier rate to rise from and still alerts: it is enough that it was not boxed
        // on the board before.
        QTest::newRow("enters the board already boxed")
            << true << Board{theme(1, {stock("B", 3.0)})} << boxed << true << none
            << kDefaultAlertKinds << nothing << QStringList{"1:A"};
        // The comparison goes by stock, not by theme. A stood at 29.7 under theme 2, so finding it
        // boxed under theme 1 is no news.
        QTest::newRow("boxed in another theme before")
            << true << Board{theme(2, {stock("A", 29.7)})} << boxed << true << none
            << kDefaultAlertKinds << nothing << nothing;
        // The test body turns a false hasBefore into std::nullopt. With no earlier board to
        // compare, even a boxed stock stays quiet although its kind is on.
        QTest::newRow("first board after sign-in or a connection")
            << false << Board{} << boxed << true << none << kAll << nothing << nothing;
        QTest::newRow("snapshot while the market is closed")
            << true << under << boxed << false << none << kAll << nothing << nothing;
        QTest::newRow("already alerted today")
            << true << under << boxed << true << none << kAll << QStringList{"1:A"} << nothing;
        // What was told is remembered by key, so the surge alert of A does not silence its limit
        // alert.
        QTest::newRow("another kind alerted for the stock")
            << true << under << boxed << true << none << kAll << QStringList{"2:A"}
            << QStringList{"1:A"};
        QTest::newRow("switched off")
            << true << under << boxed << true << none << AlertKinds() << nothing << nothing;

        // At 12.0 the stock is far from the box, so the badge alone makes this alert.
        QTest::newRow("gains the surge badge")
            << true << under << Board{theme(1, {stock("A", 12.0, true)})} << true << none << kAll
            << nothing << QStringList{"2:A"};
        QTest::newRow("surge badge off by default")
            << true << under << Board{theme(1, {stock("A", 12.0, true)})} << true << none
            << kDefaultAlertKinds << nothing << nothing;
        QTest::newRow("keeps the surge badge") << true << Board{theme(1, {stock("A", 9.0, true)})}
                                               << Board{theme(1, {stock("A", 12.0, true)})} << true
                                               << none << kAll << nothing << nothing;
        // A brings two alerts, limit before surge, and its second listing under theme 2 adds none.
        // Theme 2 is new to the board and lands in second place, so 8:t2 follows the stocks of
        // theme 1.
        QTest::newRow("limit and surge at once, told once though listed twice")
            << true << under
            << Board{theme(1, {stock("A", 30.0, true)}), theme(2, {stock("A", 30.0, true)})} << true
            << none << kAll << nothing << QStringList{"1:A", "2:A", "8:t2"};

        // Fifth place is outside the top 3, so only the starred kind answers. The stocks that
        // ranked() makes stand at 1.0 without a badge, which keeps stock alerts out of these rows.
        QTest::newRow("starred theme enters the board")
            << true << ranked({1, 2, 3, 4}) << ranked({1, 2, 3, 4, 7}) << true << QList<qint64>{7}
            << kAll << nothing << QStringList{"4:t7"};
        // Theme 7 goes from fifth to second and satisfies both kinds, the starred one first. Theme
        // 3 slips to fourth, and a fall is not told.
        QTest::newRow("starred theme rises into the top 3")
            << true << ranked({1, 2, 3, 4, 7}) << ranked({1, 7, 2, 3, 4}) << true
            << QList<qint64>{7} << kAll << nothing << QStringList{"4:t7", "8:t7"};
        // Sixth to fourth is a rise, but a starred theme already on the board alerts only when it
        // crosses into the top 3.
        QTest::newRow("starred theme rises but stays below the top 3")
            << true << ranked({1, 2, 3, 4, 5, 7}) << ranked({1, 2, 3, 7, 4, 5}) << true
            << QList<qint64>{7} << kAll << nothing << nothing;
        QTest::newRow("starred theme climbs within the top 3")
            << true << ranked({1, 2, 7}) << ranked({7, 1, 2}) << true << QList<qint64>{7} << kAll
            << nothing << nothing;
        // A rise and an entry share the key 4:t7, so the one told in the morning covers this rise
        // as well. TopThree is left out of the enabled kinds, otherwise 8:t7 would still be due.
        QTest::newRow("starred theme alerted this morning")
            << true << ranked({1, 2, 3, 4, 7}) << ranked({1, 7, 2, 3, 4}) << true
            << QList<qint64>{7} << (kDefaultAlertKinds | AlertKind::StarredTheme)
            << QStringList{"4:t7"} << nothing;
        QTest::newRow("starred alerts off by default")
            << true << ranked({1, 2}) << ranked({1, 2, 7}) << true << QList<qint64>{7}
            << kDefaultAlertKinds << nothing << nothing;

        QTest::newRow("a theme enters the top 3 from off the board")
            << true << ranked({1, 2, 3}) << ranked({1, 9, 2, 3}) << true << none << kAll << nothing
            << QStringList{"8:t9"};
        // Theme 4 takes third place from theme 3, and only the arrival makes an alert.
        QTest::newRow("a theme climbs from 4th to 3rd and pushes another out")
            << true << ranked({1, 2, 3, 4}) << ranked({1, 2, 4, 3}) << true << none << kAll
            << nothing << QStringList{"8:t4"};
        // The entry without an id comes first and yields no alert. Themes 1 and 2 only move down
        // within the top 3, which is not an entry either.
        QTest::newRow("the entry without an id takes a top place")
            << true << ranked({1, 2, 3}) << Board{theme(std::nullopt), theme(1), theme(2)} << true
            << none << kAll << nothing << nothing;
        // Theme 5 keeps fourth place by its first listing, and the repeat in fifth changes
        // nothing.
        QTest::newRow("the same theme twice counts at its first place")
            << true << ranked({1, 2, 3, 5}) << ranked({1, 2, 3, 5, 5}) << true << none << kAll
            << nothing << nothing;

        // Order follows the places on the new board, not the kind or the id. Theme 4 jumps from
        // fourth to first, so its own alert leads and its stock B follows; then comes theme 1,
        // which has no alert itself, with the limit and surge of A.
        QTest::newRow("by rank, each theme before its stocks")
            << true << Board{theme(1, {stock("A", 5.0)}), theme(2), theme(3), theme(4)}
            << Board{theme(4, {stock("B", 29.8)}), theme(1, {stock("A", 29.6, true)}), theme(2),
                     theme(3)}
            << true << none << kAll << nothing << QStringList{"8:t4", "1:B", "1:A", "2:A"};
    }
    void findsAlerts() {
        QFETCH(bool, hasBefore);
        QFETCH(Board, before);
        QFETCH(Board, after);
        QFETCH(bool, marketOpen);
        QFETCH(QList<qint64>, starred);
        QFETCH(AlertKinds, enabled);
        QFETCH(QStringList, already);
        QFETCH(QStringList, expected);

        const BoardUpdate update{hasBefore ? std::optional<Board>(before) : std::nullopt, after,
                                 marketOpen};
        const AlertContext context{.starred = QSet<qint64>(starred.begin(), starred.end()),
                                   .enabled = enabled,
                                   .alreadyAlerted = QSet<QString>(already.begin(), already.end()),
                                   .stocksPerCard = 4};
        const QList<Alert> alerts = findAlerts(update, context);
        QCOMPARE(keysOf(alerts), expected);
        // Whatever findAlerts makes must also pass isAlertKey; the message names the key that did
        // not.
        for (const Alert &alert : alerts)
            QVERIFY2(isAlertKey(alert.key), qPrintable(alert.key));
    }

    // What a notification says and what a click on it opens.
    void describesAlerts_data() {
        QTest::addColumn<Board>("before");
        QTest::addColumn<Board>("after");
        QTest::addColumn<int>("stocksPerCard");
        QTest::addColumn<QList<qint64>>("starred");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("themeId"); // 0: none
        QTest::addColumn<QStringList>("codesOnCard");

        // With two stocks per card, the codes are A and B, and C is left out.
        QTest::newRow("limit: the stock, its rate and its theme")
            << Board{theme(3, {stock("A", 10), stock("B", 2), stock("C", 1)})}
            << Board{theme(3, {stock("A", 29.87), stock("B", 2), stock("C", 1)})} << 2
            << QList<qint64>() << QStringLiteral("종목A")
            << QStringLiteral("상한가 근접 +29.87% · 테마3") << qint64(3) << QStringList{"A", "B"};
        // The first listing of A has no theme id, so theme 3 further down supplies both the name
        // in the body and the theme to open.
        QTest::newRow("surge under the first theme with an id")
            << Board{theme(3, {stock("A", 10)})}
            << Board{theme(std::nullopt, {stock("A", 12.3, true)}),
                     theme(3, {stock("A", 12.3, true)})}
            << 4 << QList<qint64>() << QStringLiteral("종목A")
            << QStringLiteral("급증 +12.30% · 테마3") << qint64(3) << QStringList{"A"};
        // No theme with an id lists Z, so the body takes the name of the entry without one. There
        // is no theme to open and no card, hence 0 and an empty list.
        QTest::newRow("surge only among stocks of no theme")
            << Board{theme(3)} << Board{theme(3), theme(std::nullopt, {stock("Z", 8, true)})} << 4
            << QList<qint64>() << QStringLiteral("종목Z")
            << QStringLiteral("급증 +8.00% · 테마 외 급등주") << qint64(0) << QStringList();
        // The average covers only the stocks on the card: (4 + 2) / 2 gives +3.00%, while counting
        // C as well would give +5.00%.
        QTest::newRow("a theme into the top 3: its place and the card's average")
            << ranked({1, 2, 3})
            << Board{theme(1), theme(8, {stock("A", 4), stock("B", 2), stock("C", 9)}), theme(2)}
            << 2 << QList<qint64>() << QStringLiteral("테마8")
            << QStringLiteral("주도테마 2위에 올랐습니다 · 평균 +3.00%") << qint64(8)
            << QStringList{"A", "B"};
        QTest::newRow("a starred theme enters the board")
            << ranked({1, 2, 3, 4}) << ranked({1, 2, 3, 4, 7}) << 4 << QList<qint64>{7}
            << QStringLiteral("테마7")
            << QStringLiteral("관심 테마가 주도테마 5위에 들어왔습니다 · 평균 +1.00%") << qint64(7)
            << QStringList{"Q7"};
        // The same kind as the row above but worded as a rise, because theme 7 was already on the
        // board in fifth place.
        QTest::newRow("a starred theme rises into the top 3")
            << ranked({1, 2, 3, 4, 7}) << ranked({1, 2, 7, 3, 4}) << 4 << QList<qint64>{7}
            << QStringLiteral("테마7")
            << QStringLiteral("관심 테마가 3위에 올랐습니다 · 평균 +1.00%") << qint64(7)
            << QStringList{"Q7"};
    }
    void describesAlerts() {
        QFETCH(Board, before);
        QFETCH(Board, after);
        QFETCH(int, stocksPerCard);
        QFETCH(QList<qint64>, starred);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(qint64, themeId);
        QFETCH(QStringList, codesOnCard);
        const QList<Alert> alerts = findAlerts(
            {before, after, true}, {.starred = QSet<qint64>(starred.begin(), starred.end()),
                                    .enabled = kAll,
                                    .alreadyAlerted = {},
                                    .stocksPerCard = stocksPerCard});
        // Only the first alert is compared, so each row relies on the order of findAlerts. In the
        // last row a top 3 alert is due as well, and the starred one has to come before it.
        QVERIFY(!alerts.isEmpty());
        QCOMPARE(alerts.first().title, title);
        QCOMPARE(alerts.first().body, body);
        QCOMPARE(alerts.first().themeId.value_or(0), themeId);
        QCOMPARE(alerts.first().codesOnCard, codesOnCard);
    }

    // The trading day is the date in Korea, whatever the machine's zone.
    void tradingDayIsKoreas_data() {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDate>("day");
        QTest::newRow("Korean morning") << korea(2026, 3, 2, 9) << QDate(2026, 3, 2);
        // Korea is nine hours ahead of UTC, so 15:30 UTC is 00:30 on the 3rd, while 14:59 in the
        // next row is 23:59 on the 2nd.
        QTest::newRow("UTC evening is the next Korean day")
            << QDateTime(QDate(2026, 3, 2), QTime(15, 30), Qt::UTC) << QDate(2026, 3, 3);
        QTest::newRow("UTC before 15:00 is the same day")
            << QDateTime(QDate(2026, 3, 2), QTime(14, 59), Qt::UTC) << QDate(2026, 3, 2);
        // 11:00 at five hours behind UTC is 16:00 UTC, which is 01:00 on the 3rd in Korea.
        QTest::newRow("New York afternoon")
            << QDateTime(QDate(2026, 3, 2), QTime(11, 0), QTimeZone(-5 * 3600))
            << QDate(2026, 3, 3);
    }
    void tradingDayIsKoreas() {
        QFETCH(QDateTime, moment);
        QFETCH(QDate, day);
        QCOMPARE(tradingDay(moment), day);
    }

    // At most one notification per gap; what waits goes out as one "외 N건".
    void pacesNotifications_data() {
        QTest::addColumn<QList<int>>("seconds"); // when each batch of alerts arrives
        QTest::addColumn<QList<int>>("counts");  // how many alerts each brings
        QTest::addColumn<QStringList>("shown");  // what take() gives right then ("" = nothing)
        QTest::newRow("one alone") << QList<int>{0} << QList<int>{1} << QStringList{"a1"};
        QTest::newRow("four at once") << QList<int>{0} << QList<int>{4} << QStringList{"a1 외 3건"};
        // a1 goes out at once and starts the gap. One alert at 1 s and two at 2 s wait; at 5 s
        // nothing new arrives, and the three leave together under the title of the oldest.
        QTest::newRow("inside the gap they wait")
            << QList<int>{0, 1, 2, 5} << QList<int>{1, 1, 2, 0}
            << QStringList{"a1", "", "", "a2 외 2건"};
        QTest::newRow("after the gap at once")
            << QList<int>{0, 5} << QList<int>{1, 1} << QStringList{"a1", "a2"};
        // a2 arrives at 4 s but is shown at 5 s, so a3 at 9 s still has to wait until 10 s.
        // Counted from the arrival of a2, the gap would already be over.
        QTest::newRow("the gap counts from the last shown")
            << QList<int>{0, 4, 5, 9, 10} << QList<int>{1, 1, 0, 1, 0}
            << QStringList{"a1", "", "a2", "", "a3"};
    }
    void pacesNotifications() {
        QFETCH(QList<int>, seconds);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, shown);
        AlertPacer pacer;
        const QDateTime start = korea(2026, 3, 2, 10);
        // Runs on across the steps, so a title tells which alert was first in line.
        int made = 0;
        for (qsizetype step = 0; step < seconds.size(); ++step) {
            QList<Alert> alerts;
            for (int i = 0; i < counts[step]; ++i) {
                Alert alert;
                alert.title = QStringLiteral("a%1").arg(++made);
                alerts << alert;
            }
            pacer.add(alerts);
            const QDateTime now = start.addSecs(seconds[step]);
            // Asked at every step, also when nothing was added, since that is how waiting alerts
            // get out once the gap is over. No batch compares as the empty text of the shown
            // column.
            const std::optional<AlertPacer::Batch> batch = pacer.take(now);
            QCOMPARE(batch ? AlertPacer::batchTitle(*batch) : QString(), shown[step]);
            // While alerts wait, due() must name a moment still to come. One at or before now
            // would mean that take() held back what it could have given.
            if (pacer.waiting())
                QVERIFY(pacer.due() && *pacer.due() > now);
        }
    }

    // The switches as stored: booleans of the registry or INI, else each kind's default.
    void switchesAsStored_data() {
        QTest::addColumn<QVariant>("limitUp");
        QTest::addColumn<QVariant>("topThree");
        QTest::addColumn<AlertKinds>("expected");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << kDefaultAlertKinds;
        QTest::newRow("booleans") << QVariant(false) << QVariant(true)
                                  << AlertKinds(AlertKind::TopThree);
        QTest::newRow("INI texts")
            << QVariant(QStringLiteral("false")) << QVariant(QStringLiteral("true"))
            << AlertKinds(AlertKind::TopThree);
        // As a plain QVariant, 7 would convert to true. TopThree staying off shows that such a
        // value is rejected and the default of its own kind used instead.
        QTest::newRow("unreadable values are the defaults")
            << QVariant(QStringLiteral("yes")) << QVariant(7) << kDefaultAlertKinds;
    }
    void switchesAsStored() {
        QFETCH(QVariant, limitUp);
        QFETCH(QVariant, topThree);
        QFETCH(AlertKinds, expected);
        // An invalid QVariant stands for a key that was never written, so nothing is stored for
        // it.
        if (limitUp.isValid())
            store(AlertSwitches::kLimitUpKey, limitUp);
        if (topThree.isValid())
            store(AlertSwitches::kTopThreeKey, topThree);
        QCOMPARE(AlertSwitches::stored(), expected);
        // Storing one kind must leave the others as they read before, whether they came from the
        // settings or from defaults.
        AlertSwitches::store(AlertKind::Surge, true);
        QCOMPARE(AlertSwitches::stored(), expected | AlertKind::Surge);
    }

    // The day's alerts as stored; another day's, or what does not read, counts as none.
    void ledgerAsStored_data() {
        QTest::addColumn<QVariant>("day");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("today's") << QVariant(QStringLiteral("2026-03-02"))
                                 << QVariant(QStringLiteral("1:A 8:t4"))
                                 << QStringList{"1:A", "8:t4"};
        QTest::newRow("yesterday's") << QVariant(QStringLiteral("2026-03-01"))
                                     << QVariant(QStringLiteral("1:A")) << QStringList();
        QTest::newRow("no day") << QVariant() << QVariant(QStringLiteral("1:A")) << QStringList();
        QTest::newRow("a day that is not a date")
            << QVariant(QStringLiteral("today")) << QVariant(QStringLiteral("1:A"))
            << QStringList();
        // 9:B has no known kind, 1: has nothing after the colon and x has no colon at all. 2:tt
        // stays, so a t with no number behind it does not spoil a surge key.
        QTest::newRow("bad keys dropped, good ones kept")
            << QVariant(QStringLiteral("2026-03-02"))
            << QVariant(QStringLiteral("1:A 9:B 1: x 2:tt 4:t12"))
            << QStringList{"1:A", "2:tt", "4:t12"};
        // The keys are expected as one text separated by spaces; a list is not read even though
        // its entries look like keys.
        QTest::newRow("a list instead of text")
            << QVariant(QStringLiteral("2026-03-02")) << QVariant(QStringList{"1:A", "2:B"})
            << QStringList();
    }
    void ledgerAsStored() {
        QFETCH(QVariant, day);
        QFETCH(QVariant, sent);
        QFETCH(QStringList, expected);
        if (day.isValid())
            store(AlertLedger::kDayKey, day);
        store(AlertLedger::kSentKey, sent);
        // A set has no fixed order, so the keys are sorted before they are compared with a list.
        QStringList keys = AlertLedger::alertedOn(QDate(2026, 3, 2)).values();
        keys.sort();
        QCOMPARE(keys, expected);
    }

    // Recording adds to the day's keys and starts over on a new day.
    void ledgerRecords() {
        Alert limit;
        limit.key = QStringLiteral("1:A");
        Alert top;
        top.key = QStringLiteral("8:t4");
        AlertLedger::record(QDate(2026, 3, 2), {limit});
        // limit is recorded a second time along with top, and the day still holds each key once.
        AlertLedger::record(QDate(2026, 3, 2), {top, limit});
        QCOMPARE(AlertLedger::alertedOn(QDate(2026, 3, 2)),
                 (QSet<QString>{QStringLiteral("1:A"), QStringLiteral("8:t4")}));
        // The ledger holds one day at a time: recording the 3rd drops the keys of the 2nd, which
        // then reads as empty.
        AlertLedger::record(QDate(2026, 3, 3), {top});
        QCOMPARE(AlertLedger::alertedOn(QDate(2026, 3, 3)), QSet<QString>{QStringLiteral("8:t4")});
        QVERIFY(AlertLedger::alertedOn(QDate(2026, 3, 2)).isEmpty());
    }
};

// No widgets are involved, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(AlertRulesTest)
#include "test_alert_rules.moc"
