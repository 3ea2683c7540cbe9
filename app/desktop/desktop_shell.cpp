#include "desktop/desktop_shell.h"

#include "clock/clock.h"
#include "desktop/alerts/alert_watcher.h"
#include "desktop/alerts/system_notifier.h"
#include "desktop/auth/account_menu.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/theme_leaders_page.h"
#include "desktop/desktop_sidebar.h"
#include "desktop/night/night_futures_page.h"
#include "providers/preferences_store.h"
#include "providers/starred_themes.h"
#include "services/realtime_access.h"
#include "theme/material_symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSettings>

#include <algorithm>

namespace velka::desktop {

DesktopShell::DesktopShell(std::function<void()> onLogout, std::function<void()> onExpired,
                           QWidget *parent, services::TokenSource token, clock::Clock *clock)
    : QWidget(parent), onLogout_(std::move(onLogout)), onExpired_(std::move(onExpired)),
      token_(std::move(token)), clock_(clock != nullptr ? clock : &clock::currentClock()),
      selected_(kThemesLabel) {
    setObjectName(QStringLiteral("desktopShell"));
    // Read before the first frame, so that a collapsed sidebar never shows wide first.
    collapsed_ = storedCollapsed();

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    const QList<DesktopSidebar::Entry> entries = {
        {theme::symbols::localFireDepartment, kThemesLabel},
        {theme::symbols::darkMode, kNightFuturesLabel},
    };
    sidebar_ = new DesktopSidebar(
        entries, selected_, [this](const QString &label) { select(label); },
        new AccountMenu(onLogout_, collapsed_), collapsed_, [this] { toggleSidebar(); }, this);
    row_->addWidget(sidebar_);
    shadow_ = new SidebarShadow(this);
    alerts_ =
        new alerts::AlertWatcher(this, alerts::createSystemNotifier(), clock_, token_, [this] {
            const providers::StarredThemes *starred = providers::StarredThemes::of(this);
            if (starred == nullptr)
                return QSet<qint64>();
            const QList<qint64> ids = starred->ids();
            return QSet<qint64>(ids.begin(), ids.end());
        });
    showPage();
}

DesktopShell::~DesktopShell() {
    // The retry and the pages' timers belong to this widget; stop the retry first so that it
    // cannot fire while the children go.
    if (realtimeRetry_ != nullptr)
        realtimeRetry_->stop();
}

bool DesktopShell::storedCollapsed() {
    QSettings settings = providers::openPreferences();
    const QVariant stored = settings.value(QLatin1String(kCollapsedKey));
    // Only a boolean true (a registry or INI "true") counts; anything else is the default.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    return stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("true");
}

void DesktopShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeShadow();
    if (started_)
        return;
    started_ = true;
    checkRealtime();
}

void DesktopShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeShadow();
}

void DesktopShell::placeShadow() {
    const int x = collapsed_ ? DesktopSidebar::Metrics::collapsedWidth
                             : DesktopSidebar::Metrics::expandedWidth;
    shadow_->setGeometry(x, 0, shadow_->width(), height());
    shadow_->raise();
}

namespace {

bool tabStop(const QWidget *widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The widget holding every one of widgets, at most top.
QWidget *commonHolder(const QList<QWidget *> &widgets, QWidget *top) {
    QWidget *holder = widgets.first()->parentWidget();
    while (holder != nullptr && holder != top) {
        const bool holdsAll = std::all_of(widgets.cbegin(), widgets.cend(),
                                          [holder](QWidget *w) { return holder->isAncestorOf(w); });
        if (holdsAll)
            return holder;
        holder = holder->parentWidget();
    }
    return top;
}

// A page's stops block by block from the top (header, starred strip, board), each block's own
// in focus chain order. Widgets made later, as the strip's tiles are, join the chain at its end
// wherever they sit on screen.
QList<QWidget *> inReadingOrder(QList<QWidget *> stops, QWidget *page) {
    if (stops.size() < 2)
        return stops;
    QWidget *holder = commonHolder(stops, page);
    const auto blockTop = [holder](QWidget *stop) {
        QWidget *block = stop;
        while (block->parentWidget() != nullptr && block->parentWidget() != holder)
            block = block->parentWidget();
        return block->y();
    };
    std::stable_sort(stops.begin(), stops.end(),
                     [&](QWidget *a, QWidget *b) { return blockTop(a) < blockTop(b); });
    return stops;
}

} // namespace

QList<QWidget *> DesktopShell::tabStops() const {
    QList<QWidget *> stops;
    for (QWidget *widget : sidebar_->leadingTabStops())
        if (tabStop(widget))
            stops << widget;
    if (page_ != nullptr) {
        QList<QWidget *> inPage;
        for (QWidget *at = page_->nextInFocusChain(); at != page_ && at != nullptr;
             at = at->nextInFocusChain())
            if (page_->isAncestorOf(at) && tabStop(at))
                inPage << at;
        stops << inReadingOrder(inPage, page_);
    }
    if (tabStop(sidebar_->accountMenu()))
        stops << sidebar_->accountMenu();
    return stops;
}

bool DesktopShell::focusNextPrevChild(bool next) {
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget *focus = QApplication::focusWidget();
    // The stop itself, else the innermost stop holding the focus widget (one inside a
    // control, a line edit's clear button say).
    qsizetype index = stops.indexOf(focus);
    for (qsizetype at = stops.size() - 1; at >= 0 && index < 0; --at)
        if (stops.at(at)->isAncestorOf(focus))
            index = at;
    if (index < 0 && focus != nullptr) {
        // Focus given by a click to a widget Tab does not visit: go on from its place in the
        // window's focus chain.
        for (QWidget *at = next ? focus->nextInFocusChain() : focus->previousInFocusChain();
             at != focus && at != nullptr && index < 0;
             at = next ? at->nextInFocusChain() : at->previousInFocusChain())
            index = stops.indexOf(at);
        if (index >= 0) {
            stops.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Round at the ends, as a window's own chain does.
    index = index < 0 ? (next ? 0 : stops.size() - 1)
                      : (index + (next ? 1 : stops.size() - 1)) % stops.size();
    stops.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DesktopShell::realtimeRetryPending() const {
    return realtimeRetry_ != nullptr && realtimeRetry_->isActive();
}

void DesktopShell::checkRealtime() {
    services::RealtimeAccess::isAllowed(token_, this, [this](std::optional<bool> allowed) {
        const bool firstAnswer = !accessAnswered_;
        accessAnswered_ = true;
        if (firstAnswer && !(allowed == true && !realtimeAllowed_) && pageSettled_)
            emit settled();
        if (!allowed) {
            realtimeRetry_ = clock_->singleShot(kRealtimeRetry, this, [this] { checkRealtime(); });
            return;
        }
        if (!*allowed || realtimeAllowed_)
            return;
        realtimeAllowed_ = true;
        if (selected_ == kThemesLabel)
            showPage();
    });
}

void DesktopShell::realtimeDenied() {
    // Called from inside the realtime page: it is replaced once its call has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!realtimeAllowed_)
                return;
            realtimeAllowed_ = false;
            if (selected_ == kThemesLabel)
                showPage();
        },
        Qt::QueuedConnection);
}

void DesktopShell::pageSettled() {
    pageSettled_ = true;
    // Until the access check has answered, the board may still turn realtime.
    if (accessAnswered_)
        emit settled();
}

void DesktopShell::select(const QString &label) {
    if (label == selected_)
        return;
    selected_ = label;
    sidebar_->setSelected(label);
    showPage();
}

void DesktopShell::toggleSidebar() {
    collapsed_ = !collapsed_;
    sidebar_->setCollapsed(collapsed_);
    placeShadow();
    QSettings settings = providers::openPreferences();
    settings.setValue(QLatin1String(kCollapsedKey), collapsed_);
    settings.sync();
    // A failure to store it is not reported: the sidebar keeps its state for this run.
}

void DesktopShell::showPage() {
    if (page_ != nullptr) {
        // The old page goes with its timers and requests.
        row_->removeWidget(page_);
        delete page_.data();
    }
    QWidget *page = nullptr;
    if (selected_ == kNightFuturesLabel) {
        page = new night::NightFuturesPage(this, clock_);
    } else if (realtimeAllowed_) {
        auto *realtime = new board::RealtimePage(
            onExpired_, [this] { realtimeDenied(); }, this, token_, clock_);
        connect(realtime, &board::RealtimePage::settled, this, &DesktopShell::pageSettled);
        connect(realtime, &board::RealtimePage::boardReceived, alerts_,
                &alerts::AlertWatcher::takeFeedBoard);
        page = realtime;
    } else {
        auto *periodic = new board::ThemeLeadersPage(onExpired_, this, token_, clock_);
        connect(periodic, &board::ThemeLeadersPage::loadFinished, this, &DesktopShell::pageSettled);
        connect(periodic, &board::ThemeLeadersPage::boardReceived, alerts_,
                &alerts::AlertWatcher::takePeriodicBoard);
        page = periodic;
    }
    // A new page's first board is the state it starts from.
    alerts_->restart();
    page_ = page;
    pageSettled_ = false;
    row_->addWidget(page, 1);
    if (isVisible())
        page->show();
    placeShadow();
}

} // namespace velka::desktop
