// What every request pays before and after the network: settings reads, URL building and
// body decoding of a board-sized answer.
#include "config/api_config.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "net/api_client.h"
#include "net/body_decoding.h"
#include "net/json_text.h"

#include <benchmark/benchmark.h>

namespace {

// Times three pieces of request work inside this process: headers built from loaded settings, a
// URL with two query items, and a JSON body decoded and then parsed. Settings, query and body are
// prepared ahead of the timed loops, and each result goes to DoNotOptimize so that the compiler
// cannot drop the work. boardLikeBody builds the body, whose size grows with the number of themes,
// and main silences the console before the registered benchmarks run.
QByteArray boardLikeBody(int themes) {
    QByteArray body = R"({"asOf":"2026-12-16T10:15:00+09:00","themes":[)";
    for (int t = 0; t < themes; ++t) {
        if (t)
            body += ',';
        body += R"({"id":)" + QByteArray::number(t) + R"(,"name":"2차전지 소재","rank":)" +
                QByteArray::number(t + 1) + R"(,"changeRate":3.25,"stocks":[)";
        for (int s = 0; s < 5; ++s) {
            if (s)
                body += ',';
            // The number is added to a fixed prefix to keep the codes at six digits: s = 0 gives
            // 005910 and s = 4 gives 005914, the same five in every theme.
            body += R"({"code":"0059)" + QByteArray::number(10 + s) +
                    R"(","name":"삼성전자","price":71200,"changeRate":-1.5})";
        }
        body += "]}";
    }
    return body + "]}";
}

void BM_HeadersFromSettings(benchmark::State &state) {
    velka::config::DesktopEnv::loadFromText("API_BASE_URL=https://api.example.test\nAPI_KEY=k");
    for (auto _ : state)
        benchmark::DoNotOptimize(velka::net::authenticatedHeaders(QStringLiteral("token")));
}
BENCHMARK(BM_HeadersFromSettings);

void BM_BuildUrlWithQuery(benchmark::State &state) {
    const velka::net::QueryItems query{{"startDate", "2025-12-16"}, {"endDate", "2026-12-16"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(velka::net::buildUrl(QStringLiteral("https://api.example.test"),
                                                      QStringLiteral("/stocks/005930/detail"),
                                                      query));
}
BENCHMARK(BM_BuildUrlWithQuery);

void BM_DecodeAndParseBoard(benchmark::State &state) {
    const QByteArray body = boardLikeBody(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto text =
            velka::net::decodeBody(body, "application/json", velka::net::BodyReading::Utf8Bytes);
        benchmark::DoNotOptimize(velka::net::parseJson(*text));
    }
    // Counting bytes lets the runs of 40 and 200 themes be compared as throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_DecodeAndParseBoard)->Arg(40)->Arg(200);

} // namespace

int main(int argc, char **argv) {
    // The base URL line is printed on every read; keep it out of the figures.
    velka::setConsoleSink([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
