/*
 * Records what the running program shows as a stream of JSON lines that a test in another process
 * can read. A fast timer measures how long the event loop was held up, while a slower one gathers
 * the state of the sign-in gate and the current page into one line. The free functions turn a page
 * into a JSON object, and PageProbe picks which of them apply, writes the line and takes a picture
 * when the kind of page changes. Timers, signal handlers and pictures share the gap counters on
 * one event loop, so no locking is needed.
 */
#include "page_probe.h"

#include "board/realtime_page.h"
#include "board/theme_grid.h"
#include "board/theme_leaders_page.h"
#include "clock/clock.h"
#include "desktop/auth/desktop_auth_gate.h"
#include "desktop_app.h"
#include "desktop_shell.h"
#include "night/night_futures_page.h"
#include "widgets/load_state_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace velka::desktop {

namespace {

constexpr char kProbe[] = "--probe";
constexpr char kProbeShots[] = "--probe-shots";
// About four beats fit between two regular lines. A line written on a signal right after another
// may have seen no beat yet and then reports a gap of 0.
constexpr int kHeartbeatMs = 50;
constexpr int kLineMs = 200;
// Enough for every change of page a long run goes through, not a disk's worth.
constexpr int kMaxShots = 60;

// Compares whole arguments, so --probe does not match --probe-shots, and --probe=x is not
// recognised. The value is the argument after the first match; a missing option, or one that comes
// last, gives an empty string.
QString optionValue(const QStringList &arguments, const char *option) {
    const qsizetype at = arguments.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QString authName(auth::DesktopAuthGate::Status status) {
    using Status = auth::DesktopAuthGate::Status;
    switch (status) {
    case Status::Checking:
        return QStringLiteral("checking");
    case Status::SignedIn:
        return QStringLiteral("signedIn");
    case Status::SignedOut:
        return QStringLiteral("signedOut");
    case Status::Offline:
        return QStringLiteral("offline");
    }
    // Reached only by a value no case names. Without a default label the compiler can warn when an
    // enumerator is added.
    return {};
}

// Changes whenever another board is shown: other themes, or the same ones as of another time.
QString digest(const QList<models::DesktopTheme> &themes, const std::optional<QDateTime> &asOf) {
    // Ids are hashed in the order shown, so a reordered board counts as another one. The comma
    // keeps the ids 1, 23 apart from 12, 3, and a theme without an id goes in as -1.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const models::DesktopTheme &theme : themes)
        hash.addData(QByteArray::number(theme.themeId.value_or(-1)) + ',');
    if (asOf)
        hash.addData(asOf->toString(Qt::ISODateWithMs).toUtf8());
    // Twelve hex digits are 48 bits of the hash: short enough to read in a line, long enough to
    // tell one board from the next.
    return QString::fromLatin1(hash.result().toHex().left(12));
}

QString bodyName(LoadStateView::State state) {
    switch (state) {
    case LoadStateView::State::Loading:
        return QStringLiteral("progress");
    case LoadStateView::State::Failed:
        return QStringLiteral("retry");
    case LoadStateView::State::Message:
        return QStringLiteral("empty");
    case LoadStateView::State::Content:
        return QStringLiteral("grid");
    }
    return {};
}

QJsonObject periodicState(const board::ThemeLeadersPage *page) {
    return {
        {QStringLiteral("error"), page->error()},
        {QStringLiteral("loading"), page->loading()},
        {QStringLiteral("statusText"), page->statusText()->staleText().trimmed()},
        {QStringLiteral("body"), bodyName(page->body()->state())},
        {QStringLiteral("themes"), page->grid()->themes().size()},
        {QStringLiteral("cards"), page->grid()->cards().size()},
        {QStringLiteral("digest"), digest(page->grid()->themes(), page->asOf())},
    };
}

// The caller passes in now, so the wait and the age in one line are measured from the same
// instant.
QJsonObject realtimeState(const board::RealtimePage *page, const QDateTime &now) {
    QJsonObject state{
        {QStringLiteral("status"), page->statusLine()->statusText()},
        {QStringLiteral("connected"), page->connected()},
        {QStringLiteral("backoff"), page->backoff()},
        {QStringLiteral("themes"), page->grid()->themes().size()},
        {QStringLiteral("cards"), page->grid()->cards().size()},
        {QStringLiteral("digest"), digest(page->grid()->themes(), page->asOf())},
    };
    // The key is left out when no reconnect is waiting. With now at 12:00:03.5 and the attempt due
    // at 12:00:05 it reads 1500; it turns negative once the due time has passed.
    if (page->reconnectPending() && page->reconnectDue())
        state.insert(QStringLiteral("reconnectInMs"), now.msecsTo(*page->reconnectDue()));
    if (page->lastMessage())
        state.insert(QStringLiteral("lastMessageAgeMs"), page->lastMessage()->msecsTo(now));
    return state;
}

QJsonObject nightState(const night::NightFuturesPage *page) {
    const night::FuturesCard *futures = page->futuresCard();
    const night::IndicesCard *indices = page->indicesCard();
    // Indexed by the numeric value of FuturesCard::View, so the order here must follow that enum.
    // A value outside the list gives an empty string through value().
    static const QStringList views = {QStringLiteral("message"), QStringLiteral("loading"),
                                      QStringLiteral("quote")};
    // isVisibleTo asks whether the widget would show if its card did, so the flags do not depend
    // on the window being on screen.
    return {
        {QStringLiteral("view"), views.value(int(futures->view()))},
        {QStringLiteral("message"), futures->view() == night::FuturesCard::View::Message
                                        ? futures->message()->text()
                                        : QString()},
        {QStringLiteral("retryVisible"), futures->retryButton()->isVisibleTo(futures)},
        {QStringLiteral("staleNote"),
         indices->staleNote() != nullptr && indices->staleNote()->isVisibleTo(indices)},
        {QStringLiteral("indicesRetryVisible"), indices->failureButton()->isVisibleTo(indices)},
    };
}

// A child of the content area and destroyed with it, which is why contentArea_ can be a plain
// pointer.
class PageProbe : public QObject {
public:
    PageProbe(app::VelkaDesktopApp *root, QWidget *contentArea, const QString &path,
              const QString &shotsDir)
        : QObject(contentArea), root_(root), contentArea_(contentArea), file_(path),
          shotsDir_(shotsDir) {
        // If the file cannot be opened no timer starts, and the object stays idle while the
        // program runs on as usual.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return;
        if (!shotsDir_.isEmpty())
            QDir().mkpath(shotsDir_);
        // Both clocks must run before the first beat or line reads them; an elapsed timer that was
        // never started has no defined reading.
        since_.start();
        lastTick_.start();
        auto *heartbeat = new QTimer(this);
        // A coarse timer may shift its beats by some percent, which would blur the gaps being
        // measured.
        heartbeat->setTimerType(Qt::PreciseTimer);
        connect(heartbeat, &QTimer::timeout, this, [this] { beat(); });
        heartbeat->start(kHeartbeatMs);
        auto *lines = new QTimer(this);
        connect(lines, &QTimer::timeout, this, [this] { write(); });
        lines->start(kLineMs);
        // The sign-in screen's notice may not stay for long.
        connect(root_->authGate(), &auth::DesktopAuthGate::settled, this, [this] { write(); });
    }

private:
    // The gap includes the interval itself: an idle loop gives about 50, and a loop blocked for
    // 300 ms gives roughly that much or more.
    void beat() {
        const qint64 gap = lastTick_.restart();
        gapMs_ = qMax(gapMs_, gap);
        maxGapMs_ = qMax(maxGapMs_, gap);
    }

    // Returns the kind and, on the way, adds the details of the page to line. The shell is looked
    // at only when signed in; the other states return before it.
    QString pageKind(QJsonObject *line) const {
        const auth::DesktopAuthGate *gate = root_->authGate();
        switch (gate->status()) {
        case auth::DesktopAuthGate::Status::Checking:
            return QStringLiteral("checking");
        case auth::DesktopAuthGate::Status::SignedOut:
            return QStringLiteral("signin");
        case auth::DesktopAuthGate::Status::Offline:
            return QStringLiteral("offline");
        case auth::DesktopAuthGate::Status::SignedIn:
            break;
        }
        const auto *shell = qobject_cast<const DesktopShell *>(gate->signedInScreen());
        if (shell == nullptr)
            return QStringLiteral("none");
        line->insert(QStringLiteral("selected"), shell->selected());
        QWidget *page = shell->page();
        if (const auto *realtime = qobject_cast<const board::RealtimePage *>(page)) {
            line->insert(QStringLiteral("realtime"),
                         realtimeState(realtime, clock::currentClock().now()));
            // Live data returns before the periodic page is looked at, so a line has both objects
            // only while the periodic board stands in.
            if (realtime->showingLive())
                return QStringLiteral("realtime-live");
            if (realtime->periodicPage() != nullptr)
                line->insert(QStringLiteral("periodic"), periodicState(realtime->periodicPage()));
            return QStringLiteral("realtime-periodic");
        }
        if (const auto *periodic = qobject_cast<const board::ThemeLeadersPage *>(page)) {
            line->insert(QStringLiteral("periodic"), periodicState(periodic));
            return QStringLiteral("periodic");
        }
        if (const auto *night = qobject_cast<const night::NightFuturesPage *>(page)) {
            line->insert(QStringLiteral("night"), nightState(night));
            return QStringLiteral("night");
        }
        return QStringLiteral("none");
    }

    QJsonArray otherWindows() const {
        QJsonArray windows;
        const QWidget *main = contentArea_->window();
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget == main || !widget->isVisible() || widget->windowType() == Qt::ToolTip)
                continue;
            windows.append(QStringLiteral("%1 %2").arg(
                QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle()));
        }
        return windows;
    }

    void write() {
        const auth::DesktopAuthGate *gate = root_->authGate();
        QJsonObject line{
            {QStringLiteral("t"), since_.elapsed()},
            {QStringLiteral("gapMs"), gapMs_},
            {QStringLiteral("maxGapMs"), maxGapMs_},
            {QStringLiteral("auth"), authName(gate->status())},
            {QStringLiteral("busy"), gate->busy()},
        };
        if (gate->notice())
            line.insert(QStringLiteral("notice"), *gate->notice());
        // Must run before the line is serialised, since it also inserts keys.
        const QString kind = pageKind(&line);
        line.insert(QStringLiteral("kind"), kind);
        line.insert(QStringLiteral("windows"), otherWindows());
        // Starts a new measuring period for the next line; maxGapMs_ is kept for the whole run.
        gapMs_ = 0;
        file_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Lets a reader outside see the line while the program is still running.
        file_.flush();
        // kind_ starts empty and pageKind never returns an empty string, so the first line already
        // counts as a change.
        if (kind != kind_) {
            kind_ = kind;
            shoot(kind);
        }
    }

    void shoot(const QString &kind) {
        if (shotsDir_.isEmpty() || shots_ >= kMaxShots)
            return;
        ++shots_;
        // A line written on a signal comes before the screen's new layout has run; the picture
        // must show what the user sees.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The counter was raised just before, so names start at 01: a third change, to offline,
        // gives 03-offline.png.
        contentArea_->grab().save(QDir(shotsDir_).filePath(
            QStringLiteral("%1-%2.png").arg(shots_, 2, 10, QLatin1Char('0')).arg(kind)));
        // The picture is the probe's own work, not a wait the program caused.
        lastTick_.restart();
    }

    QPointer<app::VelkaDesktopApp> root_;
    QWidget *contentArea_;
    QFile file_;
    QString shotsDir_;
    QElapsedTimer since_;
    QElapsedTimer lastTick_;
    qint64 gapMs_ = 0;
    qint64 maxGapMs_ = 0;
    QString kind_;
    int shots_ = 0;
};

} // namespace

void installPageProbe(app::VelkaDesktopApp *root, QWidget *contentArea,
                      const QStringList &arguments) {
    const QString path = optionValue(arguments, kProbe);
    if (path.isEmpty())
        return;
    new PageProbe(root, contentArea, path, optionValue(arguments, kProbeShots));
}

} // namespace velka::desktop
