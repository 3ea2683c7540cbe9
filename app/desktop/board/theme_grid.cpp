#include "theme_grid.h"

#include "platform/freed_memory.h"
#include "providers/card_settings.h"
#include "providers/starred_themes.h"
#include "services/theme_news.h"
#include "starred_order.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme_card.h"

#include <QHashFunctions>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

namespace velka::desktop::board {

namespace {

QRect pixelRect(const QRectF &rect) {
    // Both edges rounded, so that neighbouring cards keep their 10-pixel gap exactly.
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return QRect(left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top);
}

QRectF lerp(const QRectF &a, const QRectF &b, qreal t) {
    return QRectF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
                  b.width(), b.height());
}

} // namespace

size_t qHash(const CardIdentity &identity, size_t seed) {
    return qHashMulti(seed, identity.themeId, identity.stocksPerCard, identity.height);
}

QString newsFallback(const models::DesktopTheme &theme, const services::ThemeNews *news) {
    if (!theme.themeId)
        return ThemeCard::kNoIdNews;
    if (news != nullptr) {
        if (news->headlines().contains(*theme.themeId))
            return ThemeCard::kNoNews;
        if (news->failed().contains(*theme.themeId))
            return ThemeCard::kNewsFailed;
    }
    return ThemeCard::kNewsLoading;
}

ThemeGrid::ThemeGrid(services::ThemeNews *news, QWidget *parent)
    : QScrollArea(parent), news_(news), canvas_(new QWidget),
      token_(services::storedSessionToken()) {
    setObjectName(QStringLiteral("themeGrid"));
    setFrameShape(QFrame::NoFrame);
    setProperty(theme::AppStyle::kOverlayScrollBarsProperty, true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    canvas_->setObjectName(QStringLiteral("themeGridCanvas"));
    canvas_->setAutoFillBackground(false);
    setWidget(canvas_);
    if (news_ != nullptr)
        connect(news_, &services::ThemeNews::changed, this, &ThemeGrid::rebuild);
    followSettings();
}

ThemeGrid::~ThemeGrid() = default;

void ThemeGrid::followSettings() {
    if (!followingStars_)
        if (providers::StarredThemes *starred = providers::StarredThemes::of(this)) {
            followingStars_ = true;
            connect(starred, &providers::StarredThemes::changed, this, &ThemeGrid::rebuild);
        }
    if (following_)
        return;
    // Both live on the root; a grid built before it is placed finds them when first shown.
    providers::CardSettings *settings = providers::CardSettings::of(this);
    theme::DesktopTextScale *scale = theme::DesktopTextScale::of(this);
    if (settings == nullptr || scale == nullptr)
        return;
    following_ = true;
    connect(settings, &providers::CardSettings::changed, this, &ThemeGrid::rebuild);
    connect(scale, &theme::DesktopTextScale::changed, this, &ThemeGrid::rebuild);
}

void ThemeGrid::showEvent(QShowEvent *event) {
    followSettings();
    QScrollArea::showEvent(event);
}

void ThemeGrid::setThemes(const QList<models::DesktopTheme> &themes) {
    // The feed repeats its board between trades: an equal list must not touch the cards.
    if (themes == themes_)
        return;
    themes_ = themes;
    rebuild();
}

void ThemeGrid::setTokenSource(services::TokenSource token) {
    token_ = std::move(token);
    for (ThemeCard *card : std::as_const(order_))
        card->setTokenSource(token_);
}

void ThemeGrid::setGlidesEnabled(bool enabled) {
    glides_ = enabled;
    for (ThemeCard *card : std::as_const(order_))
        card->setGlidesEnabled(enabled);
}

int ThemeGrid::stocksPerCard() const {
    const providers::CardSettings *settings = providers::CardSettings::of(this);
    return settings != nullptr ? settings->stocksPerCard()
                               : providers::CardSettings::kDefaultStocksPerCard;
}

qreal ThemeGrid::textScale() const {
    return theme::DesktopTextScale::factorOf(this);
}

qreal ThemeGrid::availableWidth() const {
    return viewport()->width() - 2 * kPadding;
}

void ThemeGrid::rebuild() {
    const int n = stocksPerCard();
    const qreal cardHeight = CardSizes(textScale(), n).cardHeight();
    const qint64 heightKey = qRound64(cardHeight * 100);

    const providers::StarredThemes *stars = providers::StarredThemes::of(this);
    const QSet<qint64> starred = stars != nullptr ? stars->idSet() : QSet<qint64>();
    const QList<models::DesktopTheme> shown = starredFirst(themes_, starred);

    QHash<CardIdentity, QList<ThemeCard *>> kept;
    QList<ThemeCard *> order;
    order.reserve(shown.size());
    for (const models::DesktopTheme &theme : shown) {
        const CardIdentity identity{theme.themeId.value_or(-1), n, heightKey};
        std::optional<models::NewsData> headline;
        if (theme.themeId && news_ != nullptr)
            headline = news_->headlines().value(*theme.themeId, std::nullopt);
        const QString fallback = newsFallback(theme, news_);

        // Two entries with one identity should not come, but each still gets a card.
        QList<ThemeCard *> &pool = cardsById_[identity];
        ThemeCard *card = pool.isEmpty() ? nullptr : pool.takeFirst();
        if (card != nullptr) {
            card->setContent(theme, headline, fallback);
        } else {
            card = new ThemeCard(n, theme, headline, fallback, canvas_);
            card->setTokenSource(token_);
            card->setGlidesEnabled(glides_);
        }
        card->setStarred(theme.themeId && starred.contains(*theme.themeId));
        kept[identity] << card;
        order << card;
    }
    // Cards of themes that left the board, or of another count or text size.
    for (const QList<ThemeCard *> &pool : std::as_const(cardsById_)) {
        for (ThemeCard *gone : pool) {
            placements_.remove(gone);
            delete gone;
        }
    }
    cardsById_ = std::move(kept);
    order_ = std::move(order);
    place(glides_ && isVisible());
}

void ThemeGrid::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    // The window is being resized: cards follow it at once rather than trailing behind.
    place(false);
}

void ThemeGrid::place(bool glide) {
    layout_ = gridLayout(availableWidth(), textScale(), stocksPerCard(), int(order_.size()));
    canvas_->setGeometry(0, 0, viewport()->width(), qCeil(layout_.height()) + 2 * kPadding);
    const qreal progress = glide_ != nullptr && glide_->state() == QAbstractAnimation::Running
                               ? glide_->currentValue().toDouble()
                               : 1.0;

    bool moving = false;
    for (qsizetype index = 0; index < order_.size(); ++index) {
        ThemeCard *card = order_.at(index);
        const QRectF slot = layout_.slot(int(index)).translated(kPadding, kPadding);
        Placement placement{slot, slot};
        const auto standing = placements_.constFind(card);
        if (glide && standing != placements_.constEnd()) {
            const QRectF now = lerp(standing->from, standing->to, progress);
            placement.from = QRectF(now.topLeft(), slot.size());
            moving = moving || placement.from.topLeft() != slot.topLeft();
        }
        placements_.insert(card, placement);
        card->show();
    }

    if (!moving) {
        if (glide_ != nullptr)
            glide_->stop();
        applyGlide(1.0);
        return;
    }
    if (glide_ == nullptr) {
        glide_ = new QVariantAnimation(this);
        glide_->setStartValue(0.0);
        glide_->setEndValue(1.0);
        glide_->setDuration(kGlideMs);
        glide_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(glide_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { applyGlide(value.toDouble()); });
    }
    glide_->stop();
    applyGlide(0.0);
    // A feed that moves ranks faster than a glide lasts never lets one end, where pictures are
    // trimmed: cards that left the view on the way let theirs go here.
    trimPictures();
    glide_->start();
}

void ThemeGrid::applyGlide(qreal progress) {
    for (ThemeCard *card : std::as_const(order_)) {
        const Placement placement = placements_.value(card);
        card->setGeometry(pixelRect(lerp(placement.from, placement.to, progress)));
    }
    if (progress >= 1)
        trimPictures();
}

void ThemeGrid::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    if (glide_ == nullptr || glide_->state() != QAbstractAnimation::Running)
        trimPictures();
}

void ThemeGrid::trimPictures() {
    const QRect inView(-canvas_->pos(), viewport()->size());
    for (ThemeCard *card : std::as_const(order_))
        card->trimPictures(card->geometry().intersects(inView));
    platform::releaseFreedMemory();
}

} // namespace velka::desktop::board
