/*
 * Builds the board page: a header, a strip and a body that switches between loading, failure, an
 * empty message and the grid. The first showing starts a load and a repeating timer; the timer,
 * F5, the refresh button and the body's retry go through load(), which lets one request run at a
 * time. The answer lands in finish(), which stores the board or the error and passes new themes to
 * the grid, the strip and the headline loader. It then calls refreshView(), which brings the
 * widgets in line with the stored state.
 */
#include "theme_leaders_page.h"

#include "clock/clock.h"
#include "column_presets.h"
#include "services/theme_news.h"
#include "starred_strip.h"
#include "theme/app_style.h"
#include "theme/material_symbols.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "theme_grid.h"
#include "widgets/load_state_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace velka::desktop::board {

namespace {

constexpr int kRefreshIcon = 22;
constexpr int kHeaderGap = 12;

// sizeHint() measures with the font paintEvent() draws with, so both have to keep the same text
// role or the hint stops matching the text.
QFont statusFont(const QWidget *widget) {
    return theme::PaintContext::of(widget).font(theme::TextRole::BodySmall);
}

// The header's status reads as a status bar with the text on show.
class BoardStatusAccessible : public QAccessibleWidget {
public:
    explicit BoardStatusAccessible(BoardStatusText *status)
        : QAccessibleWidget(status, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override {
        // Without a time after it, the stale text ends in its two separating spaces; trimming
        // keeps them out of the spoken name.
        if (t == QAccessible::Name)
            return static_cast<const BoardStatusText *>(widget())->text().trimmed();
        return QAccessibleWidget::text(t);
    }
};

// Qt offers objects of any class to an installed factory; null leaves the object to the other
// factories.
QAccessibleInterface *boardStatusAccessible(const QString &, QObject *object) {
    if (auto *status = qobject_cast<BoardStatusText *>(object))
        return new BoardStatusAccessible(status);
    return nullptr;
}

} // namespace

BoardStatusText::BoardStatusText(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("boardStatus"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A local static is initialized once, so the factory is installed once however many status
    // texts are built.
    static const bool accessible = [] {
        QAccessible::installFactory(boardStatusAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
}

QString BoardStatusText::timeText() const {
    return asOf_ ? QStringLiteral("시세 기준 ") + asOf_->toString(QStringLiteral("MM/dd HH:mm"))
                 : QString();
}

void BoardStatusText::setState(bool stale, const std::optional<QDateTime> &asOf) {
    if (stale == stale_ && asOf == asOf_)
        return;
    // Compared before stale_ is overwritten, or the two would always be equal.
    const bool told = stale != stale_;
    stale_ = stale;
    asOf_ = asOf;
    // A failed refresh, and the recovery from it, are told once; a new time alone is not.
    if (told) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        emit announced(text().trimmed());
    }
    update();
}

QSize BoardStatusText::sizeHint() const {
    const QFontMetricsF metrics(statusFont(this));
    return {qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height())};
}

void BoardStatusText::paintEvent(QPaintEvent *) {
    const theme::PaintContext context = theme::PaintContext::of(this);
    const QFont font = context.font(theme::TextRole::BodySmall);
    const QFontMetricsF metrics(font);
    QPainter painter(this);
    painter.setFont(font);
    // Left edge of the next piece, moved on by each piece drawn. At a width of 200, a stale text
    // 150 wide leaves the time 50 and cuts it to that; without a stale text the time starts at 0.
    qreal x = 0;
    const auto piece = [&](const QString &text, const QColor &color) {
        const qreal room = width() - x;
        if (text.isEmpty() || room <= 0)
            return;
        // Trailing spaces count: they keep the two pieces apart.
        const QString shown = metrics.horizontalAdvance(text) <= room
                                  ? text
                                  : metrics.elidedText(text, Qt::ElideRight, room);
        painter.setPen(color);
        painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown);
    };
    piece(staleText(), context.warning);
    piece(timeText(), theme::ThemeScope::themeOf(this).colorScheme.onSurfaceVariant);
}

// Members are initialized in the order they are declared, so clock_ has to stay ahead of news_,
// which is built with it. The token parameter has been moved from by then, so the body passes on
// token_.
ThemeLeadersPage::ThemeLeadersPage(std::function<void()> onUnauthorized, QWidget *parent,
                                   services::TokenSource token, clock::Clock *clock)
    : QWidget(parent), onUnauthorized_(std::move(onUnauthorized)), token_(std::move(token)),
      clock_(clock != nullptr ? clock : &clock::currentClock()),
      news_(new services::ThemeNews(clock_, this)) {
    setObjectName(QStringLiteral("themeLeadersPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("boardHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderPaddingX, 0, kHeaderPaddingX / 2, 0);
    row->setSpacing(kHeaderGap);

    title_ = new QLabel(kTitle, header);
    title_->setObjectName(QStringLiteral("boardTitle"));
    theme::setTextLook(title_, {.role = theme::TextRole::TitleLarge});
    status_ = new BoardStatusText(header);
    presets_ = new ColumnPresets(this, header);
    refresh_ = new QToolButton(header);
    refresh_->setObjectName(QStringLiteral("boardRefresh"));
    refresh_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("icon"));
    refresh_->setText(theme::symbolText(theme::SymbolStyle::Rounded, theme::symbols::refresh,
                                        QStringLiteral("⟳")));
    refresh_->setFont(theme::symbolFont(theme::SymbolStyle::Rounded, kRefreshIcon));
    refresh_->setToolTip(kRefreshTooltip);
    refresh_->setAccessibleName(kRefreshTooltip);
    refresh_->setAutoRaise(true);
    connect(refresh_, &QToolButton::clicked, this, &ThemeLeadersPage::load);

    row->addWidget(title_, 0, Qt::AlignVCenter);
    // The only stretch in the row: the status takes the spare width and keeps the presets and the
    // button at the right end.
    row->addWidget(status_, 1, Qt::AlignVCenter);
    row->addWidget(presets_, 0, Qt::AlignVCenter);
    row->addWidget(refresh_, 0, Qt::AlignVCenter);
    outer->addWidget(header);

    strip_ = new StarredStrip(token_, clock_, this);
    presets_->setAboveGrid(strip_);
    outer->addWidget(strip_);

    body_ = new LoadStateView(kRetryText, this);
    body_->setObjectName(QStringLiteral("boardBody"));
    connect(body_, &LoadStateView::retryRequested, this, &ThemeLeadersPage::load);
    // Built once and kept; refreshView() puts it on show when there is a board with themes.
    grid_ = new ThemeGrid(news_, body_);
    grid_->setTokenSource(token_);
    outer->addWidget(body_, 1);

    // F5 refreshes as the button does, while the page is the one on screen.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        if (refresh_->isEnabled())
            load();
    });

    refreshView();
}

ThemeLeadersPage::~ThemeLeadersPage() {
    // Runs while the page's own members still exist; as a child object, news_ itself is deleted
    // later, by the base class.
    news_->dispose();
}

void ThemeLeadersPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page reappears; a timer already set marks the first one
    // as done. Loading before the timer starts spares the first board a wait of 15 seconds.
    if (refreshTimer_ != nullptr)
        return;
    // From the first showing on, whether or not the window stays visible.
    load();
    refreshTimer_ = clock_->every(kRefreshInterval, this, [this] { load(); });
}

void ThemeLeadersPage::load() {
    if (loading_)
        return;
    // Raised ahead of refreshView(), which disables the button because of it.
    loading_ = true;
    refreshView();
    // The page is the request's context: once it is gone, the answer is never seen.
    services::ThemeBoardService::getBoard(
        token_, this, [this](services::ServiceResult<services::BoardAnswer> result) {
            finish(std::move(result));
        });
}

void ThemeLeadersPage::finish(services::ServiceResult<services::BoardAnswer> result) {
    if (result.ok()) {
        // Read before both fields change. Loads that succeed, succeed, fail and succeed give true,
        // false, nothing and true.
        const bool resumed = !themes_ || error_;
        themes_ = std::move(result.value().themes);
        asOf_ = result.value().asOf;
        error_ = false;
        grid_->setThemes(*themes_);
        strip_->setBoard(*themes_);
        news_->load(*themes_);
        // The grid and the strip already hold the new board when listeners hear of it. loading_ is
        // still true, so a listener's call to load() is skipped.
        emit boardReceived(*themes_, asOf_, resumed);
    } else if (result.error().kind == services::ServiceError::Kind::Status &&
               result.error().status == 401) {
        // The load is closed before the callback runs, so the handler finds the page idle. The
        // error flag and the earlier board stay as they were.
        loading_ = false;
        refreshView();
        emit loadFinished();
        if (onUnauthorized_)
            onUnauthorized_();
        return;
    } else {
        // themes_ and asOf_ are kept, so an earlier board stays on show with its own time.
        error_ = true;
    }
    loading_ = false;
    refreshView();
    emit loadFinished();
}

void ThemeLeadersPage::refreshView() {
    // A focused button that turns disabled hands the focus on; it takes it back when it is
    // enabled again, unless the focus has moved since.
    if (loading_ && refresh_->hasFocus()) {
        // Disabled ahead of the general line below so that the widget Qt hands the focus to can be
        // read right after.
        refresh_->setEnabled(false);
        focusWhileLoading_ = QApplication::focusWidget();
        refocusRefresh_ = true;
    }
    refresh_->setEnabled(!loading_);
    // While loading, the test stops at its first term and the marker survives. Afterwards exchange
    // clears it, whether or not the focus goes back.
    if (!loading_ && std::exchange(refocusRefresh_, false) &&
        QApplication::focusWidget() == focusWhileLoading_)
        refresh_->setFocus(Qt::TabFocusReason);
    // A first load that fails is not stale, as there is nothing older to show; the body reports it
    // instead.
    status_->setState(error_ && themes_.has_value(), asOf_);

    if (!themes_) {
        if (error_)
            body_->showFailed();
        else
            body_->showLoading();
        return;
    }
    // An empty list is a successful answer, unlike the unset themes_ above.
    if (themes_->isEmpty()) {
        body_->showMessage(kEmptyText);
        return;
    }
    body_->showContent(grid_);
}

} // namespace velka::desktop::board
