#pragma once

// The busy board both board benchmarks paint: 40 themes of five stocks in the service's JSON
// shape, in variants whose prices move and whose ranks swap, and the window they show in.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace velka::bench {

inline constexpr int kBoardThemes = 40;
inline constexpr int kBoardStocks = 5;
// A common laptop window: four columns of cards, about two rows of them in view.
inline constexpr QSize kBoardWindow(1280, 800);

// The offscreen platform warns of every window it cannot size by hints: nothing to act on.
inline void installSizeHintWarningFilter() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.contains(QLatin1String("propagateSizeHints")))
                return;
            if (previous != nullptr)
                previous(type, context, message);
            else
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });
}

// The "themes" array of one variant. Each variant moves every price and swaps a few ranks of
// themes and of stocks within them, as consecutive boards of a live session differ; the feed
// also carries keys the client skips ("market", "prevClose").
// False, with the benchmark skipped and the reason given, unless the window is exposed and the
// grid built one card per theme: anything else would time something other than the board.
inline bool boardShown(benchmark::State &state, bool exposed, qsizetype cards) {
    if (!exposed) {
        state.SkipWithError("the window was not exposed");
        return false;
    }
    if (cards != kBoardThemes) {
        state.SkipWithError("the grid did not build one card per theme");
        return false;
    }
    return true;
}

inline QByteArray boardThemesJson(int variant, bool feedKeys) {
    static const char *const themeNames[] = {"반도체", "2차전지 소재", "HBM",        "전력설비",
                                             "조선",   "방산",         "원자력발전", "바이오시밀러",
                                             "로봇",   "AI 소프트웨어"};
    static const char *const stockNames[] = {
        "삼성전자",         "SK하이닉스",     "LG에너지솔루션", "한화에어로스페이스",
        "HD현대중공업",     "두산에너빌리티", "에코프로비엠",   "셀트리온",
        "삼성바이오로직스", "HD한국조선해양", "포스코퓨처엠",   "한미반도체",
        "레인보우로보틱스", "LIG넥스원",      "현대로템",       "알테오젠"};
    std::array<int, kBoardThemes> order{};
    for (int t = 0; t < kBoardThemes; ++t)
        order[t] = t;
    for (const int at : {variant % 7, 9 + variant % 5, 20 + variant % 11, 33 + variant % 3})
        std::swap(order[at], order[at + 1]);

    QByteArray json = "[";
    for (int rank = 0; rank < kBoardThemes; ++rank) {
        const int t = order[rank];
        if (rank)
            json += ',';
        json += R"({"themeId":)" + QByteArray::number(1000 + t) + R"(,"themeName":")" +
                themeNames[t % 10] + ' ' + QByteArray::number(t) + R"(","score":)" +
                QByteArray::number(95.5 - rank * 0.37, 'f', 1) + R"(,"stocks":[)";
        std::array<int, kBoardStocks> stocks{0, 1, 2, 3, 4};
        if ((t + variant) % 3 == 0)
            std::swap(stocks[1], stocks[2]);
        for (int position = 0; position < kBoardStocks; ++position) {
            const int s = stocks[position];
            if (position)
                json += ',';
            const int previous = 10000 + (t * 7919 + s * 104729) % 400000;
            // From −5 % to +30 %, so that some rates are boxed at the upper limit.
            const double rate = ((t * 13 + s * 7) % 350) / 10.0 - 5.0 + variant * 0.07;
            const double close = previous * (1 + rate / 100);
            const int themes = 1 + (t + s) % 3;
            QByteArray registered;
            for (int r = 0; r < themes; ++r)
                registered += QByteArray(r ? "," : "") + '"' + themeNames[(t + r * 3) % 10] + '"';
            json += R"({"code":")" + QByteArray::number(100000 + t * 10 + s) + R"(","name":")" +
                    stockNames[(t + s) % 16] + '"' +
                    (feedKeys ? QByteArray(R"(,"market":"KOSDAQ")") : QByteArray()) +
                    R"(,"close":)" + QByteArray::number(close, 'f', 0) + R"(,"changeRate":)" +
                    QByteArray::number(rate, 'f', 2) + R"(,"open":)" +
                    QByteArray::number(previous * 1.004, 'f', 0) + R"(,"high":)" +
                    QByteArray::number(std::max(close, double(previous)) * 1.01, 'f', 0) +
                    R"(,"low":)" +
                    QByteArray::number(std::min(close, double(previous)) * 0.99, 'f', 0) +
                    (feedKeys ? R"(,"prevClose":)" + QByteArray::number(previous) : QByteArray()) +
                    R"(,"amount":)" +
                    QByteArray::number(3.0e8 * (s + 1) * (1 + t % 7) + variant * 1.0e6, 'f', 0) +
                    R"(,"surge":)" + (s == 0 ? "true" : "false") + R"(,"isNew":)" +
                    ((t + s) % 9 == 0 ? "true" : "false") + R"(,"registeredThemes":[)" +
                    registered + "]}";
        }
        json += "]}";
    }
    return json + "]";
}

} // namespace velka::bench
