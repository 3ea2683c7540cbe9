/*
 * Simulates one trading day from a seed and a date, and ranks its themes into a board. The
 * constructor draws every stock's previous close, limits, target and opening price, then runs a
 * warm-up. After that step() moves the prices, while board() and the JSON builders read stocks_
 * without changing it. Board entries point into stocks_, so they show later steps and must not
 * outlive the session.
 */
#include "market_session.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velka::sim {

namespace {

// Also offsets the volume decay in stepOnce(), so a change here alters both the first board and
// the amounts traded later.
constexpr int warmUpSteps = 150;

double clampLog(double x) {
    return std::clamp(x, std::log(0.7), std::log(1.3));
}

} // namespace

bool isTradingDay(QDate date) {
    if (date.dayOfWeek() >= 6)
        return false;
    static const QList<QPair<int, int>> holidays{{1, 1},  {3, 1},  {5, 5},   {6, 6},  {8, 15},
                                                 {10, 3}, {10, 9}, {12, 25}, {12, 31}};
    return !holidays.contains({date.month(), date.day()});
}

// Returns the date itself when it trades. If 1 January is a Monday, it passes 31 December and the
// weekend and stops at Friday, 29 December.
QDate latestTradingDayOnOrBefore(QDate date) {
    while (!isTradingDay(date))
        date = date.addDays(-1);
    return date;
}

qint64 MarketSession::tickSize(double price) {
    if (price < 2000)
        return 1;
    if (price < 5000)
        return 5;
    if (price < 20000)
        return 10;
    if (price < 50000)
        return 50;
    if (price < 200000)
        return 100;
    if (price < 500000)
        return 500;
    return 1000;
}

// The tick comes from the unrounded price: 4998 has tick 5 and becomes 5000, which also fits the
// next band's tick of 10. The floor of 1 keeps prevClose usable as a divisor.
qint64 MarketSession::roundToTick(double price) {
    const qint64 tick = tickSize(price);
    return qMax<qint64>(1, qint64(std::llround(price / double(tick))) * tick);
}

MarketSession::MarketSession(quint32 seed, QDate sessionDate)
    : sessionDate_(sessionDate),
      random_(seed, QByteArray("walk:") + sessionDate.toString(Qt::ISODate).toLatin1()) {
    // Setup draws from its own stream, so adding a draw here does not shift the walk's random
    // numbers.
    SeededRandom day(seed, QByteArray("day:") + sessionDate.toString(Qt::ISODate).toLatin1());
    // Most themes run hot on a day the board is worth watching; a few lag.
    QHash<QString, double> themeTarget;
    for (const CatalogTheme &theme : MarketCatalog::themes()) {
        const double roll = day.uniform();
        const double target = roll < 0.55   ? day.uniform(0.04, 0.16)
                              : roll < 0.80 ? day.uniform(0.0, 0.03)
                                            : day.uniform(-0.04, 0.0);
        // A stock in several themes keeps the target of the first one listed.
        for (const QString &code : theme.codes) {
            if (!themeTarget.contains(code))
                themeTarget.insert(code, target);
        }
    }
    const QList<CatalogStock> &catalog = MarketCatalog::stocks();
    for (int i = 0; i < catalog.size(); ++i) {
        const CatalogStock &info = catalog[i];
        LiveStock s;
        s.info = &info;
        s.catalogIndex = i;
        s.prevClose = roundToTick(info.basePrice * std::exp(day.normal() * 0.08));
        // Both limits round inward to the tick of their own price level, so the band never exceeds
        // 30 %. A previous close of 15550 gives 20215, cut to 20200 on tick 50, and 10885, raised
        // to 10890 on tick 10.
        s.upperLimit =
            s.prevClose * 13 / 10 / tickSize(s.prevClose * 1.3) * tickSize(s.prevClose * 1.3);
        const qint64 lowTick = tickSize(s.prevClose * 0.7);
        s.lowerLimit = (s.prevClose * 7 + 9) / 10;
        s.lowerLimit = (s.lowerLimit + lowTick - 1) / lowTick * lowTick;
        const bool themed = themeTarget.contains(info.code);
        // Stocks in no theme are the day's lone runners; one of them tends to hit the limit.
        s.target = themed
                       ? themeTarget.value(info.code) * day.uniform(0.4, 1.6) + day.normal() * 0.02
                       : day.uniform(0.06, 0.34);
        // The top value lies above log(1.3), about 0.262, so a stock with a target of 0.30 is
        // pulled against its upper limit.
        s.target = std::clamp(s.target, -0.25, 0.40);
        // Strong targets bring volume: a target of 0.2 gives a factor of 2.6, enough for the surge
        // flag when the random part is 1.
        const double turnover = std::exp(day.normal() * 0.4) * (1.0 + 8.0 * std::abs(s.target));
        s.dailyAmount = info.dailyAmountEok * 1e8 * turnover;
        s.surge = turnover >= 2.5;
        s.open =
            std::clamp(roundToTick(s.prevClose * std::exp(0.25 * s.target + 0.01 * day.normal())),
                       s.lowerLimit, s.upperLimit);
        s.close = s.high = s.low = s.open;
        indexByCode_.insert(info.code, i);
        stocks_.append(s);
    }
    for (int i = 0; i < warmUpSteps; ++i)
        stepOnce();
    steps_ = 0;
}

void MarketSession::step(int count) {
    for (int i = 0; i < count; ++i) {
        stepOnce();
        ++steps_;
    }
}

void MarketSession::stepOnce() {
    // Now and then a theme's story turns, and its stocks turn with it.
    for (const CatalogTheme &theme : MarketCatalog::themes()) {
        if (!random_.chance(0.01))
            continue;
        const double shift = random_.normal() * 0.03;
        // Every theme code must be in the catalogue, because value() returns 0 for an unknown one
        // and the shift would land on the first stock.
        for (const QString &code : theme.codes)
            stocks_[indexByCode_.value(code)].target += shift;
    }
    // Falls from about 0.83 after the warm-up to about 0.30 some 800 steps later, so trading thins
    // out; the 0.25 added below keeps it from drying up.
    const double decay = std::exp(-double(steps_ + warmUpSteps) / 800.0);
    for (LiveStock &s : stocks_) {
        s.target = std::clamp(s.target + random_.normal() * 0.0015, -0.3, 0.45);
        double x = std::log(double(s.close) / double(s.prevClose));
        // Closes 3 % of the gap to the target per step, so noise aside half the gap is gone after
        // about 23 steps. The next step starts from the rounded close, not from x.
        x = clampLog(x + 0.03 * (s.target - x) + 0.003 * random_.normal());
        // Rounding can overshoot a limit, so the clamp comes last: from a previous close of 1999,
        // +30 % rounds to 2600 while the limit is 2595.
        s.close =
            std::clamp(roundToTick(double(s.prevClose) * std::exp(x)), s.lowerLimit, s.upperLimit);
        s.high = qMax(s.high, s.close);
        s.low = qMin(s.low, s.close);
        s.amount += s.dailyAmount / 400.0 * random_.uniform(0.6, 1.4) * (1.0 + 3.0 * std::abs(x)) *
                    (0.25 + decay);
    }
}

const LiveStock *MarketSession::stock(const QString &code) const {
    const auto it = indexByCode_.find(code);
    return it == indexByCode_.end() ? nullptr : &stocks_[*it];
}

QList<const LiveStock *> MarketSession::themeStocks(const CatalogTheme &theme) const {
    QList<const LiveStock *> list;
    for (const QString &code : theme.codes)
        list << stock(code);
    // A stable sort keeps tied stocks in the theme's own order from one board to the next.
    std::stable_sort(list.begin(), list.end(), [](const LiveStock *a, const LiveStock *b) {
        return a->changeRate() > b->changeRate();
    });
    return list;
}

QList<BoardTheme> MarketSession::board() const {
    const bool fixedCount = boardThemeCount_ > 0;
    QList<BoardTheme> ranked;
    // On the day's own board the leaders must average 2 % and the second stock must reach 3 %, so
    // one runner cannot carry a theme: 9, 2.9 and 2.5 average 4.8 but are dropped.
    const auto rank = [&](const CatalogTheme &theme) {
        const QList<const LiveStock *> stocks = themeStocks(theme);
        double top = 0;
        double amount = 0;
        const int leaders = int(qMin<qsizetype>(3, stocks.size()));
        for (int i = 0; i < leaders; ++i) {
            top += stocks[i]->changeRate();
            amount += stocks[i]->amount;
        }
        top /= leaders;
        // Only themes whose leaders are clearly up make the day's own board.
        if (!fixedCount && (stocks.size() < 2 || top < 2.0 || stocks[1]->changeRate() < 3.0))
            return;
        BoardTheme entry;
        entry.id = theme.id;
        entry.name = theme.name;
        // The change dominates: leaders averaging 5 % on 1000 억 score 50 + 3, and ten times the
        // amount adds only one point.
        entry.score = top * 10.0 + std::log10(qMax(1.0, amount / 1e8));
        entry.stocks = stocks.mid(0, stocksPerBoardTheme);
        ranked.append(entry);
    };
    for (const CatalogTheme &theme : MarketCatalog::themes())
        rank(theme);
    if (fixedCount) {
        for (const CatalogTheme &theme : MarketCatalog::syntheticThemes())
            rank(theme);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const BoardTheme &a, const BoardTheme &b) { return a.score > b.score; });
    ranked = ranked.mid(0, fixedCount ? boardThemeCount_ : boardThemeLimit);
    if (fixedCount)
        return ranked;

    // Holds the stocks visible on the cards, so a themed stock cut from its card, or whose theme
    // missed the board, can still join the surging collection.
    QSet<QString> shown;
    for (const BoardTheme &theme : ranked) {
        for (const LiveStock *s : theme.stocks)
            shown.insert(s->info->code);
    }
    BoardTheme surging;
    surging.name = QStringLiteral("테마 외 급등주");
    for (const LiveStock &s : stocks_) {
        if (s.changeRate() >= surgeCollectionMinRate && !shown.contains(s.info->code))
            surging.stocks << &s;
    }
    if (!surging.stocks.isEmpty()) {
        std::stable_sort(surging.stocks.begin(), surging.stocks.end(),
                         [](const LiveStock *a, const LiveStock *b) {
                             return a->changeRate() > b->changeRate();
                         });
        surging.stocks = surging.stocks.mid(0, 8);
        double sum = 0;
        for (const LiveStock *s : surging.stocks)
            sum += s->changeRate();
        surging.score = sum / double(surging.stocks.size()) * 10.0;
        // Appended after the sort, so the collection stays last whatever its score.
        ranked.append(surging);
    }
    return ranked;
}

Json MarketSession::stockJson(const LiveStock &s) const {
    Json json = Json::object();
    json.set("code", s.info->code)
        .set("name", s.info->name)
        .set("market", s.info->market)
        .set("close", s.close)
        .set("changeRate", fixedReal(s.changeRate(), 2))
        .set("open", s.open)
        .set("high", s.high)
        .set("low", s.low)
        .set("prevClose", s.prevClose)
        .set("amount", qint64(std::llround(s.amount)))
        .set("surge", s.surge)
        .set("isNew", s.info->isNew);
    const QStringList &themes = MarketCatalog::themeNamesOf(s.info->code);
    // The service leaves the list out for some stocks it has not classified yet.
    if (!themes.isEmpty() || s.catalogIndex % 2 == 0) {
        // A stock without themes gets an empty array at an even catalogue index and no key at an
        // odd one, so clients meet both forms.
        Json names = Json::array();
        for (const QString &name : themes)
            names.append(name);
        json.set("registeredThemes", names);
    }
    return json;
}

Json MarketSession::boardThemesJson() const {
    Json themes = Json::array();
    for (const BoardTheme &theme : board()) {
        Json stocks = Json::array();
        for (const LiveStock *s : theme.stocks)
            stocks.append(stockJson(*s));
        Json entry = Json::object();
        entry.set("themeId", theme.id ? Json(*theme.id) : Json())
            .set("themeName", theme.name)
            .set("score", fixedReal(theme.score, 1))
            .set("stocks", stocks);
        themes.append(entry);
    }
    return themes;
}

} // namespace velka::sim
