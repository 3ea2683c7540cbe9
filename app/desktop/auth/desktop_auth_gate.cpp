/*
 * Keeps one widget on one of two faces, a sign-in page built once or a signed-in screen made anew
 * for each stay. The first showing starts check, whose answer goes to show; signIn and leave end
 * there too when they succeed. show drives the window size and the offline retry, while rebuild
 * derives the visible widgets from status_, busy_, error_ and notice_, so those must be set before
 * it runs. stay_ numbers the stays and ties each screen's callbacks to its own.
 */
#include "desktop/auth/desktop_auth_gate.h"

#include "clock/clock.h"
#include "config/deployment_url.h"
#include "desktop/auth/desktop_google_login.h"
#include "desktop/browser_launcher.h"
#include "desktop/window_fitting.h"
#include "services/auth_service.h"
#include "theme/app_images.h"
#include "theme/app_style.h"
#include "theme/brand_title.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/divider.h"
#include "widgets/overlay_host.h"
#include "widgets/progress_ring.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velka::desktop::auth {

namespace {

using services::AuthService;
using services::TokenVerificationResult;

// The application icon with its rounded corners.
class AppIconView : public QWidget {
public:
    explicit AppIconView(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("gateAppIcon"));
        setFixedSize(DesktopAuthGate::Metrics::iconSize, DesktopAuthGate::Metrics::iconSize);
    }

protected:
    // The clip has to be set before the pixmap is drawn, as it is what rounds the corners. The
    // pixmap is asked for at the ratio of the moment, so a move to a denser screen is picked up by
    // the next paint.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        const qreal r = DesktopAuthGate::Metrics::iconRadius;
        clip.addRoundedRect(QRectF(rect()), r, r);
        painter.setClipPath(clip);
        painter.drawPixmap(
            rect(), theme::appIconPixmap(DesktopAuthGate::Metrics::iconSize, devicePixelRatioF()));
    }
};

// A quiet text link: the text look's colour, not the primary colour of a text button.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The text's advance plus 6 on each side and its height plus 4 above and below. With the fixed
    // size policy this is the exact size a layout gives, and so also the area that takes clicks.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2 * kPaddingX,
                metrics.height() + 2 * kPaddingY};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QFont shown = font();
        // Set on a copy of the font at each paint: the underline follows the pointer and the press
        // without changing the widget's own font, which sizeHint measures.
        shown.setUnderline(underMouse() || isDown());
        painter.setFont(shown);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
    // The underline depends on underMouse, so entering and leaving must each ask for a repaint;
    // otherwise the link could keep its old look until something else redraws it.
    void enterEvent(QEnterEvent *event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    static constexpr int kPaddingX = 6;
    static constexpr int kPaddingY = 4;
};

// Word wrap lets a long text grow downwards within the fixed column instead of being cut at its
// edge.
QLabel *centredLabel(const QString &text, const theme::TextLook &look, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    theme::setTextLook(label, look);
    return label;
}

// The ring sits in a row of its own: the row fills the column's width while the alignment keeps
// the ring at its own size in the middle.
QWidget *centredSpinner(QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    auto *ring = new ProgressRing(row);
    ring->setObjectName(QStringLiteral("gateSpinner"));
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return row;
}

} // namespace

// The page is built before the first rebuild because buildSignInPage creates actionsSlot_, which
// rebuild fills. status_ starts as Checking, so the gate shows the spinner even before check has
// run.
DesktopAuthGate::DesktopAuthGate(ScreenBuilder builder, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)), login_(new DesktopGoogleLogin(this)) {
    setObjectName(QStringLiteral("desktopAuthGate"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    signInPage_ = buildSignInPage();
    layout_->addWidget(signInPage_);
    rebuild();
}

DesktopAuthGate::~DesktopAuthGate() {
    if (retryTimer_)
        retryTimer_->stop();
    // Ends the attempt at once, but its report is only queued on login_. That object is this
    // gate's child and is destroyed with it, so the queued report is dropped.
    login_->cancel();
}

void DesktopAuthGate::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it appears again, for example after being minimised;
    // only the first one may start the verification.
    if (!started_) {
        started_ = true;
        check();
    }
}

// The sign-in page leaves its own backgrounds unfilled, so this fill is the colour seen behind it.
void DesktopAuthGate::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::ThemeScope::themeOf(this).colorScheme.surface);
}

void DesktopAuthGate::check(bool silent) {
    // A check by hand replaces the waiting retry, so the two do not both ask the service. When the
    // retry itself calls, the pointer is already null and this block is skipped.
    if (retryTimer_) {
        retryTimer_->stop();
        retryTimer_->deleteLater();
        retryTimer_ = nullptr;
    }
    // setStatus and not show: the window must be neither compacted nor expanded before the answer
    // is known, and settled must not be emitted for a check still running.
    if (!silent)
        setStatus(Status::Checking);
    // With this gate as the context, nothing happens once it is gone.
    AuthService::verifyToken(this, [this](const TokenVerificationResult &result) {
        // An invalid result splits in two. The verification-failed reason leads to Offline, which
        // goes on retrying; any other reason means the user has to sign in again.
        if (result.valid)
            show(Status::SignedIn);
        else if (result.reason == TokenVerificationResult::verificationFailedReason)
            show(Status::Offline);
        else
            show(Status::SignedOut);
    });
}

void DesktopAuthGate::show(Status status) {
    // Counted before setStatus, because rebuild copies stay_ into the new screen's callbacks. The
    // first sign-in makes it 1; after a logout the next one makes it 2, and a late callback
    // holding 1 no longer matches. Showing SignedIn again within a stay does not count.
    if (status == Status::SignedIn && status_ != Status::SignedIn)
        ++stay_;
    setStatus(status);
    if (status == Status::SignedIn) {
        compacted_ = false;
        expandLoginWindow(this);
    } else if (!compacted_) {
        // Once per stay on the sign-in screen: the host keeps the place from before.
        compacted_ = true;
        compactLoginWindow(this);
    }
    // Each silent check that fails again comes back through here and arms the next wait, so the
    // retries repeat every 10 seconds until another status is shown. An earlier timer is stopped
    // first, so that one wait runs at a time.
    if (status == Status::Offline) {
        if (retryTimer_)
            retryTimer_->stop();
        retryTimer_ = clock::currentClock().singleShot(kOfflineRetry, this, [this] {
            // Cleared before check, which would otherwise stop and delete the very timer whose
            // callback is running.
            retryTimer_ = nullptr;
            check(true);
        });
    }
    // While a sign-in runs the screen is not at rest; signIn emits the signal itself when the
    // attempt fails.
    if (status != Status::SignedIn && !busy_)
        emit settled();
}

// Success goes through show, which changes the status and the window. Failure leaves the status as
// it was and only rebuilds the controls, now with the error below them.
void DesktopAuthGate::signIn() {
    busy_ = true;
    error_.reset();
    notice_.reset();
    rebuild();
    // The attempt reports on a later turn, possibly after the gate has gone.
    login_->signIn([self = QPointer<DesktopAuthGate>(this)](
                       const services::ServiceResult<services::LoginResponse> &result) {
        if (!self)
            return;
        if (result.ok()) {
            self->busy_ = false;
            self->show(Status::SignedIn);
            // The user is still looking at the browser's page: the client comes back to the front.
            activateAppWindow(self);
            return;
        }
        self->error_ = message(result.error().message);
        // Must be cleared before rebuild, since actions looks at busy_ first and would build the
        // waiting controls again.
        self->busy_ = false;
        self->rebuild();
        emit self->settled();
    });
}

void DesktopAuthGate::logout() {
    leave(stay_, false);
}

void DesktopAuthGate::expired() {
    leave(stay_, true);
}

// Ends the stay with the given number through the service's logout. The sign-in page appears only
// once the service has answered; until then the signed-in screen stays up.
void DesktopAuthGate::leave(quint64 stay, bool expired) {
    // Several pages may report the same ended session; only the stay they belong to ends, and
    // only once, never a newer sign-in's.
    const auto current = [this, stay] { return status_ == Status::SignedIn && stay_ == stay; };
    if (!current())
        return;
    AuthService::logout(this, [this, current, expired] {
        // Two reports can both pass the first check before either answer arrives. The first answer
        // moves the status to SignedOut, so the second stops here and cannot replace the notice.
        if (!current())
            return;
        // Set before show, whose rebuild reads it. An ordinary logout clears a notice left from an
        // earlier expiry.
        notice_ = expired ? std::optional(kExpiredNotice) : std::nullopt;
        show(Status::SignedOut);
    });
}

// Looks for known codes anywhere inside the failure text, so words around a code do no harm. Text
// without a known code gives the general message, and the raw failure is not what the user sees.
QString DesktopAuthGate::message(const QString &failure) {
    if (failure.contains(DesktopGoogleLogin::kNotConfigured))
        return kNotConfiguredMessage;
    if (failure.contains(QLatin1String("ACCOUNT_LINK_REQUIRED")))
        return kLinkRequiredMessage;
    return kFailedMessage;
}

std::optional<QUrl> DesktopAuthGate::siteUrl(const QString &path) {
    std::optional<QUrl> url = config::secureDeploymentUrl(QStringLiteral("WEB_BASE_URL"));
    if (!url)
        return std::nullopt;
    // Keeps a path prefix of the site and avoids a double slash: the base path "/app/" with
    // "/terms" gives "/app/terms", and a bare "/" gives "/terms". The path passed in must
    // therefore begin with a slash.
    QString base = url->path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url->setPath(base + path);
    url->setQuery(QString());
    url->setFragment(QString());
    return url;
}

void DesktopAuthGate::setStatus(Status status) {
    status_ = status;
    rebuild();
}

// Brings the widgets in line with the state and may be called at any time. The signed-in screen is
// made once and kept while the stay lasts; the controls of the sign-in page are made afresh on
// each call.
void DesktopAuthGate::rebuild() {
    if (status_ == Status::SignedIn) {
        if (!signedInScreen_ && builder_) {
            const QPointer<DesktopAuthGate> self(this);
            // Bound to this stay: a screen of an earlier one can end nothing.
            signedInScreen_ = builder_(
                [self, stay = stay_] {
                    if (self)
                        self->leave(stay, false);
                },
                [self, stay = stay_] {
                    if (self)
                        self->leave(stay, true);
                });
            if (signedInScreen_) {
                signedInScreen_->setParent(this);
                layout_->addWidget(signedInScreen_);
                // setParent hides a widget, so the screen has to be shown again by hand.
                signedInScreen_->show();
            }
        }
        signInPage_->hide();
        return;
    }
    if (signedInScreen_) {
        // The panels and sheets it opened go with it; dialogs of the frame stay.
        if (OverlayHost *overlays = OverlayHost::of(this))
            overlays->closeRoutesOpenedFrom(signedInScreen_);
        // Later: the callback that led here may still be running inside that screen.
        signedInScreen_->hide();
        signedInScreen_->deleteLater();
        signedInScreen_ = nullptr;
    }
    if (actions_) {
        // Later: a button of the old controls may be the one whose click is being handled.
        actions_->hide();
        actions_->deleteLater();
    }
    // Until the old box is really deleted the slot holds both; the hidden one takes no room in the
    // layout.
    actions_ = actions();
    actionsSlot_->addWidget(actions_);
    // A layout shows a new child only on a later turn; the screen must be whole at once.
    actions_->show();
    signInPage_->show();
}

// Builds the box without a parent; the slot it is added to adopts it. A running sign-in comes
// first and returns early, so status, notice and error stay out of sight until it ends.
QWidget *DesktopAuthGate::actions() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("gateActions"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (busy_) {
        column->addWidget(centredSpinner(box));
        column->addWidget(centredLabel(
            kBrowserWaitText,
            {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::TextSecondary}, box));
        auto *cancel = new QPushButton(kCancelLabel, box);
        cancel->setObjectName(QStringLiteral("gateCancel"));
        cancel->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("text"));
        cancel->setCursor(Qt::PointingHandCursor);
        connect(cancel, &QPushButton::clicked, login_, &DesktopGoogleLogin::cancel);
        column->addWidget(cancel, 0, Qt::AlignHCenter);
        return box;
    }

    // With a line height of 1.4 the style reads "line-height:140%". The escaping runs before the
    // line break is replaced, as it would otherwise turn the "<br>" into visible text.
    if (status_ == Status::SignedOut && notice_) {
        // Rich text for the line height; the notice is our own text, so nothing to escape
        // but its line break.
        auto *notice = centredLabel(
            QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                .arg(qRound(Metrics::noticeLineHeight * 100))
                .arg(notice_->toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))),
            {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::TextSecondary}, box);
        notice->setObjectName(QStringLiteral("gateNotice"));
        notice->setTextFormat(Qt::RichText);
        // Gives assistive tools the plain notice rather than the markup the label holds.
        notice->setAccessibleName(*notice_);
        column->addWidget(notice);
    }

    switch (status_) {
    case Status::Checking:
        column->addWidget(centredSpinner(box));
        break;
    case Status::Offline: {
        column->addWidget(centredLabel(kOfflineText, {.role = theme::TextRole::BodyLarge}, box));
        column->addWidget(centredLabel(
            kOfflineRetryText,
            {.role = theme::TextRole::BodySmall, .color = theme::TextColor::TextSecondary}, box));
        auto *retry = new QPushButton(kRetryLabel, box);
        retry->setObjectName(QStringLiteral("gateRetry"));
        retry->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("filled"));
        retry->setFixedHeight(Metrics::actionHeight);
        retry->setCursor(Qt::PointingHandCursor);
        theme::setTextLook(retry, {.role = theme::TextRole::LabelLarge});
        // The lambda keeps the bool that clicked carries away from check's silent parameter, so a
        // retry by hand shows the spinner.
        connect(retry, &QPushButton::clicked, this, [this] { check(); });
        column->addSpacing(4);
        column->addWidget(retry);
        break;
    }
    case Status::SignedOut: {
        auto *google = new QPushButton(kSignInLabel, box);
        google->setObjectName(QStringLiteral("gateSignIn"));
        google->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("outlined"));
        google->setFixedHeight(Metrics::actionHeight);
        google->setCursor(Qt::PointingHandCursor);
        // The mark is drawn for a ratio of at least 2: on a screen at 1.25 it is asked for at 2,
        // on one at 3 it is asked for at 3. Its size in the button stays 20 either way.
        google->setIcon(QIcon(
            theme::googleMarkPixmap(Metrics::googleMarkSize, std::max(devicePixelRatioF(), 2.0))));
        google->setIconSize(QSize(Metrics::googleMarkSize, Metrics::googleMarkSize));
        theme::setTextLook(google, {.role = theme::TextRole::LabelLarge});
        connect(google, &QPushButton::clicked, this, [this] { signIn(); });
        column->addWidget(google);
        break;
    }
    // rebuild returns before it asks for controls while signed in; the case only completes the
    // switch.
    case Status::SignedIn:
        break;
    }

    // Stands below the controls of whatever status is shown, and stays through later rebuilds
    // until the next signIn clears it.
    if (error_) {
        auto *error = centredLabel(
            *error_, {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::Rise}, box);
        error->setObjectName(QStringLiteral("gateError"));
        column->addWidget(error);
    }
    return box;
}

// The address is worked out at the click, not here. When the deployment names no site the link is
// still shown, but a click does nothing. The button has no parent until its layout is placed in a
// widget.
QAbstractButton *DesktopAuthGate::link(const QString &label, const QString &path) {
    auto *button = new LinkButton(label, nullptr);
    theme::setTextLook(button,
                       {.size = Metrics::linkSize, .color = theme::TextColor::TextTertiary});
    connect(button, &QAbstractButton::clicked, this, [path] {
        if (const std::optional<QUrl> url = siteUrl(path))
            openInBrowser(*url);
    });
    return button;
}

QScrollArea *DesktopAuthGate::buildSignInPage() {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("gateSignInPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the viewport, which gives the stretches room to centre the column.
    // When the window is smaller than the content, the area scrolls instead.
    scroll->setWidgetResizable(true);
    // The gate paints the surface behind everything.
    scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *centre = new QHBoxLayout;
    outer->addLayout(centre);
    outer->addStretch(1);

    auto *columnWidget = new QWidget(content);
    columnWidget->setObjectName(QStringLiteral("gateColumn"));
    columnWidget->setFixedWidth(Metrics::columnWidth);
    centre->addStretch(1);
    centre->addWidget(columnWidget);
    centre->addStretch(1);

    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppIconView(columnWidget), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto *title = new theme::BrandTitle(theme::BrandTitle::Options::signIn(), columnWidget);
    title->setObjectName(QStringLiteral("gateBrandTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto *tagline = centredLabel(
        kTagline, {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::TextSecondary},
        columnWidget);
    tagline->setObjectName(QStringLiteral("gateTagline"));
    column->addWidget(tagline);
    column->addSpacing(32);
    // Left empty here and kept as a member: rebuild puts the current controls in, while everything
    // around the slot stays for the life of the page.
    actionsSlot_ = new QVBoxLayout;
    actionsSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(actionsSlot_);
    column->addSpacing(28);
    column->addWidget(new Divider(Qt::Horizontal, columnWidget));
    column->addSpacing(10);

    auto *links = new QHBoxLayout;
    links->setSpacing(2);
    links->addStretch(1);
    QAbstractButton *terms = link(QStringLiteral("이용약관"), kTermsPath);
    terms->setObjectName(QStringLiteral("gateTermsLink"));
    links->addWidget(terms);
    auto *dot = new QLabel(QStringLiteral("·"), columnWidget);
    theme::setTextLook(dot, {.size = Metrics::linkSize, .color = theme::TextColor::TextTertiary});
    links->addWidget(dot);
    QAbstractButton *privacy = link(QStringLiteral("개인정보처리방침"), kPrivacyPath);
    privacy->setObjectName(QStringLiteral("gatePrivacyLink"));
    links->addWidget(privacy);
    links->addStretch(1);
    // Adding the row to the column is what gives the two links their parent widget.
    column->addLayout(links);

    scroll->setWidget(content);
    // setWidget turns the content's background filling on; the gate's surface must show.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace velka::desktop::auth
