/*
 * Shows the live theme board while the market is open and themes have come over the feed, and the
 * periodic leaders page otherwise. The first show opens the feed and starts a tick; each readable
 * message goes through receive and apply, which store it, fill the grid and strip, and call redraw
 * to choose the view. A failed open first asks the access service why, and a closed socket or a
 * passing failure leads to scheduleReconnect, which waits longer by nextReconnectDelay until a
 * message resets the delay. The status line draws the feed's state and the last trade's time.
 */
#include "realtime_page.h"

#include "clock/clock.h"
#include "column_presets.h"
#include "config/api_config.h"
#include "models/realtime_message.h"
#include "net/api_client.h"
#include "net/feed_socket.h"
#include "services/realtime_access.h"
#include "services/theme_news.h"
#include "starred_strip.h"
#include "theme/app_theme.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "theme_grid.h"
#include "theme_leaders_page.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velka::desktop::board {

namespace {

constexpr int kHeaderGap = 12;
constexpr int kDotGap = 6;
constexpr int kStatusGap = 12;

QFont statusFont(const QWidget *widget) {
    return theme::PaintContext::of(widget).font(theme::TextRole::LabelLarge);
}

QFont lastTradeFont(const QWidget *widget) {
    return theme::PaintContext::of(widget).font(theme::TextRole::BodySmall);
}

// The status reads as a status bar named by the status alone: the last trade's time, which
// moves every second, is its description, so that a screen reader speaks only real changes.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(RealtimeStatusLine *line)
        : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override {
        // The cast holds because the constructor accepts nothing but a RealtimeStatusLine.
        const auto *line = static_cast<const RealtimeStatusLine *>(widget());
        if (t == QAccessible::Name)
            return line->statusText();
        if (t == QAccessible::Description)
            return line->lastTradeText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *statusLineAccessible(const QString &, QObject *object) {
    // Qt offers the factory other objects as well; null leaves those to the other factories.
    if (auto *line = qobject_cast<RealtimeStatusLine *>(object))
        return new StatusLineAccessible(line);
    return nullptr;
}

} // namespace

// --- RealtimeStatusLine -------------------------------------------------------------------

RealtimeStatusLine::RealtimeStatusLine(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("realtimeStatus"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A function-local static runs its initialiser once, so further status lines do not install
    // the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(statusLineAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
}

QString RealtimeStatusLine::lastTradeText() const {
    return asOf_ ? kLastTradePrefix + asOf_->toString(QStringLiteral("HH:mm:ss")) : QString();
}

QColor RealtimeStatusLine::statusColor() const {
    return realtimeStatusColor(status_, theme::ThemeScope::themeOf(this).colors);
}

void RealtimeStatusLine::setState(RealtimeStatus status, const std::optional<QDateTime> &asOf) {
    // The page calls this on each tick while live, so an unchanged state must cost neither a
    // repaint nor an announcement.
    if (status == status_ && asOf == asOf_)
        return;
    // True for any change of status, whether its text grows or shrinks. A new trade time alone
    // only repaints.
    const bool wider = status != status_;
    status_ = status;
    asOf_ = asOf;
    // Both fields are already stored here, since a screen reader answering the event reads the
    // name and description back from this line.
    if (wider) {
        // Told once per change of status, as a sighted user sees the dot change colour.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        emit announced(statusText());
        updateGeometry();
    }
    update();
}

QSize RealtimeStatusLine::minimumSizeHint() const {
    // Leaves out the trade time: in a narrow header the layout may squeeze the line to the dot and
    // status, and paintEvent then shortens or drops the time.
    const QFontMetricsF metrics(statusFont(this));
    return {kDot + kDotGap + qCeil(metrics.horizontalAdvance(statusText())),
            qCeil(qMax<qreal>(kDot, metrics.height()))};
}

QSize RealtimeStatusLine::sizeHint() const {
    const QSize least = minimumSizeHint();
    const QString trade = lastTradeText();
    // No trade time means no gap for it either, so the preferred size equals the minimum.
    if (trade.isEmpty())
        return least;
    const QFontMetricsF metrics(lastTradeFont(this));
    return {least.width() + kStatusGap + qCeil(metrics.horizontalAdvance(trade)),
            qMax(least.height(), qCeil(metrics.height()))};
}

void RealtimeStatusLine::paintEvent(QPaintEvent *) {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const QColor color = realtimeStatusColor(status_, theme.colors);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));

    const QFont font = statusFont(this);
    const QFontMetricsF metrics(font);
    qreal x = kDot + kDotGap;
    painter.setFont(font);
    painter.setPen(color);
    const QString status = statusText();
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, status);
    // The advance is measured with the status font, the one just drawn with, so the trade time
    // starts kStatusGap after the status ends.
    x += metrics.horizontalAdvance(status) + kStatusGap;

    const QString trade = lastTradeText();
    const qreal room = width() - x;
    // With nothing left beside the status the time is skipped; with some room it is cut with an
    // ellipsis to fit.
    if (trade.isEmpty() || room <= 0)
        return;
    const QFont small = lastTradeFont(this);
    painter.setFont(small);
    painter.setPen(theme.colorScheme.onSurfaceVariant);
    painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(small).elidedText(trade, Qt::ElideRight, room));
}

// --- RealtimePage -------------------------------------------------------------------------

RealtimePage::RealtimePage(std::function<void()> onUnauthorized,
                           std::function<void()> onAccessDenied, QWidget *parent,
                           services::TokenSource token, clock::Clock *clock)
    : QWidget(parent), onUnauthorized_(std::move(onUnauthorized)),
      onAccessDenied_(std::move(onAccessDenied)), token_(std::move(token)),
      clock_(clock != nullptr ? clock : &clock::currentClock()),
      news_(new services::ThemeNews(clock_, this)) {
    setObjectName(QStringLiteral("realtimePage"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    liveView_ = new QWidget(this);
    liveView_->setObjectName(QStringLiteral("realtimeBoard"));
    auto *column = new QVBoxLayout(liveView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(liveView_);
    header->setObjectName(QStringLiteral("realtimeHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderPaddingX, 0, kHeaderPaddingX / 2, 0);
    row->setSpacing(kHeaderGap);
    title_ = new QLabel(kTitle, header);
    title_->setObjectName(QStringLiteral("realtimeTitle"));
    theme::setTextLook(title_, {.role = theme::TextRole::TitleLarge});
    statusLine_ = new RealtimeStatusLine(header);
    presets_ = new ColumnPresets(this, header);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(statusLine_, 1, Qt::AlignVCenter);
    row->addWidget(presets_, 0, Qt::AlignVCenter);
    column->addWidget(header);
    // Passes the member token_, as the parameter token has been moved from by now.
    strip_ = new StarredStrip(token_, clock_, liveView_);
    presets_->setAboveGrid(strip_);
    column->addWidget(strip_);
    grid_ = new ThemeGrid(news_, liveView_);
    grid_->setTokenSource(token_);
    // Only the grid has a stretch factor, so it takes the height that the header and strip leave.
    column->addWidget(grid_, 1);
    stack_->addWidget(liveView_);

    // No themes have come yet, so this puts the periodic leaders page in front until the first
    // suitable message.
    redraw();
}

RealtimePage::~RealtimePage() {
    news_->dispose();
    if (socket_ != nullptr) {
        // Gone with the page: nothing it says any more reaches this page.
        socket_->disconnect(this);
        // Closed only after the disconnect above: a closed signal arriving here would run
        // scheduleReconnect on a page being destroyed.
        socket_->close();
    }
}

void RealtimePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // tickTimer_ marks the first show, so hiding and showing the page again neither opens a second
    // feed nor adds a second tick.
    if (tickTimer_ != nullptr)
        return;
    connectFeed();
    // The status depends on the age of the last message, so it must be worked out again even when
    // nothing arrives.
    tickTimer_ = clock_->every(kTick, this, [this] { redraw(); });
}

RealtimeStatus RealtimePage::status() const {
    return realtimeStatus(connected(), live_, lastMessage_, clock_->now());
}

bool RealtimePage::reconnectPending() const {
    return reconnectTimer_ != nullptr && reconnectTimer_->isActive();
}

bool RealtimePage::showingLive() const {
    return stack_->currentWidget() == liveView_;
}

void RealtimePage::connectFeed() {
    token_(this, [this](std::optional<QString> token) {
        // A missing token takes the same path as a failed connection; openFailed then decides
        // between leaving and retrying.
        if (!token)
            return openFailed();
        QUrl url;
        config::HeaderMap headers;
        // Building the address or the headers may throw; caught here, that counts as a failed open
        // and cannot escape the callback.
        try {
            url = services::RealtimeAccess::feedUrl(config::ApiConfig::baseUrl());
            headers = net::authenticatedHeaders(*token);
        } catch (const std::exception &) {
            return openFailed();
        }
        auto *socket = new net::FeedSocket(clock_, this);
        // The handlers are connected before open() so that no early result is missed. socket_
        // stays unset until the socket has opened.
        connect(socket, &net::FeedSocket::opened, this, [this, socket] { opened(socket); });
        connect(socket, &net::FeedSocket::openFailed, this, [this, socket] {
            // deleteLater, because the socket is still emitting the signal that runs this handler.
            socket->deleteLater();
            openFailed();
        });
        socket->open(url, headers);
    });
}

void RealtimePage::opened(net::FeedSocket *socket) {
    socket_ = socket;
    // Marks the next applied message as the first since this connection opened; apply hands the
    // mark on with boardReceived and clears it.
    resumed_ = true;
    connect(socket, &net::FeedSocket::textMessage, this, &RealtimePage::receive);
    connect(socket, &net::FeedSocket::closed, this, [this, socket] {
        socket->deleteLater();
        scheduleReconnect();
    });
    redraw();
}

void RealtimePage::openFailed() {
    // Why did it fail? The access answer tells a lost session and a refused feed apart from a
    // network that is merely away.
    services::RealtimeAccess::requestAccess(token_, this, [this](const net::ApiResponse &answer) {
        // A lost session or a refused feed ends the attempts: neither branch schedules a
        // reconnect, even when its callback is empty. Any other answer is treated as passing and
        // retried.
        if (answer.hasStatus(401)) {
            if (onUnauthorized_)
                onUnauthorized_();
            return;
        }
        if (services::RealtimeAccess::allowedFrom(answer) == false) {
            if (onAccessDenied_)
                onAccessDenied_();
            return;
        }
        scheduleReconnect();
    });
}

void RealtimePage::scheduleReconnect() {
    socket_ = nullptr;
    // Stops an earlier timer so that at most one reconnect is pending.
    if (reconnectTimer_ != nullptr)
        reconnectTimer_->stop();
    // Waits the current delay and only then advances it, so the first drop after a message waits 1
    // second and later failures use what nextReconnectDelay returns.
    const std::chrono::seconds wait{backoff_};
    reconnectDue_ = clock_->now().addSecs(wait.count());
    reconnectTimer_ = clock_->singleShot(wait, this, [this] {
        // Cleared before connecting, as the due time belongs to a wait that has just ended.
        reconnectDue_.reset();
        connectFeed();
    });
    backoff_ = nextReconnectDelay(backoff_);
    redraw();
}

void RealtimePage::receive(const QString &text) {
    std::optional<models::RealtimeMessage> message = models::RealtimeMessage::fromText(text);
    // An unreadable message is dropped whole: it does not refresh lastMessage_, so it cannot make
    // the feed look alive, nor does it reset the delay.
    if (!message)
        return;
    apply(std::move(*message));
}

void RealtimePage::apply(models::RealtimeMessage message) {
    // The delay resets on a message, not on opening: a server that accepts and drops connections
    // without sending anything still meets growing waits.
    backoff_ = 1;
    themes_ = std::move(message.themes);
    marketOpen_ = message.marketOpen;
    live_ = message.live;
    asOf_ = message.asOf;
    lastMessage_ = clock_->now();
    // An empty list leaves the grid and strip with their last themes; redraw hides them behind the
    // periodic page.
    if (!themes_->isEmpty()) {
        grid_->setThemes(*themes_);
        strip_->setBoard(*themes_);
    }
    news_->load(*themes_);
    // Redrawn before the signals, so listeners find the page already showing the new state.
    redraw();
    emit messageReceived();
    // exchange passes true for the first message after an opening and false for those that follow,
    // until a socket opens again.
    emit boardReceived(*themes_, marketOpen_, std::exchange(resumed_, false));
}

void RealtimePage::redraw() {
    // All three are needed: an open market with no themes yet, or with an empty list, still shows
    // the periodic page.
    const bool showLive = marketOpen_ && themes_ && !themes_->isEmpty();
    if (showLive) {
        if (periodic_ != nullptr) {
            // Destroyed rather than hidden, so it does not go on refreshing behind the live board;
            // a later return builds a new one.
            stack_->removeWidget(periodic_);
            delete periodic_.data();
        }
        stack_->setCurrentWidget(liveView_);
        statusLine_->setState(status(), asOf_);
        markSettled();
        return;
    }
    if (periodic_ == nullptr) {
        // Kept across redraws: the same page goes on loading and refreshing by itself.
        periodic_ = new ThemeLeadersPage(onUnauthorized_, this, token_, clock_);
        // On this path the page settles only when the leaders have finished loading, while the
        // live board settles as soon as it is shown.
        connect(periodic_, &ThemeLeadersPage::loadFinished, this, &RealtimePage::markSettled);
        stack_->addWidget(periodic_);
    }
    stack_->setCurrentWidget(periodic_);
}

void RealtimePage::markSettled() {
    // Reached on every live redraw and after each periodic load, yet settled() goes out once in
    // the page's life.
    if (settled_)
        return;
    settled_ = true;
    emit settled();
}

} // namespace velka::desktop::board
