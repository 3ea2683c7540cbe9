// The board and a theme's stocks are read straight from the answer's bytes, with no parsed
// document in between: they must accept exactly the JSON the parser accepts, fail with the same
// kinds of error, and give the records the parsed value gives.
#include "json_fixture.h"
#include "models/desktop_theme.h"
#include "services/theme_board_service.h"

#include <QTest>

using velka::models::Json;
using velka::models::ThemeBoard;
using velka::models::ThemeStocks;
using velka::services::ServiceError;
using velka::services::ThemeBoardService;
using Kind = ServiceError::Kind;

namespace {

const QByteArray kStock = "{'code':'005930','name':'삼성전자','close':71200,'changeRate':3.5,"
                          "'open':69000,'high':71500,'low':68800,'amount':1.2e12}";

QByteArray boardOf(const QByteArray &themeFields, const QByteArray &rest = {}) {
    return "{'themes':[{'themeId':1,'themeName':'반도체','score':1,'stocks':[" + kStock + "]" +
           themeFields + "}]" + rest + "}";
}

QString outcome(const velka::services::ServiceResult<velka::services::BoardAnswer> &result) {
    if (result.ok())
        return QStringLiteral("board");
    return result.error().kind == Kind::Decoding ? QStringLiteral("not JSON")
                                                 : QStringLiteral("invalid");
}

} // namespace

class ThemeBoardBytesTest : public QObject {
    Q_OBJECT
private slots:
    void board_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // board, invalid or not JSON

        const auto row = [](const char *name, const QByteArray &body, const char *outcome) {
            QTest::newRow(name) << body << QString::fromLatin1(outcome);
        };
        row("as the service sends it", boardOf({}, ",'asOf':'2026-03-02T10:15:00+09:00'"), "board");
        row("white space around", " \r\n\t" + boardOf({}) + "\n ", "board");
        row("a byte order mark", "\xEF\xBB\xBF" + boardOf({}), "board");
        row("half a byte order mark", "\xEF\xBB" + boardOf({}), "not JSON");
        row("a byte order mark after space", " \xEF\xBB\xBF" + boardOf({}), "not JSON");

        // A key given twice counts with its last value, as in the parsed object.
        row("a later good list replaces a bad one", "{'themes':5,'themes':[]}", "board");
        row("a later bad list replaces a good one", "{'themes':[],'themes':5}", "invalid");
        row("a later good name replaces a number", boardOf(",'themeName':7,'themeName':'B'"),
            "board");
        row("a later null id replaces a good one", boardOf(",'themeId':null"), "board");
        row("a later null id replaces a bad one", boardOf(",'themeId':1.5,'themeId':null"),
            "board");
        row("a later bad id replaces a good one", boardOf(",'themeId':'x'"), "invalid");
        row("a later good stock list replaces a broken one",
            "{'themes':[{'themeId':1,'themeName':'A','score':1,'stocks':[{'code':1},7],"
            "'stocks':[" +
                kStock + "]}]}",
            "board");

        row("escaped keys and texts",
            "{'\\u0074hemes':[{'themeId':1,'themeName':'\\ubc18\\ub3c4\\uCCB4 \\\"A\\\"\\n\\/',"
            "'score':1,'stocks':[]}],'asOf':'\\ud83d\\ude00'}",
            "board");
        row("a lone low surrogate", boardOf(",'extra':'\\udc00'"), "not JSON");
        row("a high surrogate without its low half", boardOf(",'extra':'\\ud800x'"), "not JSON");
        row("a high surrogate before another high one", boardOf(",'extra':'\\ud800\\ud800'"),
            "not JSON");
        row("an unknown escape", boardOf(",'extra':'\\x41'"), "not JSON");
        row("a short unicode escape", boardOf(",'extra':'\\u12'"), "not JSON");
        row("a raw tab in a text", boardOf(",'extra':'a\tb'"), "not JSON");
        row("an overlong sequence", boardOf(",'extra':'\xC0\xAF'"), "not JSON");
        row("an encoded surrogate", boardOf(",'extra':'\xED\xA0\x80'"), "not JSON");
        row("beyond U+10FFFF", boardOf(",'extra':'\xF4\x90\x80\x80'"), "not JSON");
        row("a cut sequence", boardOf(",'extra':'\xEB\xB0'"), "not JSON");
        row("the largest code point", boardOf(",'extra':'\xF4\x8F\xBF\xBF'"), "board");
        row("a NUL in a text", boardOf(",'extra':'a" + QByteArray(1, '\0') + "'"), "not JSON");

        row("a price beyond 64 bits is a real",
            QByteArray(boardOf({})).replace("71200", "18446744073709551616"), "board");
        row("a price beyond a double", QByteArray(boardOf({})).replace("71200", "1e400"),
            "not JSON");
        row("a price that underflows", QByteArray(boardOf({})).replace("71200", "-1e-400"),
            "board");
        row("an id beyond 64 bits", boardOf(",'themeId':9223372036854775808"), "invalid");
        row("the lowest id", boardOf(",'themeId':-9223372036854775808"), "board");
        row("negative zero id", boardOf(",'themeId':-0"), "board");
        row("an id with an exponent", boardOf(",'themeId':1e2"), "invalid");
        row("a leading zero", boardOf(",'extra':01"), "not JSON");
        row("a bare minus", boardOf(",'extra':-"), "not JSON");
        row("a dot without digits", boardOf(",'extra':1."), "not JSON");
        row("an exponent without digits", boardOf(",'extra':1e+"), "not JSON");
        row("a plus sign", boardOf(",'extra':+1"), "not JSON");

        row("nested values skipped",
            boardOf(",'extra':{'a':[1,{'b':null},[]],'c':{}}", ",'more':[[[{}]]]"), "board");
        row("deep nesting skipped",
            boardOf(",'extra':" + QByteArray(50000, '[') + QByteArray(50000, ']')), "board");
        row("a misspelt literal", boardOf(",'surge':ture"), "not JSON");
        row("a literal cut short", "{'themes':[],'x':nul", "not JSON");
        row("a trailing comma", "{'themes':[],}", "not JSON");
        row("a trailing comma in a list", "{'themes':[" + kStock + ",]}", "not JSON");
        row("a missing colon", "{'themes' []}", "not JSON");
        row("a key that is not a text", "{themes:[]}", "not JSON");
        row("a closing bracket of the wrong kind", "{'themes':[}}", "not JSON");
        row("a second value", "{'themes':[]} {}", "not JSON");
        row("cut short", boardOf({}).chopped(1), "not JSON");
        row("nothing", QByteArray(), "not JSON");
        row("only space", "  ", "not JSON");
        row("not an object", "[]", "invalid");
        row("a bare text", "'themes'", "invalid");
    }

    // The answer read from its bytes, against the same bytes parsed first.
    void board() {
        QFETCH(QByteArray, body);
        const QByteArray text = jsonText(body);
        const auto answer = ThemeBoardService::readBoard(text);
        QTEST(outcome(answer), "outcome");

        const auto reading = ThemeBoard::fromUtf8(text);
        const bool parses = !text.contains('\0') && Json::accept(text.cbegin(), text.cend());
        QCOMPARE(reading.wellFormed, parses);
        QCOMPARE(reading.record.has_value(), answer.ok());
        if (!reading.record)
            return;
        const auto parsed = ThemeBoard::fromJson(Json::parse(text.cbegin(), text.cend()));
        QVERIFY(parsed);
        QCOMPARE(reading.record->themes, parsed->themes);
        QCOMPARE(reading.record->asOfText, parsed->asOfText);
        QCOMPARE(answer.value().themes, parsed->themes);
    }

    void values() {
        const QByteArray text = jsonText(
            "{'\\u0074hemes':[{'themeId':-0,'themeName':'\\ubc18\\ub3c4\\uCCB4 \\\"A\\\"\\n\\/',"
            "'score':1,'stocks':[{'code':'A','code':'B','name':'\\ud83d\\ude00','close':"
            "18446744073709551616,'changeRate':-1e-400,'open':1,'high':2,'low':0.5,'amount':1,"
            "'surge':true,'surge':1,'isNew':false,'isNew':true,'registeredThemes':['x'],"
            "'registeredThemes':null}]}],'asOf':{'b':[1,2.50],'a':true}}");
        const auto board = ThemeBoard::fromUtf8(text).record;
        QVERIFY(board);
        QCOMPARE(board->themes.size(), 1);
        const auto &theme = board->themes.first();
        QCOMPARE(theme.themeId, std::optional<qint64>(0));
        QCOMPARE(theme.themeName, QStringLiteral("반도체 \"A\"\n/"));
        const auto &stock = theme.stocks.first();
        QCOMPARE(stock.code, QStringLiteral("B"));
        QCOMPARE(stock.name, QStringLiteral("\U0001F600"));
        QCOMPARE(stock.close, 18446744073709551616.0);
        QCOMPARE(stock.changeRate, 0.0);
        QCOMPARE(stock.low, 0.5);
        QVERIFY(!stock.surge);
        QVERIFY(stock.isNew);
        QVERIFY(!stock.registeredThemes);
        // Anything but a text in the form the parsed value prints: keys sorted, once each.
        QCOMPARE(board->asOfText,
                 std::optional<QString>(QStringLiteral("{\"a\":true,\"b\":[1,2.5]}")));
    }

    void stocks_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: read
        QTest::newRow("a list") << "{'stocks':[" + kStock + "," + kStock + "],'asOf':null}" << -1;
        QTest::newRow("an empty list") << QByteArray("{'stocks':[]}") << -1;
        QTest::newRow("a null list") << QByteArray("{'stocks':null}") << int(Kind::Format);
        QTest::newRow("a bad stock")
            << QByteArray("{'stocks':[{'code':'1'}]}") << int(Kind::Format);
        QTest::newRow("a later list wins") << "{'stocks':{},'stocks':[" + kStock + "]}" << -1;
        QTest::newRow("cut short") << "{'stocks':[" + kStock << int(Kind::Decoding);
    }
    void stocks() {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        const QByteArray text = jsonText(body);
        const auto answer = ThemeBoardService::readThemeStocks(text);
        QCOMPARE(answer.ok(), kind < 0);
        if (!answer.ok()) {
            QCOMPARE(int(answer.error().kind), kind);
            return;
        }
        const auto parsed = ThemeStocks::fromJson(Json::parse(text.cbegin(), text.cend()));
        QVERIFY(parsed);
        QCOMPARE(answer.value().stocks, parsed->stocks);
    }
};

QTEST_GUILESS_MAIN(ThemeBoardBytesTest)
#include "test_theme_board_bytes.moc"
