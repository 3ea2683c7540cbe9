/*
 * Compares two successive boards and turns the changes into alerts, then paces how often they are
 * shown. findAlerts() indexes both boards by stock code and theme id, walks the new one in rank
 * order and passes each candidate through a Collector, which drops disabled kinds and repeats.
 * AlertPacer is separate: it queues alerts and releases them as one batch per gap. Alert keys link
 * the two runs of a day, since keys given earlier come back in through the context.
 */
#include "alert_rules.h"

#include "common/market_numbers.h"
#include "desktop/board/board_geometry.h"

#include <QHash>
#include <QRegularExpression>

namespace velka::desktop::alerts {

namespace {

using models::DesktopStock;
using models::DesktopTheme;

// Where a stock stands on one board: its first theme with an id (an id-less entry only when
// no theme holds it), so that a click can open that theme's stocks.
struct StockPlace {
    const DesktopStock *stock = nullptr;
    const DesktopTheme *theme = nullptr;
};

// The result points into themes, so that list must outlive it and stay unmodified.
QHash<QString, StockPlace> stockPlaces(const QList<DesktopTheme> &themes) {
    QHash<QString, StockPlace> places;
    for (const DesktopTheme &theme : themes)
        for (const DesktopStock &stock : theme.stocks) {
            auto found = places.find(stock.code);
            if (found == places.end())
                places.insert(stock.code, {&stock, &theme});
            else if (!found->theme->themeId && theme.themeId)
                *found = {&stock, &theme};
        }
    return places;
}

// 1-based rank of each theme id, first place counting when an id repeats.
QHash<qint64, int> themeRanks(const QList<DesktopTheme> &themes) {
    QHash<qint64, int> ranks;
    // Themes without an id still take up a place: ids 7, none, 7, 9 give rank 1 for 7 and rank 4
    // for 9.
    for (qsizetype i = 0; i < themes.size(); ++i)
        if (themes[i].themeId && !ranks.contains(*themes[i].themeId))
            ranks.insert(*themes[i].themeId, int(i + 1));
    return ranks;
}

QStringList shownCodes(const DesktopTheme &theme, int stocksPerCard) {
    // The limit is clamped at zero because mid() treats a negative length as "to the end" and
    // would return every stock.
    QStringList codes;
    for (const DesktopStock &stock : theme.stocks.mid(0, qMax(0, stocksPerCard)))
        codes << stock.code;
    return codes;
}

QString averageText(const DesktopTheme &theme, int stocksPerCard) {
    QList<double> rates;
    for (const DesktopStock &stock : theme.stocks.mid(0, qMax(0, stocksPerCard)))
        rates << stock.changeRate;
    return QStringLiteral("평균 ") + market::signedPercent(board::averageChangeRate(rates));
}

// Stock and theme keys start with the kind's number, so one stock can be alerted once for each
// kind. The forms must stay in step with isAlertKey(), or stored keys will be dropped when read
// back.
QString stockKey(AlertKind kind, const QString &code) {
    return QString::number(int(kind)) + QLatin1Char(':') + code;
}

QString themeKey(AlertKind kind, qint64 id) {
    return QString::number(int(kind)) + QStringLiteral(":t") + QString::number(id);
}

// Gathers the alerts of one findAlerts() run. It holds the context by reference, so the context
// must outlive it. add() does not check anything itself; callers ask wants() first.
class Collector {
public:
    Collector(const AlertContext &context) : context_(context) {}

    bool wants(AlertKind kind, const QString &key) const {
        return context_.enabled.testFlag(kind) && !context_.alreadyAlerted.contains(key) &&
               !taken_.contains(key);
    }

    void add(AlertKind kind, const QString &key, const DesktopTheme &theme, QString title,
             QString body) {
        taken_.insert(key);
        alerts_ << Alert{kind,
                         key,
                         theme.themeId,
                         theme.themeName,
                         theme.themeId ? shownCodes(theme, context_.stocksPerCard) : QStringList(),
                         std::move(title),
                         std::move(body)};
    }

    // Callable only on an expiring Collector, because it moves the list out.
    QList<Alert> alerts() && { return std::move(alerts_); }

private:
    const AlertContext &context_;
    QSet<QString> taken_;
    QList<Alert> alerts_;
};

} // namespace

// Takes the date at UTC+9 whatever the moment's own time zone: 23:30 UTC on 1 March is 08:30 on 2
// March, so the result is 2 March.
QDate tradingDay(const QDateTime &moment) {
    return moment.toUTC().addSecs(9 * 3600).date();
}

bool isAlertKey(const QString &text) {
    // The leading digit is the kind's flag value; a new kind needs its digit added here. Excluding
    // white space matters because the ledger separates keys with spaces.
    static const QRegularExpression pattern(QStringLiteral("^[1248]:(t-?\\d{1,19}|[^:\\s]+)$"));
    return pattern.match(text).hasMatch();
}

QList<Alert> findAlerts(const BoardUpdate &update, const AlertContext &context) {
    // Without an earlier board everything would look new, so the first board only serves as a
    // baseline.
    if (!update.before || !update.marketOpen)
        return {};
    const QHash<QString, StockPlace> was = stockPlaces(*update.before);
    const QHash<qint64, int> wasRank = themeRanks(*update.before);
    const QHash<qint64, int> rank = themeRanks(update.after);
    const QHash<QString, StockPlace> is = stockPlaces(update.after);
    Collector found(context);

    for (qsizetype i = 0; i < update.after.size(); ++i) {
        const DesktopTheme &theme = update.after[i];
        const int place = int(i + 1);
        // Themes without an id cannot be followed between boards, and a repeated id is handled
        // only at its first place.
        if (theme.themeId && rank.value(*theme.themeId) == place) {
            const qint64 id = *theme.themeId;
            const std::optional<int> before =
                wasRank.contains(id) ? std::optional<int>(wasRank.value(id)) : std::nullopt;
            // True only on crossing into the top: from outside kTopRanks or from off the board.
            // Moving between places within the top gives nothing.
            const bool intoTop = place <= kTopRanks && (!before || *before > kTopRanks);
            const QString average = averageText(theme, context.stocksPerCard);
            // A starred theme is told when it joins the board or climbs into the top, both under
            // one key, so whichever comes first uses it up. The top-rank alert below has its own
            // key and may be given as well.
            if (context.starred.contains(id) && (!before || intoTop)) {
                const QString key = themeKey(AlertKind::StarredTheme, id);
                if (found.wants(AlertKind::StarredTheme, key))
                    found.add(AlertKind::StarredTheme, key, theme, theme.themeName,
                              (before ? QStringLiteral("관심 테마가 %1위에 올랐습니다")
                                      : QStringLiteral("관심 테마가 주도테마 %1위에 들어왔습니다"))
                                      .arg(place) +
                                  QStringLiteral(" · ") + average);
            }
            const QString topKey = themeKey(AlertKind::TopThree, id);
            if (intoTop && found.wants(AlertKind::TopThree, topKey))
                found.add(AlertKind::TopThree, topKey, theme, theme.themeName,
                          QStringLiteral("주도테마 %1위에 올랐습니다 · ").arg(place) + average);
        }

        for (const DesktopStock &stock : theme.stocks) {
            // Compares addresses, which works because both pointers refer to elements of the same
            // unmodified update.after.
            if (is.value(stock.code).theme != &theme)
                continue; // told once, under the theme a click opens
            // A stock missing from the earlier board yields null pointers, hence the checks on
            // earlier.stock below. It counts as not boxed and not surging, so arriving in either
            // state gives an alert.
            const StockPlace earlier = was.value(stock.code);
            const QString rate = market::signedPercent(stock.changeRate);
            const QString limitKey = stockKey(AlertKind::LimitUp, stock.code);
            // Alerts on the change into the boxed state, not on the state itself: a stock boxed on
            // both boards stays silent.
            if (board::changeRateIsBoxed(stock.changeRate) &&
                !(earlier.stock && board::changeRateIsBoxed(earlier.stock->changeRate)) &&
                found.wants(AlertKind::LimitUp, limitKey))
                found.add(AlertKind::LimitUp, limitKey, theme, stock.name,
                          QStringLiteral("상한가 근접 ") + rate + QStringLiteral(" · ") +
                              theme.themeName);
            const QString surgeKey = stockKey(AlertKind::Surge, stock.code);
            if (stock.surge && !(earlier.stock && earlier.stock->surge) &&
                found.wants(AlertKind::Surge, surgeKey))
                found.add(AlertKind::Surge, surgeKey, theme, stock.name,
                          QStringLiteral("급증 ") + rate + QStringLiteral(" · ") + theme.themeName);
        }
    }
    return std::move(found).alerts();
}

void AlertPacer::add(const QList<Alert> &alerts) {
    pending_ << alerts;
}

// Gives the moment from which take() will release the pending alerts. None means that nothing is
// pending, or that nothing has been shown yet and take() has no gap to wait for.
std::optional<QDateTime> AlertPacer::due() const {
    if (pending_.isEmpty() || !lastShown_)
        return std::nullopt;
    return lastShown_->addSecs(kGap.count());
}

// Releases everything pending at once: with three alerts waiting, the batch carries the first and
// more = 2. Within the gap it returns none and the alerts stay queued. Since kGap is used as a
// count of seconds, here and in due(), its unit must remain seconds.
std::optional<AlertPacer::Batch> AlertPacer::take(const QDateTime &now) {
    if (pending_.isEmpty())
        return std::nullopt;
    // A clock set back counts as the gap having passed rather than holding alerts for hours.
    if (lastShown_ && now >= *lastShown_ && lastShown_->secsTo(now) < kGap.count())
        return std::nullopt;
    Batch batch{pending_.first(), int(pending_.size() - 1)};
    pending_.clear();
    // The gap runs from the last release, not from the last add(), so a steady stream of alerts
    // cannot postpone the next batch.
    lastShown_ = now;
    return batch;
}

QString AlertPacer::batchTitle(const Batch &batch) {
    // A lone alert keeps its plain title; otherwise the number of further alerts is appended, as
    // in "외 2건" for a batch of three.
    if (batch.more <= 0)
        return batch.first.title;
    return batch.first.title + QStringLiteral(" 외 ") + QString::number(batch.more) +
           QStringLiteral("건");
}

} // namespace velka::desktop::alerts
