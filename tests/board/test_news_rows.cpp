/*
 * Checks the functions that turn news items into display rows: entity decoding, day labels and
 * grouping, tag splitting, link filtering, and the text, colour and matching of stock chips.
 * Expected results are written out as literals, and "today" is passed in, so outcomes do not
 * depend on the date of the run. Most slots take their cases from a table filled by the slot of
 * the same name ending in _data. The one process-wide state touched is the TZ variable, which
 * ScopedTimeZone sets for a single case and then puts back.
 */
#include "desktop/board/news_rows.h"
#include "theme/market_colors.h"

#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using velka::desktop::board::dayLabel;
using velka::desktop::board::decodeEntities;
using velka::desktop::board::kUndatedLabel;
using velka::desktop::board::mentionedStocks;
using velka::desktop::board::NewsRow;
using velka::desktop::board::newsRows;
using velka::desktop::board::NewsStockRef;
using velka::desktop::board::NewsTitle;
using velka::desktop::board::openableUrl;
using velka::desktop::board::splitTitle;
using velka::desktop::board::stockChipColor;
using velka::desktop::board::stockChipText;
using velka::models::NewsData;

namespace {

// Wednesday, 5 March 2025.
const QDate kToday(2025, 3, 5);

// The time stays as text because reading it, or failing to, is part of what newsRows is tested
// for. The other fields keep their defaults.
NewsData item(const QString &title, const QString &publishedAt) {
    NewsData data;
    data.title = title;
    data.publishedAt = publishedAt;
    return data;
}

// The machine's zone as the C library and Qt's local time read it; a null zone restores the
// variable's absence.
void applyTimeZone(const QByteArray &zone) {
    // Null, not merely empty, stands for "not set": an empty but non-null value goes to qputenv
    // instead of removing the variable.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
#ifdef Q_OS_WIN
    // Changing the environment is not enough on its own: the C library keeps the zone it last read
    // until it is told to read TZ again.
    _tzset();
#else
    tzset();
#endif
}

// Sets a zone for its lifetime.
class ScopedTimeZone {
public:
    // The old value is taken in the initialiser list, before the body overwrites TZ; afterwards it
    // would be lost.
    explicit ScopedTimeZone(const QByteArray &zone)
        : previous_(qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ") : QByteArray()) {
        applyTimeZone(zone);
    }
    // Runs also when a failed QCOMPARE returns early from the test, so one failing case does not
    // leave its zone to the cases after it.
    ~ScopedTimeZone() { applyTimeZone(previous_); }

private:
    // Null when TZ was not set at construction, which makes the destructor unset it again.
    QByteArray previous_;
};

// A row as text, so that a whole list compares in one line: "# label" or "title @ HH:mm".
QString describe(const NewsRow &row) {
    // A header carries its text in label, so neither item nor time is read for it.
    if (row.kind == NewsRow::Kind::Header)
        return QStringLiteral("# ") + row.label;
    // The time is optional. A row without one prints "-", which tells an undated item apart from
    // one at 00:00.
    return row.item.title + QStringLiteral(" @ ") +
           (row.time ? row.time->toString(QStringLiteral("HH:mm")) : QStringLiteral("-"));
}

} // namespace

// Qt Test calls an X_data slot first, then X once per table row. QFETCH finds a column by name and
// needs its exact type; a bare string literal in a row is stored as a QString, so it fits the
// QString columns.
class NewsRowsTest : public QObject {
    Q_OBJECT

private slots:
    // Rows whose two columns are equal pin what must be left exactly as written: a reference that
    // cannot be decoded stays visible rather than vanishing or turning into a replacement
    // character.
    void decodesReferences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("the three of markup") << "&lt;b&gt; &amp; co"
                                             << "<b> & co";
        // The "&" that "&amp;" yields must not join the following "lt;" to form a new reference,
        // so the result is "&lt;" and not "<".
        QTest::newRow("single pass") << "&amp;lt;"
                                     << "&lt;";
        // The same rule for a numeric reference: 0x26 is "&", and the "gt;" behind it stays plain
        // text.
        QTest::newRow("single pass, numeric") << "a &#x26;gt; b"
                                              << "a &gt; b";
        QTest::newRow("every name") << "&quot;&apos;&nbsp;&middot;&hellip;"
                                    << "\"' ·…";
        // 0x1F4C8 is above 0xFFFF, so it needs two UTF-16 units; cutting it to a single QChar
        // would give another character.
        QTest::newRow("hexadecimal beyond the BMP") << "급등 &#x1F4C8;"
                                                    << "급등 📈";
        QTest::newRow("hexadecimal, either case of digits") << "&#x4a;&#x4A;"
                                                            << "JJ";
        QTest::newRow("decimal") << "&#39;반도체&#39;"
                                 << "'반도체'";
        QTest::newRow("the last code point") << "&#x10FFFF;" << QString::fromUcs4(U"\U0010FFFF");
        QTest::newRow("beyond Unicode") << "&#99999999;"
                                        << "&#99999999;";
        // One above the last code point, 0x10FFFF, so together with the row for that value it
        // fixes the limit on both sides.
        QTest::newRow("just beyond Unicode") << "&#x110000;"
                                             << "&#x110000;";
        // The number overflows even 64 bits, so a failed or wrapped conversion must not be taken
        // for a code point.
        QTest::newRow("too long for any integer") << "&#99999999999999999999999;"
                                                  << "&#99999999999999999999999;";
        // 0xD800 to 0xDFFF are halves of UTF-16 pairs and stand for no character alone.
        QTest::newRow("a surrogate half") << "&#xD800;x"
                                          << "&#xD800;x";
        QTest::newRow("the null character") << "a&#0;b"
                                            << "a&#0;b";
        QTest::newRow("upper-case name") << "&AMP; &Lt;"
                                         << "&AMP; &Lt;";
        QTest::newRow("upper-case X") << "&#X41;"
                                      << "&#X41;";
        QTest::newRow("unknown names") << "&copy; &rsquo;"
                                       << "&copy; &rsquo;";
        QTest::newRow("no semicolon") << "R&amp D &lt"
                                      << "R&amp D &lt";
        // These are Arabic-Indic digits, which Unicode-aware checks such as QChar::isDigit accept;
        // only 0 to 9 may count here.
        QTest::newRow("digits other than ASCII") << "&#١٢٣;"
                                                 << "&#١٢٣;";
        // A reference that is kept must not end the scan: the "&amp;" right after it is still
        // decoded.
        QTest::newRow("a kept reference, then a decoded one") << "&#X41;&amp;"
                                                              << "&#X41;&";
        QTest::newRow("nothing to decode") << "삼성전자 & SK"
                                           << "삼성전자 & SK";
        QTest::newRow("empty") << ""
                               << "";
    }
    void decodesReferences() {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(decodeEntities(text), decoded);
    }

    void labelsDays_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        QTest::newRow("today, morning")
            << QDateTime(kToday, QTime(9, 10)) << kToday << "오늘 · 3월 5일 (수)";
        QTest::newRow("today, midnight")
            << QDateTime(kToday, QTime(0, 0)) << kToday << "오늘 · 3월 5일 (수)";
        QTest::newRow("yesterday, late")
            << QDateTime(kToday.addDays(-1), QTime(23, 59)) << kToday << "어제 · 3월 4일 (화)";
        QTest::newRow("two days ago")
            << QDateTime(kToday.addDays(-2), QTime(12, 0)) << kToday << "3월 3일 (월)";
        // Only today and yesterday get a word in front; a day ahead shows its bare date.
        QTest::newRow("tomorrow") << QDateTime(kToday.addDays(1), QTime(8, 0)) << kToday
                                  << "3월 6일 (목)";
        // Yesterday has to come from date arithmetic: 31 December 2024 is one day before 1 January
        // 2025 though day, month and year all differ.
        QTest::newRow("yesterday across the year") << QDateTime(QDate(2024, 12, 31), QTime(20, 0))
                                                   << QDate(2025, 1, 1) << "어제 · 12월 31일 (화)";
        // Month and day equal those of kToday, yet "오늘" must not appear, so the year takes part in
        // the comparison. The label itself shows no year.
        QTest::newRow("a year ago, same day")
            << QDateTime(QDate(2024, 3, 5), QTime(9, 0)) << kToday << "3월 5일 (화)";
    }
    void labelsDays() {
        QFETCH(QDateTime, time);
        QFETCH(QDate, today);
        QFETCH(QString, label);
        QCOMPARE(dayLabel(time, today), label);
    }

    // Newest first under day headers; unreadable times last, in their order, under one header.
    void buildsRowsByDay() {
        // The input is deliberately out of order and mixes "T" and a space between date and time.
        // "no time" comes before "garbled", which is the order the undated group has to keep.
        const QList<NewsData> items = {
            item("morning", "2025-03-05T09:10:00"),   item("no time", ""),
            item("afternoon", "2025-03-05 15:30:00"), item("last night", "2025-03-04T20:00:00"),
            item("garbled", "5 March, 15:30"),        item("last week", "2025-02-26T11:00:00"),
            item("future", "2025-03-06T08:00:00"),
        };
        QStringList rows;
        for (const NewsRow &row : newsRows(items, kToday))
            rows << describe(row);
        // Seven items give twelve rows: four dated headers, one undated header and the items
        // themselves. The two items of 5 March share one header.
        QCOMPARE(rows, QStringList({
                           "# 3월 6일 (목)",
                           "future @ 08:00",
                           "# 오늘 · 3월 5일 (수)",
                           "afternoon @ 15:30",
                           "morning @ 09:10",
                           "# 어제 · 3월 4일 (화)",
                           "last night @ 20:00",
                           "# 2월 26일 (수)",
                           "last week @ 11:00",
                           "# " + kUndatedLabel,
                           "no time @ -",
                           "garbled @ -",
                       }));
        // With no items there are no headers either, not even the undated one.
        QVERIFY(newsRows({}, kToday).isEmpty());
    }

    // A time sent in UTC or with an offset is placed on the reader's own calendar.
    void placesTimesOnTheLocalCalendar_data() {
        // The zone column is a QByteArray, so its rows wrap the name explicitly; a bare literal
        // would be stored as a QString and not match.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("publishedAt");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("rows");
        // 23:30 UTC plus nine hours is 08:30 on 6 March, so the item falls on the reader's today.
        QTest::newRow("UTC late evening, read in Seoul")
            << QByteArray("Asia/Seoul") << "2025-03-05T23:30:00Z" << QDate(2025, 3, 6)
            << QStringList{"# 오늘 · 3월 6일 (목)", "x @ 08:30"};
        // New York is five hours behind UTC on this date, giving 18:30 on 5 March, which is
        // yesterday for a reader on the 6th. The fraction of a second must be accepted too.
        QTest::newRow("UTC late evening, read in New York")
            << QByteArray("America/New_York") << "2025-03-05T23:30:00.000Z" << QDate(2025, 3, 6)
            << QStringList{"# 어제 · 3월 5일 (수)", "x @ 18:30"};
        // 00:10 at +09:00 is 15:10 UTC on the day before, so the date written in the text is not
        // the one shown.
        QTest::newRow("KST just after midnight, read in UTC")
            << QByteArray("UTC") << "2025-03-06T00:10:00+09:00" << QDate(2025, 3, 6)
            << QStringList{"# 어제 · 3월 5일 (수)", "x @ 15:10"};
        QTest::newRow("no zone: the reader's own time")
            << QByteArray("Asia/Seoul") << "2025-03-06T00:10:00" << QDate(2025, 3, 6)
            << QStringList{"# 오늘 · 3월 6일 (목)", "x @ 00:10"};
    }
    void placesTimesOnTheLocalCalendar() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, publishedAt);
        QFETCH(QDate, today);
        QFETCH(QStringList, rows);
        // Must be in place before newsRows runs and stay until the rows are described, since local
        // time is read from the zone in force.
        const ScopedTimeZone scoped(zone);
        QStringList built;
        for (const NewsRow &row : newsRows({item("x", publishedAt)}, today))
            built << describe(row);
        QCOMPARE(built, rows);
    }

    // Where no tag is recognised, the tag is empty and the headline is the whole title, brackets
    // included.
    void splitsTags_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("headline");
        const QString twelve = QStringLiteral("가나다라마바사아자차카타");
        QTest::newRow("breaking") << "[속보] 증시 급등"
                                  << "속보"
                                  << "증시 급등";
        QTest::newRow("no space after the bracket") << "[특징주]삼성전자"
                                                    << "특징주"
                                                    << "삼성전자";
        QTest::newRow("ideographic space") << "[단독]\u3000신고가"
                                           << "단독"
                                           << "신고가";
        QTest::newRow("12 characters") << "[" + twelve + "] 급등" << twelve << "급등";
        QTest::newRow("13 characters") << "[" + twelve + "파] 급등"
                                       << ""
                                       << "[" + twelve + "파] 급등";
        QTest::newRow("empty brackets") << "[] 급등"
                                        << ""
                                        << "[] 급등";
        // Taking the tag here would leave an empty headline, so the title stays whole.
        QTest::newRow("nothing after the tag") << "[속보]"
                                               << ""
                                               << "[속보]";
        QTest::newRow("not at the start") << "코스피 [속보] 급등"
                                          << ""
                                          << "코스피 [속보] 급등";
        QTest::newRow("first closing bracket ends the tag") << "[a]b]c"
                                                            << "a"
                                                            << "b]c";
        // Characters as a reader counts them: a 12-emoji tag is 24 UTF-16 units, a toned
        // emoji two code points, a decomposed syllable two or three.
        const QString chart = QString::fromUcs4(U"\U0001F4C8");
        QTest::newRow("12 emoji") << "[" + chart.repeated(12) + "] 급등" << chart.repeated(12)
                                  << "급등";
        QTest::newRow("13 emoji") << "[" + chart.repeated(13) + "] 급등"
                                  << ""
                                  << "[" + chart.repeated(13) + "] 급등";
        const QString toned = QString::fromUcs4(U"\U0001F44D\U0001F3FD");
        // Each is a thumb plus a skin-tone modifier, so twelve make 24 code points and 48 UTF-16
        // units, yet still fit the limit of 12.
        QTest::newRow("12 toned emoji")
            << "[" + toned.repeated(12) + "] 급등" << toned.repeated(12) << "급등";
        // None of these syllables has a final consonant, so each splits into two code points, 24
        // in all. The tag is expected back still decomposed, as QString compares code units.
        const QString decomposed = twelve.normalized(QString::NormalizationForm_D);
        QTest::newRow("12 decomposed syllables")
            << "[" + decomposed + "] 급등" << decomposed << "급등";
    }
    void splitsTags() {
        QFETCH(QString, title);
        QFETCH(QString, tag);
        QFETCH(QString, headline);
        // The parentheses are needed: the preprocessor would otherwise split the braced value at
        // its comma into two macro arguments.
        QCOMPARE(splitTitle(title), (NewsTitle{tag, headline}));
    }

    void opensOnlyWebLinks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://news.example.kr/a/1?b=2" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/web/news/1" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://news.example.kr/1" << true;
        QTest::newRow("mixed-case scheme") << "hTtP://news.example.kr/1" << true;
        QTest::newRow("Korean path") << "https://뉴스.example.kr/기사/1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("mailto") << "mailto:desk@news.example.kr" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://news.example.kr/1" << false;
        QTest::newRow("no scheme") << "news.example.kr/1" << false;
        // The scheme alone does not qualify a link; three slashes leave the host empty.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not a URI") << "https://exa mple.kr:99999/" << false;
    }
    void opensOnlyWebLinks() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        const std::optional<QUrl> link = openableUrl(url);
        QCOMPARE(link.has_value(), openable);
        // Reads the link only when there is one, as the refused rows return an empty optional.
        if (link)
            QCOMPARE(link->host().isEmpty(), false);
    }

    void chipsShowRateAndSign_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("name");
        // Must equal the colour passed to stockChipColor in chipsShowRateAndSign, because the
        // neutral rows expect that argument back.
        const QColor neutral(0x44, 0x47, 0x4E);
        const QColor rise = QColor::fromRgba(velka::theme::kFixedRise);
        const QColor fall = QColor::fromRgba(velka::theme::kFixedFall);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QString samsung = QStringLiteral("삼성전자");
        QTest::newRow("rising") << 1.25 << "삼성전자 +1.25%" << rise << samsung;
        QTest::newRow("rounded to two decimals")
            << 12.3456 << "삼성전자 +12.35%" << rise << samsung;
        QTest::newRow("falling") << -0.5 << "삼성전자 -0.50%" << fall << samsung;
        QTest::newRow("unchanged") << 0.0 << "삼성전자 0.00%" << neutral << samsung;
        // Formatting -0.0 directly would print a minus sign, although it compares equal to zero.
        QTest::newRow("negative zero") << -0.0 << "삼성전자 0.00%" << neutral << samsung;
        // Sign and colour follow the rate before rounding: -0.001 prints as 0.00 to two decimals
        // but is still a fall.
        QTest::newRow("tiny fall keeps its sign") << -0.001 << "삼성전자 -0.00%" << fall << samsung;
        // A rate that is not finite is left out along with its percent sign, leaving the name
        // alone in the neutral colour.
        QTest::newRow("not a number") << nan << "삼성전자" << neutral << samsung;
        QTest::newRow("infinite") << inf << "삼성전자" << neutral << samsung;
        // A chip is one line: a name over two reads as one.
        QTest::newRow("name over two lines")
            << 1.25 << "삼성 전자 +1.25%" << rise << QStringLiteral("삼성\n전자");
        // "\r\n" is two characters but must become one space, not two.
        QTest::newRow("name over two lines, no rate")
            << nan << "삼성 전자" << neutral << QStringLiteral("삼성\r\n전자");
    }
    void chipsShowRateAndSign() {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(QString, name);
        QCOMPARE(stockChipText(rate, name), text);
        QCOMPARE(stockChipColor(rate, QColor(0x44, 0x47, 0x4E)), color);
    }

    void findsMentionedStocks_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("in the tag and the headline")
            << "[삼성전자] SK하이닉스와 HBM 협력" << QStringList{"삼성전자", "SK하이닉스"};
        // Results follow the order of the stock list, whatever the order in the title.
        QTest::newRow("the panel's order, not the title's")
            << "SK하이닉스·삼성전자 동반 상승" << QStringList{"삼성전자", "SK하이닉스"};
        // Matching is by substring, so a longer name that contains a listed one counts as a
        // mention of it.
        QTest::newRow("part of a longer name") << "삼성전자우 강세" << QStringList{"삼성전자"};
        QTest::newRow("none named") << "코스피 상승 마감" << QStringList{};
        QTest::newRow("empty title") << "" << QStringList{};
    }
    void findsMentionedStocks() {
        QFETCH(QString, title);
        QFETCH(QStringList, names);
        // Each entry is the rate, then the name. The last stock is in none of the titles, so it
        // must be absent from every result.
        const QList<NewsStockRef> stocks = {
            {1.5, QStringLiteral("삼성전자")},
            {0, QString()}, // a stock without a name must not match every title
            {-2.0, QStringLiteral("SK하이닉스")},
            {3.0, QStringLiteral("한미반도체")},
        };
        QStringList found;
        for (const NewsStockRef &stock : mentionedStocks(stocks, title))
            found << stock.name;
        QCOMPARE(found, names);
    }
};

// Creates a QCoreApplication, so the tests need no display; QColor is a plain value and works
// without a GUI application.
QTEST_GUILESS_MAIN(NewsRowsTest)
#include "test_news_rows.moc"
