/*
 * Checks how JSON text becomes stock, theme and board records, and which input makes the reading
 * fail. Rows in the _data slots assemble objects from shared fragments; the slot of the same name
 * parses them through json() and passes the result to a fromJson, where an empty optional means
 * rejection. Qt Test pairs a slot with its _data function by name and runs it once per row, so the
 * fetched names and types must match the added columns. Strictness nests: one bad stock rejects
 * its theme, and one bad theme rejects the board.
 */
#include "models/desktop_theme.h"

#include "json_fixture.h"

#include <QTest>

using velka::models::DesktopStock;
using velka::models::DesktopTheme;
using velka::models::Json;
using velka::models::ThemeBoard;

namespace {

// The fixtures quote strings with ', which JSON does not allow, so the text has to pass through
// jsonText before it reaches the parser.
Json json(const QByteArray &text) {
    return Json::parse(jsonText(text));
}

// Left without its closing brace so that further keys can be appended; whoever uses it directly
// has to add "}". The numbers mix integer, real and exponent forms (71200, 69000.0, 1.2e12), and
// each has to read as a number.
const QByteArray kStock = "{'code':'005930','name':'삼성전자','close':71200,'changeRate':3.5,"
                          "'open':69000.0,'high':71500,'low':68800,'amount':1.2e12";

// Puts the comma in only when there is something to append, because a trailing comma would make
// the object invalid. "'surge':true" gives "...,'amount':1.2e12,'surge':true}", and an empty extra
// just closes the object.
QByteArray stockWith(const QByteArray &extra) {
    return kStock + (extra.isEmpty() ? "" : "," + extra) + "}";
}

QByteArray themeWith(const QByteArray &fields) {
    return "{" + fields + "}";
}

} // namespace

class ThemeRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void stockReads() {
        const auto stock = DesktopStock::fromJson(
            json(stockWith("'surge':true,'isNew':false,'registeredThemes':['반도체','HBM']")));
        QVERIFY(stock);
        QCOMPARE(stock->code, "005930");
        QCOMPARE(stock->name, "삼성전자");
        QCOMPARE(stock->close, 71200.0);
        QCOMPARE(stock->changeRate, 3.5);
        QCOMPARE(stock->open, 69000.0);
        QCOMPARE(stock->high, 71500.0);
        QCOMPARE(stock->low, 68800.0);
        QCOMPARE(stock->amount, 1.2e12);
        QVERIFY(stock->surge);
        QVERIFY(!stock->isNew);
        QCOMPARE(stock->registeredThemes, (QStringList{"반도체", "HBM"}));
    }

    // Fixes two degrees of strictness for optional keys. A surge that is not the literal true
    // reads as false and the stock stays valid, while a registeredThemes that is neither null nor
    // a list of texts rejects the whole stock. A missing list and an empty one also differ: the
    // first has no label, the second has a label of its own.
    void stockRules_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("surge");
        QTest::addColumn<QString>("label"); // "<none>" for no label

        QTest::newRow("no themes key: no label") << QByteArray() << true << false << "<none>";
        QTest::newRow("themes null: no label")
            << QByteArray("'registeredThemes':null") << true << false << "<none>";
        QTest::newRow("empty themes")
            << QByteArray("'registeredThemes':[]") << true << false << "미분류";
        QTest::newRow("one theme")
            << QByteArray("'registeredThemes':['2차전지']") << true << false << "2차전지";
        // The label names the first theme and counts the others: three themes give 3 - 1 = 2.
        QTest::newRow("three themes")
            << QByteArray("'registeredThemes':['2차전지','리튬','전기차']") << true << false
            << "2차전지 외 2";
        QTest::newRow("surge literal true")
            << QByteArray("'surge':true") << true << true << "<none>";
        QTest::newRow("surge text true is false")
            << QByteArray("'surge':'true'") << true << false << "<none>";
        QTest::newRow("surge 1 is false") << QByteArray("'surge':1") << true << false << "<none>";
        QTest::newRow("surge null is false")
            << QByteArray("'surge':null") << true << false << "<none>";
        // In rows that must fail, the surge and label values are fillers; the slot returns before
        // it compares them.
        QTest::newRow("themes not a list fails")
            << QByteArray("'registeredThemes':'반도체'") << false << false << "";
        QTest::newRow("theme name not a text fails")
            << QByteArray("'registeredThemes':['A',1]") << false << false << "";
    }
    void stockRules() {
        QFETCH(QByteArray, extra);
        QFETCH(bool, valid);
        QFETCH(bool, surge);
        QFETCH(QString, label);
        const auto stock = DesktopStock::fromJson(json(stockWith(extra)));
        // QCOMPARE leaves the slot on a mismatch, so below the early return the optional is known
        // to hold a stock and may be dereferenced.
        QCOMPARE(stock.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(stock->surge, surge);
        // Maps a missing label to the marker used in the table, which keeps "no label" distinct
        // from a label with empty text.
        QCOMPARE(stock->themeLabel().value_or("<none>"), label);
    }

    // Produces three rows for each of the eight keys (missing, null, mistyped) and one for a
    // non-object, 8 * 3 + 1 = 25 in all. A key that becomes required has to be added both here and
    // to kStock.
    void stockRequiredKeys_data() {
        QTest::addColumn<QByteArray>("object");
        const QList<QByteArray> keys{"code", "name", "close", "changeRate",
                                     "open", "high", "low",   "amount"};
        for (const QByteArray &key : keys) {
            // Rebuilt for each key so that the other seven stay valid and a rejection can come
            // only from the key under test.
            Json base = json(kStock + "}");
            base.erase(key.toStdString());
            QTest::newRow(("missing " + key).constData()) << QByteArray::fromStdString(base.dump());
            // Indexing puts the erased key back, now holding null, so this row differs from the
            // missing one just by the key's presence.
            base[key.toStdString()] = nullptr;
            QTest::newRow(("null " + key).constData()) << QByteArray::fromStdString(base.dump());
            // Texts where numbers belong and numbers where texts belong.
            const bool isText = key == "code" || key == "name";
            // "71200" would convert cleanly to a number, so a reader that quietly converted texts
            // would be caught by this row.
            base[key.toStdString()] = isText ? Json(5930) : Json("71200");
            QTest::newRow(("mistyped " + key).constData())
                << QByteArray::fromStdString(base.dump());
        }
        QTest::newRow("not an object") << QByteArray("['005930']");
    }
    void stockRequiredKeys() {
        QFETCH(QByteArray, object);
        QVERIFY(!DesktopStock::fromJson(json(object)));
    }

    // The id may be absent or null, but when present it must be an integer. The name, score and
    // stocks are required; the score may be written as an integer and the stocks may be an empty
    // list.
    void theme_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("themeId"); // -1 for none

        const QByteArray stocks = "'stocks':[" + stockWith({}) + "," + stockWith({}) + "]";
        QTest::newRow("complete") << themeWith("'themeId':12,'themeName':'반도체','score':87.5," +
                                               stocks)
                                  << true << qint64(12);
        QTest::newRow("integer score")
            << themeWith("'themeId':3,'themeName':'A','score':2," + stocks) << true << qint64(3);
        QTest::newRow("no id: the collection without a theme")
            << themeWith("'themeName':'테마 외 급등','score':0," + stocks) << true << qint64(-1);
        QTest::newRow("null id") << themeWith("'themeId':null,'themeName':'A','score':0," + stocks)
                                 << true << qint64(-1);
        QTest::newRow("empty stocks")
            << themeWith("'themeId':1,'themeName':'A','score':1,'stocks':[]") << true << qint64(1);
        // 12.0 equals 12 in value and is still rejected, so the JSON type decides and not the
        // number.
        QTest::newRow("real id fails")
            << themeWith("'themeId':12.0,'themeName':'A','score':1," + stocks) << false
            << qint64(0);
        QTest::newRow("text id fails")
            << themeWith("'themeId':'12','themeName':'A','score':1," + stocks) << false
            << qint64(0);
        QTest::newRow("missing score fails")
            << themeWith("'themeId':1,'themeName':'A'," + stocks) << false << qint64(0);
        QTest::newRow("text score fails")
            << themeWith("'themeId':1,'themeName':'A','score':'87'," + stocks) << false
            << qint64(0);
        QTest::newRow("missing name fails")
            << themeWith("'themeId':1,'score':1," + stocks) << false << qint64(0);
        QTest::newRow("stocks not a list fails")
            << themeWith("'themeId':1,'themeName':'A','score':1,'stocks':{}") << false << qint64(0);
        QTest::newRow("missing stocks fails")
            << themeWith("'themeId':1,'themeName':'A','score':1") << false << qint64(0);
        QTest::newRow("a stock that is not an object fails")
            << themeWith("'themeId':1,'themeName':'A','score':1,'stocks':[" + stockWith({}) +
                         ",'005930']")
            << false << qint64(0);
        // The second stock has a code but lacks the other required keys. The valid stock before it
        // must not rescue the theme.
        QTest::newRow("one bad stock fails the theme")
            << themeWith("'themeId':1,'themeName':'A','score':1,'stocks':[" + stockWith({}) +
                         ",{'code':'1'}]")
            << false << qint64(0);
    }
    void theme() {
        QFETCH(QByteArray, object);
        QFETCH(bool, valid);
        QFETCH(qint64, themeId);
        const auto theme = DesktopTheme::fromJson(json(object));
        QCOMPARE(theme.has_value(), valid);
        if (!valid)
            return;
        // -1 stands for "no id" here, so no row may use it as a real id.
        QCOMPARE(theme->themeId.value_or(-1), themeId);
        // With an empty list the body does not run, and the row rests on the id alone.
        for (const auto &stock : theme->stocks)
            QCOMPARE(stock.code, "005930");
    }

    // The themes list is required but may be empty. The time is optional and kept as text, so a
    // number such as 1700000000 arrives as its digits and null counts as absent.
    void board_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("names"); // empty with valid false: fails
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("asOf"); // "<none>" for none

        const QByteArray a = "{'themeId':1,'themeName':'A','score':1,'stocks':[]}";
        const QByteArray b = "{'themeId':2,'themeName':'B','score':1,'stocks':[]}";
        // B with id 2 stands before A with id 1, so sorting by id or name would be noticed.
        QTest::newRow("themes in order with asOf")
            << "{\"asOf\":\"2026-03-02T10:15:00+09:00\",\"themes\":[" + b + "," + a + "]}"
            << QStringList{"B", "A"} << true << "2026-03-02T10:15:00+09:00";
        QTest::newRow("empty board, no asOf")
            << QByteArray("{'themes':[]}") << QStringList{} << true << "<none>";
        QTest::newRow("asOf null")
            << QByteArray("{'themes':[],'asOf':null}") << QStringList{} << true << "<none>";
        QTest::newRow("asOf number in text form") << QByteArray("{'themes':[],'asOf':1700000000}")
                                                  << QStringList{} << true << "1700000000";
        // The second theme has no score and no stocks, either of which is enough to reject it and,
        // with it, the board.
        QTest::newRow("one bad theme fails the board")
            << "{\"themes\":[" + a + ",{'themeName':'C'}]}" << QStringList{} << false << "";
        QTest::newRow("themes missing")
            << QByteArray("{'asOf':'x'}") << QStringList{} << false << "";
        QTest::newRow("themes not a list")
            << QByteArray("{'themes':{}}") << QStringList{} << false << "";
        QTest::newRow("not an object") << "[" + a + "]" << QStringList{} << false << "";
    }
    void board() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, names);
        QFETCH(bool, valid);
        QFETCH(QString, asOf);
        const auto board = ThemeBoard::fromJson(json(body));
        QCOMPARE(board.has_value(), valid);
        if (!valid)
            return;
        // Collecting the names into one list lets a single comparison catch a lost, repeated or
        // reordered theme.
        QStringList read;
        for (const auto &theme : board->themes)
            read << theme.themeName;
        QCOMPARE(read, names);
        QCOMPARE(board->asOfText.value_or("<none>"), asOf);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(ThemeRecordsTest)
#include "test_theme_records.moc"
