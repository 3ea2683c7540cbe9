// The realtime feed's frames come from the network: only a JSON object with a valid "themes"
// array is a message; the other keys never fail it and count only in their exact forms.
#include "models/realtime_message.h"

#include "market_session.h"
#include "service_api.h"

#include <QTest>
#include <QTimeZone>

using velka::models::RealtimeMessage;

namespace {

// Rows below edit this text by searching for "71200", "score":87.5, and "themeId":12. If one of
// these changes here, the replacement finds nothing and the row feeds an unaltered theme, so
// change both together.
const QString kTheme = QStringLiteral(
    R"({"themeId":12,"themeName":"반도체","score":87.5,"stocks":[{"code":"005930",)"
    R"("name":"삼성전자","close":71200,"changeRate":3.5,"open":69000,"high":71500,"low":68800,)"
    R"("amount":1.2e12,"surge":true,"isNew":false,"registeredThemes":["반도체","HBM"]}]})");

// A message of one valid theme and the given other keys (each with its leading comma).
QString withTheme(const QString &rest) {
    return QStringLiteral(R"({"themes":[)") + kTheme + QStringLiteral("]") + rest +
           QStringLiteral("}");
}

// A time on 2 March 2026 at the fixed offset +09:00 (9 * 3600 seconds), converted to local time as
// the parser returns it. kst(15, 30, 5) is thus the same instant as 06:30:05Z, whatever zone the
// test machine is in.
QDateTime kst(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), QTimeZone(9 * 3600))
        .toLocalTime();
}

} // namespace

class TestRealtimeMessage : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("themes");
        QTest::addColumn<bool>("marketOpen");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QDateTime>("asOf"); // invalid: none

        // A default QDateTime is invalid, which reads() takes to mean that the message must carry
        // no asOf at all.
        const QDateTime none;
        // The return type is spelled out because plain deduction would drop the reference and try
        // to copy the QTestData.
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("live, open, as the feed sends it")
            << withTheme(R"(,"type":"themes","marketOpen":true,"source":"live",)"
                         R"("asOf":"2026-03-02T10:15:00.250+09:00")")
            << true << 1 << true << true << kst(10, 15, 0).addMSecs(250);
        row("delayed, closed, in UTC")
            << withTheme(R"(,"marketOpen":false,"source":"delayed","asOf":"2026-03-02T06:30:05Z")")
            << true << 1 << false << false << kst(15, 30, 5);
        row("no other keys") << withTheme({}) << true << 1 << false << false << none;
        // An empty array is still a valid "themes", unlike a missing or null one, and marketOpen
        // is read as usual beside it.
        row("an empty board") << QStringLiteral(R"({"themes":[],"marketOpen":true})") << true << 0
                              << true << false << none;

        // Just the JSON literal true opens the market. Text, a number or null leaves the flag
        // false and the message valid.
        row("marketOpen text") << withTheme(R"(,"marketOpen":"true")") << true << 1 << false
                               << false << none;
        row("marketOpen 1") << withTheme(R"(,"marketOpen":1)") << true << 1 << false << false
                            << none;
        row("marketOpen null") << withTheme(R"(,"marketOpen":null)") << true << 1 << false << false
                               << none;

        // The source must match "live" exactly: case, spaces and type all count, and anything else
        // reads as not live.
        row("source in capitals") << withTheme(R"(,"source":"LIVE")") << true << 1 << false << false
                                  << none;
        row("source with a space")
            << withTheme(R"(,"source":"live ")") << true << 1 << false << false << none;
        row("source in a list") << withTheme(R"(,"source":["live"])") << true << 1 << false << false
                                << none;

        // An asOf that can't be read is dropped by itself; the themes beside it are still
        // delivered.
        row("asOf garbage") << withTheme(R"(,"asOf":"soon")") << true << 1 << false << false
                            << none;
        row("asOf a number") << withTheme(R"(,"asOf":20260302101500)") << true << 1 << false
                             << false << none;
        row("asOf null") << withTheme(R"(,"asOf":null)") << true << 1 << false << false << none;
        // Well formed as text, but February has no 30th, so no date results.
        row("asOf on a day that does not exist") << withTheme(R"(,"asOf":"2026-02-30T10:00:00Z")")
                                                 << true << 1 << false << false << none;

        // 1e308 still fits a double, whose limit is about 1.8e308; compare 1e400 in oddBytes_data,
        // which fails the message. kTheme is copied first because replace() edits in place.
        row("a huge price is a number")
            << QString(kTheme).replace("71200", "1e308").prepend(R"({"themes":[)") +
                   QStringLiteral("]}")
            << true << 1 << false << false << none;

        // For texts that must give no message. The columns after the false only fill the row,
        // since reads() returns before it looks at them.
        const auto dropped = [&](const char *name, const QString &text) {
            row(name) << text << false << 0 << false << false << none;
        };
        dropped("themes missing", QStringLiteral(R"({"marketOpen":true,"source":"live"})"));
        dropped("themes null", QStringLiteral(R"({"themes":null})"));
        dropped("themes an object", QStringLiteral(R"({"themes":)") + kTheme + u'}');
        // The second theme lacks its score, and that costs the whole message: a bad theme isn't
        // skipped to keep the good one.
        dropped("one bad theme among good ones",
                QStringLiteral(R"({"themes":[)") + kTheme + u',' +
                    QString(kTheme).remove(QStringLiteral(R"("score":87.5,)")) +
                    QStringLiteral("]}"));
        // 9223372036854775808 is 2^63, one more than the largest qint64.
        dropped(
            "a theme id beyond 64 bits",
            QString(withTheme({})).replace(R"("themeId":12)", R"("themeId":9223372036854775808)"));
        dropped("a real theme id",
                QString(withTheme({})).replace(R"("themeId":12)", R"("themeId":12.5)"));
        dropped("a price as text", QString(withTheme({})).replace("71200", R"("71200")"));
        dropped("not JSON", QStringLiteral("themes: []"));
        dropped("a JSON array", QStringLiteral(R"([{"themes":[]}])"));
        dropped("two objects", QStringLiteral(R"({"themes":[]}{"themes":[]})"));
        // Removes the closing "]}", so the theme itself is whole but the array and the object
        // never end.
        dropped("cut short", withTheme({}).chopped(2));
        dropped("empty text", QString());
    }

    // Runs once for each row of reads_data, through both entry points.
    void reads() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The socket hands over text; the fuzz target and other callers bytes: they must agree.
        const std::optional<RealtimeMessage> fromText = RealtimeMessage::fromText(text);
        const std::optional<RealtimeMessage> fromUtf8 = RealtimeMessage::fromUtf8(text.toUtf8());
        QCOMPARE(fromText.has_value(), valid);
        QCOMPARE(fromUtf8.has_value(), valid);
        // Past this point both optionals hold a value, so the loop may dereference them.
        if (!valid)
            return;
        for (const RealtimeMessage &message : {*fromText, *fromUtf8}) {
            // The cast matches the column's type: QTEST fetches the expected value as the type of
            // its first argument, and size() gives a qsizetype.
            QTEST(int(message.themes.size()), "themes");
            QTEST(message.marketOpen, "marketOpen");
            QTEST(message.live, "live");
            QFETCH(QDateTime, asOf);
            QCOMPARE(message.asOf.has_value(), asOf.isValid());
            if (asOf.isValid()) {
                // Comparing two QDateTimes compares instants, so a UTC result would pass the next
                // line; the local form needs its own check.
                QCOMPARE(message.asOf->timeSpec(), Qt::LocalTime);
                QCOMPARE(*message.asOf, asOf);
            }
        }
        // An empty board has no first theme to inspect. The other valid rows all carry kTheme, so
        // the values below hold for each of them.
        if (fromText->themes.isEmpty())
            return;
        const velka::models::DesktopTheme &theme = fromText->themes.first();
        QCOMPARE(theme.themeId, std::optional<qint64>(12));
        QCOMPARE(theme.themeName, QStringLiteral("반도체"));
        QCOMPARE(theme.stocks.first().name, QStringLiteral("삼성전자"));
        QVERIFY(theme.stocks.first().surge);
    }

    // These inputs are bytes because a QString couldn't carry them faithfully, for instance the
    // invalid UTF-8, so they go through fromUtf8 alone.
    void oddBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // Left without its closing brace, so that rows can append a key or stray bytes; each row
        // closes the object itself.
        const QByteArray board = QByteArrayLiteral("{\"themes\":[]");
        // The byte 0xFF never occurs in UTF-8. An unknown source would merely read as not live,
        // but broken encoding fails the whole message, even outside "themes".
        QTest::newRow("invalid UTF-8 in a text")
            << board + QByteArrayLiteral(",\"source\":\"li\xffve\"}") << false;
        // The explicit length keeps the NUL in the array; without it the constructor would stop
        // there and the row would test a plain valid object.
        QTest::newRow("a NUL after the object") << board + QByteArray("}\0", 2) << false;
        QTest::newRow("garbage after a NUL") << board + QByteArray("}\0{\"themes\":", 12) << false;
        QTest::newRow("a byte order mark")
            << QByteArrayLiteral("\xEF\xBB\xBF") + board + '}' << true;
        // The key x means nothing to the message, yet a number too large for a double still fails
        // it.
        QTest::newRow("a number beyond a double")
            << board + QByteArrayLiteral(",\"x\":1e400}") << false;
        // With duplicate keys the last one counts, whether it repairs the message, as here, or
        // spoils it, as in the next row.
        QTest::newRow("a later themes key replaces a bad one")
            << QByteArrayLiteral("{\"themes\":7,\"themes\":[]}") << true;
        QTest::newRow("a later themes key replaces a good one")
            << board + QByteArrayLiteral(",\"themes\":7}") << false;
        QTest::newRow("an escaped key") << QByteArrayLiteral("{\"\\u0074hemes\":[]}") << true;
        // Valid JSON: what matters is that it neither overflows the stack nor throws.
        QTest::newRow("deep nesting")
            << board + QByteArrayLiteral(",\"x\":") + QByteArray(100000, 0x5b) +
                   QByteArray(100000, 0x5d) + QByteArrayLiteral("}")
            << true;
    }

    void oddBytes() {
        QFETCH(QByteArray, bytes);
        QTEST(RealtimeMessage::fromUtf8(bytes).has_value(), "valid");
    }

    // The simulator's own frames, as its feed sends them, read back to the same board.
    void readsTheSimulatorsMessages() {
        velka::sim::MarketSession market(7, QDate(2026, 3, 2));
        // Given in UTC with milliseconds, so the frame must carry both the instant and its
        // fraction: 01:15:30.120 here is 10:15:30.120 at +09:00.
        const QDateTime asOf(QDate(2026, 3, 2), QTime(1, 15, 30, 120), QTimeZone::utc());
        velka::sim::ServiceApi::Context context;
        // The context holds a plain pointer, so market is declared before api and outlives it.
        context.market = &market;
        context.status = [asOf] {
            return velka::sim::MarketStatus{true, QStringLiteral("live"), asOf};
        };
        const velka::sim::ServiceApi api(context);
        // The market steps after the loop body, so a frame and the board it is compared with come
        // from the same state. The first frame shows the market before any step.
        for (int frame = 0; frame < 3; ++frame, market.step()) {
            const std::optional<RealtimeMessage> message =
                RealtimeMessage::fromText(QString::fromUtf8(api.feedMessage()));
            QVERIFY(message);
            QVERIFY(message->marketOpen);
            QVERIFY(message->live);
            QCOMPARE(message->asOf, std::optional<QDateTime>(asOf.toLocalTime()));
            const QList<velka::sim::BoardTheme> board = market.board();
            // Sizes are compared first, so that an index into the board is also valid in the
            // message.
            QCOMPARE(message->themes.size(), board.size());
            for (qsizetype index = 0; index < board.size(); ++index) {
                QCOMPARE(message->themes.at(index).themeId, board.at(index).id);
                // Themes are matched by position, so a changed order fails too.
                QCOMPARE(message->themes.at(index).stocks.first().code,
                         board.at(index).stocks.first()->info->code);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRealtimeMessage)
#include "test_realtime_message.moc"
