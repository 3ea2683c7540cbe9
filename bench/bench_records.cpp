// Decoding what the service sends into records: the theme board (refreshed every 15 s, 40 to
// 200 themes), a year of daily radar prices, and a page of theme news.
#include "models/desktop_theme.h"
#include "models/radar_candle.h"
#include "models/realtime_message.h"
#include "net/json_text.h"
#include "services/news_api_service.h"
#include "services/public_radar_service.h"

#include <QDate>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Spliced into the JSON as raw bytes, so a name must not hold a quote or a backslash. boardBody
// takes indexes modulo 10, so the list may not get shorter than ten.
const char *const kThemeNames[] = {"반도체", "2차전지", "HBM",    "전력설비", "조선",
                                   "방산",   "원자력",  "바이오", "로봇",     "AI 소프트웨어"};
// Picked by (t + s) % 8, so neighbouring themes start at different names; the 8 there has to
// follow the length of this list.
const char *const kStockNames[] = {"삼성전자",           "SK하이닉스",   "LG에너지솔루션",
                                   "한화에어로스페이스", "HD현대중공업", "두산에너빌리티",
                                   "에코프로비엠",       "셀트리온"};

// Builds the answer by plain concatenation from the indexes alone, so the same arguments give the
// same bytes on every run. The text ends in the root object's closing brace, which
// BM_RealtimeMessageFromBytes cuts off to add members.
QByteArray boardBody(int themes, int stocksPerTheme) {
    QByteArray body = R"({"asOf":"2026-03-02T10:15:00+09:00","themes":[)";
    for (int t = 0; t < themes; ++t) {
        if (t)
            body += ',';
        body += R"({"themeId":)" + QByteArray::number(1000 + t) + R"(,"themeName":")" +
                kThemeNames[t % 10] + R"(","score":)" + QByteArray::number(95.5 - t * 0.37) +
                R"(,"stocks":[)";
        for (int s = 0; s < stocksPerTheme; ++s) {
            if (s)
                body += ',';
            // Spreads prices over 10000 to 409999 without a random source: theme 1, stock 1 gives
            // 10000 + 112648 = 122648.
            const int price = 10000 + (t * 7919 + s * 104729) % 400000;
            // Codes stay six digits and distinct as long as a theme has at most ten stocks: theme
            // 3, stock 2 is 100032. The amount is written with 'f' because the default format
            // would turn 1000000000 into 1e+09.
            body += R"({"code":")" + QByteArray::number(100000 + t * 10 + s) + R"(","name":")" +
                    kStockNames[(t + s) % 8] + R"(","close":)" + QByteArray::number(price) +
                    R"(,"changeRate":)" + QByteArray::number(((t * 13 + s * 7) % 300) / 10.0) +
                    R"(,"open":)" + QByteArray::number(price - 350) + R"(,"high":)" +
                    QByteArray::number(price + 500) + R"(,"low":)" +
                    QByteArray::number(price - 800) + R"(,"amount":)" +
                    QByteArray::number(1.0e9 * (s + 1) + t * 12345.0, 'f', 1) + R"(,"surge":)" +
                    (s == 0 ? "true" : "false") + R"(,"isNew":false,)" +
                    R"("registeredThemes":[")" + kThemeNames[t % 10] + R"(",")" +
                    kThemeNames[(t + 3) % 10] + R"("]})";
        }
        body += "]}";
    }
    return body + "]}";
}

// Each row opens near the previous close, so the rows form one continuous walk. The first goes
// from 71200 to an open of 70700 and a close of 70100, with a high of 71000 and a low of 69800.
QByteArray dailyPricesBody(int rows) {
    QByteArray body = R"({"code":"005930","dailyPrices":[)";
    QDate date(2025, 3, 3);
    double close = 71200;
    for (int i = 0; i < rows; ++i) {
        if (i)
            body += ',';
        // The remainders run over 0 to 10 and 0 to 12, so the steps are -500 to 500 here and -600
        // to 600 for the close. Each averages zero over its cycle, which keeps the price from
        // drifting away.
        const double open = close + ((i * 37) % 11 - 5) * 100;
        close = open + ((i * 53) % 13 - 6) * 100;
        const double high = std::max(open, close) + 300;
        const double low = std::min(open, close) - 300;
        // Prices as the service sends them: mostly numbers, some numeric texts.
        const QByteArray openText =
            i % 5 ? QByteArray::number(open, 'f', 0) : '"' + QByteArray::number(open, 'f', 0) + '"';
        // The amount is a quoted number, unlike the volume. It is multiplied as qint64 since even
        // the first row, 70100 * 8000000, is far beyond 32 bits.
        body += R"({"date":")" + date.toString(Qt::ISODate).toLatin1() + R"(T00:00:00","open":)" +
                openText + R"(,"high":)" + QByteArray::number(high, 'f', 0) + R"(,"low":)" +
                QByteArray::number(low, 'f', 0) + R"(,"close":)" +
                QByteArray::number(close, 'f', 0) + R"(,"volume":)" +
                QByteArray::number(8'000'000 + i * 1234) + R"(,"amount":")" +
                QByteArray::number(qint64(close) * (8'000'000 + i * 1234)) + R"("})";
        // Friday jumps to Monday. The start date is a Monday, so no row falls on a weekend.
        date = date.addDays(date.dayOfWeek() == 5 ? 3 : 1);
    }
    return body + "]}";
}

// Items differ only in id and url. Related themes come both as objects and as a bare string, and
// theme ids both as a number and as text, so both forms are read in each item.
QByteArray newsBody(int items) {
    QByteArray body = R"({"data":[)";
    for (int i = 0; i < items; ++i) {
        if (i)
            body += ',';
        body += R"({"id":)" + QByteArray::number(50000 + i) +
                R"(,"title":"반도체 장비주 강세…HBM 수요 확대에 외국인 순매수","content":null,)"
                R"("url":"https://news.example/a/)" +
                QByteArray::number(i) +
                R"(","source":"한국경제","published_at":"2026-03-02T09:12:00+09:00",)"
                R"("stocks":[{"code":"005930","name":"삼성전자","changeRate":2.35}],)"
                R"("related_themes":[{"theme_name":"반도체"},"HBM"],"stock_codes":["005930"],)"
                R"("keywords":["HBM","반도체"],"theme_ids":[12,"13"],"og_image":null})";
    }
    // The pagination is fixed and does not follow the item count: a page of one item still states
    // a limit of 20.
    return body + R"(],"pagination":{"page":1,"limit":20,"total":120,"hasNext":true}})";
}

// A fixture the readers reject would time the rejection instead: refuse to measure it.
bool fixtureAccepted(benchmark::State &state, bool accepted) {
    // SkipWithError marks the run as failed but does not leave the benchmark function, so the
    // callers must return on false.
    if (!accepted)
        state.SkipWithError("the readers rejected the fixture");
    return accepted;
}

// Takes the same two steps as BM_ThemeBoardDecode; a failed parse stops at the && before the value
// is dereferenced.
bool boardAccepted(const QByteArray &body) {
    const auto json = velka::net::parseJson(body);
    return json && velka::models::ThemeBoard::fromJson(*json).has_value();
}

// The answer parsed into a document first, then read: what the other services do.
void BM_ThemeBoardDecode(benchmark::State &state) {
    const QByteArray body = boardBody(static_cast<int>(state.range(0)), 5);
    if (!fixtureAccepted(state, boardAccepted(body)))
        return;
    for (auto _ : state) {
        // Dereferenced below without a test: boardAccepted has already parsed these same bytes.
        // The document and the board are also destroyed within the iteration, so freeing them is
        // part of the time.
        const auto json = velka::net::parseJson(body);
        auto board = velka::models::ThemeBoard::fromJson(*json);
        benchmark::DoNotOptimize(board);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["stocks"] = static_cast<double>(state.range(0) * 5);
}
BENCHMARK(BM_ThemeBoardDecode)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// The records alone, from an already parsed value: what the readers add to the parse.
void BM_ThemeBoardRecordsOnly(benchmark::State &state) {
    const QByteArray body = boardBody(static_cast<int>(state.range(0)), 5);
    if (!fixtureAccepted(state, boardAccepted(body)))
        return;
    // Parsed once, outside the timing. Being const, the value cannot be moved from, so each pass
    // reads the same document.
    const auto json = velka::net::parseJson(body);
    for (auto _ : state) {
        auto board = velka::models::ThemeBoard::fromJson(*json);
        benchmark::DoNotOptimize(board);
    }
}
BENCHMARK(BM_ThemeBoardRecordsOnly)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// Times read, which gives none when it rejects the bytes, over bytes.
template <typename Read>
void measureReading(benchmark::State &state, const QByteArray &bytes, Read read) {
    // One untimed read decides whether to measure; its result is dropped, and the loop starts
    // again from the bytes.
    if (!fixtureAccepted(state, read(bytes).has_value()))
        return;
    for (auto _ : state) {
        auto records = read(bytes);
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// What the board service does with an answer: the records straight from its bytes.
void BM_ThemeBoardFromBytes(benchmark::State &state) {
    // Same body and sizes as BM_ThemeBoardDecode, so the two times compare directly. The lambda
    // hands on only the optional record, which is what measureReading tests.
    measureReading(
        state, boardBody(static_cast<int>(state.range(0)), 5),
        [](const QByteArray &body) { return velka::models::ThemeBoard::fromUtf8(body).record; });
    state.counters["stocks"] = static_cast<double>(state.range(0) * 5);
}
BENCHMARK(BM_ThemeBoardFromBytes)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// A realtime feed frame of the same board, from the bytes the socket received.
void BM_RealtimeMessageFromBytes(benchmark::State &state) {
    QByteArray frame = boardBody(static_cast<int>(state.range(0)), 5);
    // Removes the closing brace so that the root object can take more members; the text appended
    // next closes it again. The type thus comes after the whole theme list in the frame.
    frame.chop(1);
    frame += R"(,"type":"themes","marketOpen":true,"source":"live"})";
    measureReading(state, frame, [](const QByteArray &bytes) {
        return velka::models::RealtimeMessage::fromUtf8(bytes);
    });
}
BENCHMARK(BM_RealtimeMessageFromBytes)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

// Times three steps together: the parse, picking the rows out of the document, and turning each
// row into a candle.
void BM_RadarDailyCandles(benchmark::State &state) {
    const QByteArray body = dailyPricesBody(static_cast<int>(state.range(0)));
    const QString daily = QStringLiteral("daily");
    {
        // A document of its own for the check, since rowsFrom is given it by move and it cannot
        // serve again.
        auto json = velka::net::parseJson(body);
        if (!fixtureAccepted(
                state,
                json &&
                    velka::services::PublicRadarService::rowsFrom(std::move(*json), daily).ok()))
            return;
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        // Parsed anew in each pass because the next line gives the document away.
        auto json = velka::net::parseJson(body);
        auto rows = velka::services::PublicRadarService::rowsFrom(std::move(*json), daily);
        std::vector<velka::models::RadarCandle> candles;
        // Room for every row up front, so the vector does not reallocate while it fills.
        candles.reserve(rows.value().size());
        for (const auto &row : rows.value()) {
            // A row that gives no candle is left out rather than ending the pass; the candles
            // counter reports how many were kept.
            if (auto candle = velka::models::RadarCandle::fromJson(row))
                candles.push_back(std::move(*candle));
        }
        kept = candles.size();
        benchmark::DoNotOptimize(candles);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["candles"] = static_cast<double>(kept);
}
BENCHMARK(BM_RadarDailyCandles)->Arg(250)->Unit(benchmark::kMicrosecond);

// Run with one item and with twenty: the difference between the two times, divided by 19,
// approximates the cost of an item apart from the fixed cost of a page.
void BM_ThemeNewsPage(benchmark::State &state) {
    const QByteArray body = newsBody(static_cast<int>(state.range(0)));
    if (!fixtureAccepted(state, velka::services::NewsApiService::readThemeNews(body).ok()))
        return;
    for (auto _ : state) {
        auto news = velka::services::NewsApiService::readThemeNews(body);
        benchmark::DoNotOptimize(news);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ThemeNewsPage)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies a main that runs the benchmarks registered above. It creates no Qt application object,
// so whatever is timed here has to work without one.
BENCHMARK_MAIN();
