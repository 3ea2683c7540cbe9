/*
 * Pins down how a news response is read from JSON, including what happens to values of the wrong
 * kind. Each table row holds a JSON text in single quotes, which is converted, parsed and passed
 * to the response reader, and the result is compared as text, ids or numbers. The tables cover the
 * fields of one item, the choice of the list that holds the items, input that makes the whole
 * response fail, and the paging numbers with their next-page flag. Together they separate three
 * outcomes that are easy to mix up: falling back to another key, falling back to a default, and
 * failing.
 */
#include "models/news_records.h"

#include "json_fixture.h"

#include <QTest>

using velka::models::Json;
using velka::models::NewsData;
using velka::models::NewsResponse;

namespace {

// Every apostrophe becomes a double quote, so a fixture cannot carry an apostrophe inside a value.
Json json(const QByteArray &text) {
    return Json::parse(jsonText(text));
}

// The marker keeps an absent value apart from a present but empty text, which prints as nothing.
QString orNone(const std::optional<QString> &text) {
    return text ? *text : QStringLiteral("<none>");
}

// The default number format has six significant digits and no trailing zeros, so a rate read from
// '1e2' prints as 100.
QString numberOrNone(const std::optional<double> &value) {
    return value ? QString::number(*value) : QStringLiteral("<none>");
}

// One field of an item as text, so that one table can cover every field.
QString describe(const NewsData &item, const QString &field) {
    // The labels follow the member names of the item, not the JSON keys, so a row for og_image
    // uses the label imageUrl.
    if (field == "id")
        return QString::number(item.id);
    if (field == "title")
        return item.title;
    if (field == "content")
        return orNone(item.content);
    if (field == "description")
        return orNone(item.description);
    if (field == "url")
        return item.url;
    if (field == "source")
        return item.source;
    if (field == "publishedAt")
        return item.publishedAt;
    // Joined lists do not tell an empty list from a list holding one empty text: both print as
    // nothing.
    if (field == "relatedThemes")
        return item.relatedThemes.join(u'|');
    if (field == "stockCodes")
        return item.stockCodes.join(u'|');
    if (field == "keywords")
        return item.keywords.join(u'|');
    if (field == "imageUrl")
        return orNone(item.imageUrl);
    if (field == "createdAt")
        return orNone(item.createdAt);
    if (field == "updatedAt")
        return orNone(item.updatedAt);
    if (field == "themeIds") {
        QStringList ids;
        for (qint64 id : item.themeIds)
            ids << QString::number(id);
        return ids.join(u'|');
    }
    if (field == "stocks") {
        QStringList stocks;
        for (const auto &stock : item.stocks)
            stocks << orNone(stock.code) + u'/' + orNone(stock.name) + u'/' +
                          numberOrNone(stock.changeRate);
        return stocks.join(u'|');
    }
    // Ends the test run, so a mistyped label in a table cannot pass as an empty value. It does not
    // return, which is why no value follows.
    qFatal("unknown field %s", qPrintable(field));
}

} // namespace

// Qt Test calls each test slot once for every row that the slot with the same name plus _data has
// added.
class NewsRecordsTest : public QObject {
    Q_OBJECT
private slots:
    // An id is read from an integer or from whole decimal text with an optional minus sign. The
    // other kinds in these rows give 0 and do not fail the item.
    void itemField_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        QTest::newRow("id: integer") << QByteArray("{'id':12}") << "id"
                                     << "12";
        QTest::newRow("id: decimal text") << QByteArray("{'id':'7'}") << "id"
                                          << "7";
        QTest::newRow("id: signed text") << QByteArray("{'id':'-7'}") << "id"
                                         << "-7";
        // The JSON literal 12.0 is a real number even though its value is whole, so it gives 0
        // where the integer 12 gives 12.
        QTest::newRow("id: real is 0, even 12.0") << QByteArray("{'id':12.0}") << "id"
                                                  << "0";
        QTest::newRow("id: bad text") << QByteArray("{'id':'12a'}") << "id"
                                      << "0";
        QTest::newRow("id: hex text") << QByteArray("{'id':'0x1F'}") << "id"
                                      << "0";
        // This is 2^63, one more than the largest signed 64-bit value. It must give 0, not wrap
        // round to a negative id; the next row checks the same value as a bare number.
        QTest::newRow("id: text out of range") << QByteArray("{'id':'9223372036854775808'}") << "id"
                                               << "0";
        QTest::newRow("id: integer beyond 64 bits")
            << QByteArray("{'id':9223372036854775808}") << "id"
            << "0";
        QTest::newRow("id: boolean") << QByteArray("{'id':true}") << "id"
                                     << "0";
        QTest::newRow("id: null") << QByteArray("{'id':null}") << "id"
                                  << "0";

        QTest::newRow("title: text") << QByteArray("{'title':'반도체 강세'}") << "title"
                                     << "반도체 강세";
        // Numbers and booleans are accepted as a title in their text form.
        QTest::newRow("title: integer") << QByteArray("{'title':12}") << "title"
                                        << "12";
        QTest::newRow("title: real") << QByteArray("{'title':2.5}") << "title"
                                     << "2.5";
        QTest::newRow("title: boolean") << QByteArray("{'title':false}") << "title"
                                        << "false";
        // The title is a plain string, so a missing key gives empty text, while the optional
        // content in the following rows stays unset for both a missing key and null.
        QTest::newRow("title: missing") << QByteArray("{}") << "title"
                                        << "";
        QTest::newRow("content: missing") << QByteArray("{}") << "content"
                                          << "<none>";
        QTest::newRow("content: null") << QByteArray("{'content':null}") << "content"
                                       << "<none>";
        // Empty text counts as a present value here, unlike null.
        QTest::newRow("content: empty text") << QByteArray("{'content':''}") << "content"
                                             << "";
        QTest::newRow("description") << QByteArray("{'description':'요약'}") << "description"
                                     << "요약";
        QTest::newRow("url and source")
            << QByteArray("{'url':'https://news.example/1','source':'한경'}") << "source"
            << "한경";

        QTest::newRow("publishedAt: snake case wins")
            << QByteArray("{'published_at':'2026-03-02T09:01:00Z',"
                          "'publishedAt':'2026-01-01T00:00:00Z'}")
            << "publishedAt"
            << "2026-03-02T09:01:00Z";
        // A null under the preferred key counts as absent, so the reader goes on to the second
        // spelling.
        QTest::newRow("publishedAt: camel case when snake is null")
            << QByteArray("{'published_at':null,'publishedAt':'2026-01-01'}") << "publishedAt"
            << "2026-01-01";

        QTest::newRow("imageUrl: og_image wins")
            << QByteArray("{'og_image':'a.png','image':'b.png'}") << "imageUrl"
            << "a.png";
        QTest::newRow("imageUrl: image") << QByteArray("{'image':'b.png'}") << "imageUrl"
                                         << "b.png";
        QTest::newRow("createdAt") << QByteArray("{'created_at':'c'}") << "createdAt"
                                   << "c";
        QTest::newRow("updatedAt missing") << QByteArray("{}") << "updatedAt"
                                           << "<none>";

        // Four elements give two themes: an object supplies its name, a text stands for itself,
        // and the empty text and the null are dropped.
        QTest::newRow("relatedThemes: objects, texts, empties and null")
            << QByteArray("{'related_themes':[{'theme_name':'2차전지'},'반도체','',null]}")
            << "relatedThemes"
            << "2차전지|반도체";
        // The fallback is decided for each object. The first has both keys and gives A, the second
        // has a null name and gives C, the third has no known key and the fourth an empty name, so
        // both of those are dropped.
        QTest::newRow("relatedThemes: name before theme_name before themeName")
            << QByteArray("{'related_themes':[{'name':'A','theme_name':'B'},"
                          "{'name':null,'themeName':'C'},{'other':'D'},{'name':''}]}")
            << "relatedThemes"
            << "A|C";
        QTest::newRow("relatedThemes: numbers in text form")
            << QByteArray("{'relatedThemes':[5,{'name':7}]}") << "relatedThemes"
            << "5|7";
        QTest::newRow("relatedThemes: camel case when snake is null")
            << QByteArray("{'related_themes':null,'relatedThemes':['AI']}") << "relatedThemes"
            << "AI";
        // Only null moves on to the other spelling. A value of the wrong kind is still the chosen
        // one and gives an empty list, without failing the response.
        QTest::newRow("relatedThemes: snake case not a list hides camel case")
            << QByteArray("{'related_themes':'AI','relatedThemes':['AI']}") << "relatedThemes"
            << "";

        // The text '005930' keeps its leading zeros, whereas the number 660 has none to keep.
        QTest::newRow("stockCodes: text form of each")
            << QByteArray("{'stock_codes':['005930',660,true]}") << "stockCodes"
            << "005930|660|true";
        QTest::newRow("keywords: null is empty") << QByteArray("{'keywords':null}") << "keywords"
                                                 << "";
        // Unreadable ids keep their place as 0, so the list stays as long as the input; compare
        // relatedThemes, where unusable elements disappear.
        QTest::newRow("themeIds: text, number, bad text")
            << QByteArray("{'theme_ids':['7',8,'x']}") << "themeIds"
            << "7|8|0";
        QTest::newRow("themeIds: real and null give 0")
            << QByteArray("{'theme_ids':[8.0,null]}") << "themeIds"
            << "0|0";

        // The first stock has a null changeRate, so the text under change_rate is parsed to 2.5.
        // The element 'x' is skipped, and the last stock takes its rate from changes_ratio and its
        // code from the number 5.
        QTest::newRow("stocks: objects only, changeRate fallbacks")
            << QByteArray("{'stocks':[{'code':'005930','name':'삼성전자','changeRate':null,"
                          "'change_rate':'2.5'},'x',{'code':5,'changes_ratio':-1}]}")
            << "stocks"
            << "005930/삼성전자/2.5|5/<none>/-1";
        // An empty object still yields a stock with nothing set. Bad text and a boolean leave the
        // rate unset, not 0, while '1e2' is read as 100.
        QTest::newRow("stocks: changeRate missing, bad text, boolean")
            << QByteArray("{'stocks':[{},{'changeRate':'abc'},{'changeRate':true},"
                          "{'changeRate':'1e2'}]}")
            << "stocks"
            << "<none>/<none>/<none>|<none>/<none>/<none>|<none>/<none>/<none>|"
               "<none>/<none>/100";
        QTest::newRow("stocks: stock_info when stocks is null")
            << QByteArray("{'stocks':null,'stock_info':[{'name':'에코프로'}]}") << "stocks"
            << "<none>/에코프로/<none>";
        // The object under stocks is not null, so it is the value used and stock_info is not
        // consulted.
        QTest::newRow("stocks: not a list is empty")
            << QByteArray("{'stocks':{'code':'1'},'stock_info':[{'name':'x'}]}") << "stocks"
            << "";
    }
    void itemField() {
        QFETCH(QByteArray, item);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The item goes through the whole response reader as the single element of a data list.
        // The wrapper's apostrophes are converted together with those of the item.
        const auto response = NewsResponse::fromJson(json("{'data':[" + item + "]}"));
        QVERIFY(response);
        // Has to hold before the first element is taken below.
        QCOMPARE(response->data.size(), 1);
        QCOMPARE(describe(response->data.first(), field), expected);
    }

    // The list is looked up under data, items or results, and null under data lets the search
    // continue. With no list at all the response is valid and empty.
    void envelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("ids");

        QTest::newRow("data") << QByteArray("{'data':[{'id':1},{'id':2}]}") << QList<qint64>{1, 2};
        QTest::newRow("items") << QByteArray("{'items':[{'id':3}]}") << QList<qint64>{3};
        QTest::newRow("results when data is null")
            << QByteArray("{'data':null,'results':[{'id':4}]}") << QList<qint64>{4};
        QTest::newRow("data wins over items")
            << QByteArray("{'data':[{'id':1}],'items':[{'id':3}]}") << QList<qint64>{1};
        QTest::newRow("no list at all") << QByteArray("{'total':3}") << QList<qint64>{};
        // The same rule as for the item lists: a value of the wrong kind under data is not
        // replaced by items.
        QTest::newRow("data not a list is empty, not items")
            << QByteArray("{'data':{'id':1},'items':[{'id':3}]}") << QList<qint64>{};
        // Five elements, one of them an object, so only id 6 remains; the others do not cause a
        // failure.
        QTest::newRow("elements that are not objects are skipped")
            << QByteArray("{'data':['x',5,null,[],{'id':6}]}") << QList<qint64>{6};
    }
    void envelope() {
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, ids);
        const auto response = NewsResponse::fromJson(json(body));
        QVERIFY(response);
        QList<qint64> read;
        for (const auto &item : response->data)
            read << item.id;
        QCOMPARE(read, ids);
    }

    // A keywords, stock_codes or theme_ids value that is neither null nor a list rejects the whole
    // response, unlike relatedThemes and stocks, which just become empty.
    void failures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not an object") << QByteArray("[{'id':1}]");
        QTest::newRow("keywords not a list") << QByteArray("{'data':[{'keywords':'a'}]}");
        // The first item is good, yet no partial result comes back: one bad item fails them all.
        QTest::newRow("stock_codes not a list")
            << QByteArray("{'data':[{'id':1},{'stock_codes':{}}]}");
        QTest::newRow("theme_ids not a list") << QByteArray("{'items':[{'theme_ids':5}]}");
    }
    void failures() {
        QFETCH(QByteArray, body);
        QString error;
        QVERIFY(!NewsResponse::fromJson(json(body), &error));
        // A failure must come with a message in the string the caller passed in.
        QVERIFY(!error.isEmpty());
    }

    void pagination_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("numbers"); // page, limit, totalPages, total
        QTest::addColumn<bool>("hasNext");

        // An empty body is valid and gives page 1, limit 20 and zero for both totals.
        QTest::newRow("defaults") << QByteArray("{}") << QList<qint64>{1, 20, 0, 0} << false;
        // The limit 10.9 is cut to 10. The flag has no key of its own here, so it follows from
        // page 2 being before page 5.
        QTest::newRow("text, real and snake case")
            << QByteArray("{'pagination':{'page':'2','limit':10.9,'total_pages':'5'}}")
            << QList<qint64>{2, 10, 5, 0} << true;
        QTest::newRow("bad text falls back")
            << QByteArray("{'pagination':{'page':'abc','limit':'','total':'x'}}")
            << QList<qint64>{1, 20, 0, 0} << false;
        QTest::newRow("other kinds fall back")
            << QByteArray("{'pagination':{'page':true,'limit':[1],'total':{}}}")
            << QList<qint64>{1, 20, 0, 0} << false;
        QTest::newRow("negative real truncates toward zero")
            << QByteArray("{'pagination':{'page':-3.9,'total':1e3}}")
            << QList<qint64>{-3, 20, 0, 1000} << false;
        // The page is 2^64 - 1, too large for a signed 64-bit value, and the total is far below
        // its range. Both stop at the nearest limit instead of wrapping.
        QTest::newRow("huge numbers saturate")
            << QByteArray("{'pagination':{'page':18446744073709551615,'total':-1e300}}")
            << QList<qint64>{std::numeric_limits<qint64>::max(), 20, 0,
                             std::numeric_limits<qint64>::min()}
            << false;
        QTest::newRow("camel case totalPages wins")
            << QByteArray("{'pagination':{'totalPages':3,'total_pages':9,'page':3}}")
            << QList<qint64>{3, 20, 3, 0} << false;
        QTest::newRow("meta when pagination is null")
            << QByteArray("{'pagination':null,'meta':{'page':4}}") << QList<qint64>{4, 20, 0, 0}
            << false;
        // The text under pagination is not null, so meta is not tried and the page stays 1 instead
        // of becoming 4.
        QTest::newRow("pagination not an object")
            << QByteArray("{'pagination':'x','meta':{'page':4}}") << QList<qint64>{1, 20, 0, 0}
            << false;

        QTest::newRow("hasNext: text TRUE")
            << QByteArray("{'meta':{'hasNext':'TRUE'}}") << QList<qint64>{1, 20, 0, 0} << true;
        QTest::newRow("hasNext: number 0")
            << QByteArray("{'meta':{'hasNext':0}}") << QList<qint64>{1, 20, 0, 0} << false;
        // Not zero, so true; cutting the number to an integer first would give false.
        QTest::newRow("hasNext: number 0.5")
            << QByteArray("{'meta':{'hasNext':0.5}}") << QList<qint64>{1, 20, 0, 0} << true;
        QTest::newRow("hasNext: text no")
            << QByteArray("{'meta':{'hasNext':'no'}}") << QList<qint64>{1, 20, 0, 0} << false;
        // Text counts as true when it spells true in either letter case tried here; yes does not.
        QTest::newRow("hasNext: text yes")
            << QByteArray("{'meta':{'has_next':'yes'}}") << QList<qint64>{1, 20, 0, 0} << false;
        QTest::newRow("hasNext: object")
            << QByteArray("{'meta':{'hasNext':{'a':1}}}") << QList<qint64>{1, 20, 0, 0} << false;
        // The flag may also stand beside the paging object, and is then taken over when that
        // object has no hasNext key of its own.
        QTest::newRow("hasNext: top-level has_next copied in")
            << QByteArray("{'has_next':true,'pagination':{'page':1}}") << QList<qint64>{1, 20, 0, 0}
            << true;
        QTest::newRow("hasNext: top-level has_next when hasNext is null")
            << QByteArray("{'hasNext':null,'has_next':'True'}") << QList<qint64>{1, 20, 0, 0}
            << true;
        QTest::newRow("hasNext: object's own false is kept")
            << QByteArray("{'hasNext':true,'pagination':{'hasNext':false}}")
            << QList<qint64>{1, 20, 0, 0} << false;
        // The key is present, so its null stops the top-level true from being taken over. The flag
        // is then worked out from the pages: page 2 of 2 leaves none, so false.
        QTest::newRow("hasNext: object's own null key blocks the copy")
            << QByteArray("{'hasNext':true,'pagination':{'hasNext':null,'page':2,"
                          "'totalPages':2}}")
            << QList<qint64>{2, 20, 2, 0} << false;
        // The object has only the has_next spelling, so the top-level false is taken over as
        // hasNext, and that spelling is the one read first.
        QTest::newRow("hasNext: top-level beats the object's has_next")
            << QByteArray("{'hasNext':false,'pagination':{'has_next':true}}")
            << QList<qint64>{1, 20, 0, 0} << false;
        QTest::newRow("hasNext: absent, pages left")
            << QByteArray("{'meta':{'page':1,'totalPages':2}}") << QList<qint64>{1, 20, 2, 0}
            << true;
        // With no page total to go by, two items filling a limit of 2 suggest that more follow. In
        // the defaults row no items against a limit of 20 give false.
        QTest::newRow("hasNext: absent, a full page of items")
            << QByteArray("{'data':[{},{}],'meta':{'limit':2}}") << QList<qint64>{1, 2, 0, 0}
            << true;
    }
    void pagination() {
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, numbers);
        QFETCH(bool, hasNext);
        const auto response = NewsResponse::fromJson(json(body));
        QVERIFY(response);
        const auto &p = response->pagination;
        QCOMPARE((QList<qint64>{p.page, p.limit, p.totalPages, p.total}), numbers);
        QCOMPARE(p.hasNext, hasNext);
    }
};

QTEST_GUILESS_MAIN(NewsRecordsTest)
#include "test_news_records.moc"
