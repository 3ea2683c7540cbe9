/*
 * Writes a batch of made-up headlines for each theme but the quiet one, all in the constructor,
 * and afterwards only looks them up. Each item is filled from a template, given a time before the
 * supplied moment, sorted and then numbered. The finished items go into two maps, one by theme and
 * one by id, which hold separate copies and so must be filled after the ids are set.
 */
#include "news_desk.h"

#include "market_catalog.h"
#include "market_session.h"
#include "seeded_random.h"

#include <QTimeZone>

#include <algorithm>

namespace velka::sim {

namespace {

const QStringList &titleTemplates() {
    // {s} and {t}: stock names, {k}: a keyword, {h}: the theme, {r}: a rate.
    static const QStringList templates{
        "[특징주] {s}, {k} 기대감에 {r}%대 강세",
        "[속보] {s}, {k} 관련 &quot;대규모 공급 계약&quot; 공시",
        "{h}株 일제히 급등…{s} 52주 신고가",
        "{s}, {k} 호재에 상승세…외국인 순매수 확대",
        "&#39;{k}&#39; 훈풍에 {h} 관련주 강세",
        "{h} 랠리 이어질까…증권가 &quot;하반기 실적 개선 뚜렷&quot;",
        "[단독] {s}, {k} 사업 본격화…내년 매출 목표 상향",
        "{s}·{t} 동반 상승…{h} 투자심리 개선",
        "{k} 수혜 기대 {s} &amp; {t} 주목",
        "[마감시황] 코스피, {h} 강세에 상승 마감",
        "외국인·기관 {h} 쌍끌이 매수…{s} 5거래일 연속 상승",
        "{s}, 목표주가 상향…&quot;{k} 성장성 부각&quot;",
        "[오늘의 테마] {h}, {k} 이슈에 들썩",
        "{s} 급등 후 숨고르기…{k} 모멘텀은 유효",
        "증권가 &quot;{h}, 아직 늦지 않았다&quot;",
        "[속보] {k} 관련 정부 지원책 발표…{h} 수혜주는?",
        "{s}, {k} 신제품 공개…&#39;게임 체인저&#39; 될까",
        "개인 투자자, {h} 집중 매수…{s} 거래대금 급증",
    };
    return templates;
}

// Replacements run in turn over the whole text, so a name or keyword containing a later
// placeholder would be expanded too. Placeholders absent from the text are simply skipped.
QString fill(QString text, const QString &first, const QString &second, const QString &keyword,
             const QString &theme, int rate) {
    text.replace("{s}", first);
    text.replace("{t}", second);
    text.replace("{k}", keyword);
    text.replace("{h}", theme);
    text.replace("{r}", QString::number(rate));
    return text;
}

} // namespace

NewsDesk::NewsDesk(quint32 seed, const QDateTime &now) {
    const QDateTime kstNow = now.toOffsetFromUtc(kstOffset);
    const QDateTime startOfToday(kstNow.date(), QTime(0, 0), QTimeZone(kstOffset));
    // The minimum of a minute leaves a range to draw from when the desk is built right at
    // midnight.
    const qint64 secondsToday = qMax<qint64>(60, startOfToday.secsTo(kstNow));
    // Runs on across themes, which keeps ids unique in byId_.
    qint64 nextId = 48213;
    for (const CatalogTheme &theme : MarketCatalog::themes()) {
        if (theme.id == quietThemeId)
            continue;
        // Seeding by theme keeps one theme's draws independent of the others. The time is not part
        // of the seed, so only the publication times follow the clock.
        SeededRandom random(seed, QByteArray("news:") + QByteArray::number(theme.id));
        const int count = random.bounded(14, 31);
        QList<NewsItem> items;
        for (int i = 0; i < count; ++i) {
            NewsItem item;
            item.themeId = theme.id;
            const QString first =
                MarketCatalog::stock(theme.codes[random.bounded(0, int(theme.codes.size()))])->name;
            // Tries at most five times for a different stock, so a theme with a single stock ends
            // with the same name twice instead of looping forever.
            QString second = first;
            for (int tries = 0; tries < 5 && second == first; ++tries)
                second =
                    MarketCatalog::stock(theme.codes[random.bounded(0, int(theme.codes.size()))])
                        ->name;
            const QString keyword = theme.keywords[random.bounded(0, int(theme.keywords.size()))];
            const QStringList &templates = titleTemplates();
            item.title = fill(templates[random.bounded(0, int(templates.size()))], first, second,
                              keyword, theme.name, random.bounded(3, 30));
            item.description =
                fill("{h} 관련주가 {k} 이슈로 주목받고 있다. {s}은(는) 장중 거래대금이 "
                     "크게 늘며 투자자들의 관심을 모았다.",
                     first, second, keyword, theme.name, 0);
            // Needs at least ten publishers in the list.
            item.source = MarketCatalog::newsPublishers()[random.bounded(0, 10)];
            // Records both drawn stocks in theme order, even if the chosen title names only one or
            // neither.
            for (const QString &code : theme.codes) {
                const CatalogStock *s = MarketCatalog::stock(code);
                if (s->name == first || s->name == second)
                    item.stockCodes << code;
            }
            item.keywords = {keyword, theme.name};
            // About a third today, a third yesterday, the rest over the week before.
            const double bucket = random.uniform();
            // At 10:00 KST secondsToday is 36000. The second case then falls between 00:06 and
            // 23:50 yesterday, and the third goes back one to eight whole days plus part of
            // another from last midnight.
            qint64 secondsAgo = 0;
            if (bucket < 0.35)
                secondsAgo = qint64(random.uniform(0.02, 0.98) * double(secondsToday));
            else if (bucket < 0.65)
                secondsAgo = secondsToday + random.bounded(600, 86000);
            else
                secondsAgo = secondsToday + 86400 * random.bounded(1, 9) + random.bounded(0, 86000);
            item.publishedAt = kstNow.addSecs(-secondsAgo).toUTC();
            // Drops the milliseconds carried over from the supplied time.
            item.publishedAt.setTime(QTime(item.publishedAt.time().hour(),
                                           item.publishedAt.time().minute(),
                                           item.publishedAt.time().second()));
            items.append(item);
        }
        std::sort(items.begin(), items.end(), [](const NewsItem &a, const NewsItem &b) {
            return a.publishedAt > b.publishedAt;
        });
        // Ids grow with publication, as a press database hands them out.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            // Walks from the oldest item to the newest, relying on the sort above. Ids follow time
            // only within a theme, since the next theme continues from the last number.
            items[i].id = nextId;
            nextId += random.bounded(1, 40);
            byId_.insert(items[i].id, items[i]);
        }
        byTheme_.insert(theme.id, items);
    }
}

// The quiet theme and unknown ids give an empty list.
QList<NewsItem> NewsDesk::forTheme(qint64 themeId) const {
    return byTheme_.value(themeId);
}

// Points into byId_, which does not change after construction, so the pointer holds as long as the
// desk does; null for an unknown id.
const NewsItem *NewsDesk::item(qint64 id) const {
    const auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? nullptr : &*it;
}

} // namespace velka::sim
