/*
 * Builds the update question and drives the installation behind it. start() tests the application
 * folder and begins the download, whose work folder goes to downloaded(); that records the attempt
 * and runs the apply step, and errors from the download onwards end in fail(). The state lives in
 * busy_, progress_ and error_, and sync() maps it to the widgets, so a change to busy_ or error_
 * needs a sync() after it. The dialog never closes itself: it emits closeRequested, which open()
 * ties to the route.
 */
#include "update_dialog.h"

#include "console_log.h"
#include "providers/preferences_store.h"
#include "services/update_download.h"
#include "theme/app_style.h"
#include "theme/themed_text.h"
#include "widgets/linear_progress_bar.h"
#include "widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velka::desktop {

namespace {

QLabel *wrappedLabel(const QString &name, const theme::TextLook &look, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // QLabel otherwise guesses the format, and a version or message that looks like markup would
    // be rendered as such.
    label->setTextFormat(Qt::PlainText);
    theme::setTextLook(label, look);
    return label;
}

} // namespace

UpdateDialog::UpdateDialog(const models::AppUpdate &update, bool autoStart,
                           UpdateInstallation installation, QWidget *parent)
    : QWidget(parent), offer_(update), installation_(std::move(installation)) {
    setObjectName(QStringLiteral("updateDialog"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(kTitle);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::padding, Metrics::padding, Metrics::padding,
                               Metrics::padding);
    column->setSpacing(0);

    auto *title =
        wrappedLabel(QStringLiteral("updateTitle"), {.role = theme::TextRole::HeadlineSmall}, this);
    title->setText(kTitle);
    column->addWidget(title);
    column->addSpacing(Metrics::titleGap);

    message_ = wrappedLabel(
        QStringLiteral("updateMessage"),
        {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::OnSurfaceVariant}, this);
    column->addWidget(message_);

    errorLabel_ =
        wrappedLabel(QStringLiteral("updateError"),
                     {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::Error}, this);
    // The gap is the label's own margin rather than layout spacing, so it disappears together with
    // the hidden label. The boxes around the bar and the buttons carry their gaps the same way.
    errorLabel_->setContentsMargins(0, Metrics::errorGap, 0, 0);
    column->addWidget(errorLabel_);

    barBox_ = new QWidget(this);
    auto *barRow = new QVBoxLayout(barBox_);
    barRow->setContentsMargins(0, Metrics::progressGap, 0, 0);
    bar_ = new LinearProgressBar(barBox_);
    bar_->setObjectName(QStringLiteral("updateProgress"));
    barRow->addWidget(bar_);
    column->addWidget(barBox_);

    actions_ = new QWidget(this);
    auto *row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, Metrics::actionsGap, 0, 0);
    row->setSpacing(Metrics::actionSpacing);
    row->addStretch(1);
    later_ = new QPushButton(kLaterLabel, actions_);
    later_->setObjectName(QStringLiteral("updateLater"));
    later_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("text"));
    update_ = new QPushButton(kUpdateLabel, actions_);
    update_->setObjectName(QStringLiteral("updateStart"));
    update_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("filled"));
    for (QPushButton *button : {later_, update_}) {
        button->setCursor(Qt::PointingHandCursor);
        theme::setTextLook(button, {.role = theme::TextRole::LabelLarge});
        row->addWidget(button);
    }
    column->addWidget(actions_);
    connect(later_, &QPushButton::clicked, this, &UpdateDialog::closeRequested);
    connect(update_, &QPushButton::clicked, this, &UpdateDialog::start);

    // Both calls below touch the widgets, so they come after the last one is built. With autoStart
    // the folder test already runs inside the constructor: an unwritable folder gives a dialog
    // that opens on the question with the error under it.
    sync();
    if (autoStart)
        start();
}

OverlayRoute *UpdateDialog::open(QWidget *context, const models::AppUpdate &update, bool autoStart,
                                 UpdateInstallation installation) {
    OverlayHost *host = OverlayHost::of(context);
    // Checked before the dialog is built, because with autoStart its constructor may already begin
    // the download.
    if (host == nullptr || host->root() == nullptr)
        return nullptr;
    auto *dialog = new UpdateDialog(update, autoStart, std::move(installation), host->root());
    OverlayOptions options;
    options.placement = OverlayOptions::Placement::Center;
    options.maxSize = QSize(Metrics::width, QWIDGETSIZE_MAX);
    options.margin = Metrics::margin;
    options.radius = Metrics::radius;
    // This leaves the Later button as the user's way out, and sync() hides that while busy, so an
    // installation under way can't be dismissed from the dialog.
    options.dismissible = false;
    options.fitContentHeight = true;
    OverlayRoute *route = host->open(dialog, options);
    connect(dialog, &UpdateDialog::closeRequested, route, [route] { route->close(); });
    return route;
}

QString UpdateDialog::questionText(const QString &version) {
    // Cuts at the first plus sign: 1.4.0+27 is shown as 1.4.0, and a version without a plus stays
    // whole.
    return QStringLiteral("버전 ") + version.section(u'+', 0, 0) +
           QStringLiteral("(으)로 업데이트할까요?");
}

void UpdateDialog::start() {
    if (busy_)
        return; // already under way
    busy_ = true;
    progress_ = 0.0;
    error_.reset();
    sync();
    // Tested before the download, so a folder that can't be written to costs no transfer. It skips
    // fail() to show its own text, which asks for a reinstallation instead of another try.
    if (!canWriteAppFolder(installation_.appFolder)) {
        busy_ = false;
        error_ = kReadOnlyText;
        sync();
        return;
    }
    services::downloadUpdate(
        offer_, this,
        [this](std::optional<double> fraction) {
            // Progress alters only the bar, so it is set directly; a full sync() would also redo
            // the texts, the visibility and the geometry at each report.
            progress_ = fraction;
            bar_->setValue(fraction);
        },
        [this](const services::UpdateDownloadResult &result) {
            if (!result.workFolder)
                return fail(result.failure);
            downloaded(*result.workFolder);
        },
        installation_.tempFolder);
}

void UpdateDialog::downloaded(const QString &workFolder) {
    QSettings preferences = providers::openPreferences();
    // Recorded before the apply step, since a successful one ends the application. sync() writes
    // the value now, so that a failed write shows up in the error check. Without a stored record
    // the installation stops here, because a failing update could then start itself again at each
    // launch.
    preferences.setValue(QLatin1String(kUpdateAttemptedKey), offer_.version);
    preferences.sync();
    if (const QString why = providers::preferencesError(preferences); !why.isEmpty())
        return fail(why);
    if (!installation_.applyAndRestart)
        return fail(QStringLiteral("No way to apply the update"));
    // No error means the hand-over worked: busy_ stays true and the buttons stay hidden until the
    // application ends.
    if (auto error = installation_.applyAndRestart(workFolder))
        fail(*error);
}

// The detailed reason goes to the console only; the user sees the general text. Clearing busy_
// brings the buttons back, and pressing Update runs start() from the beginning, whether or not the
// attempt was recorded.
void UpdateDialog::fail(const QString &message) {
    consoleLine(QStringLiteral("❌ [Update] %1: %2").arg(offer_.version, message));
    busy_ = false;
    error_ = kFailedText;
    sync();
}

void UpdateDialog::sync() {
    message_->setText(busy_ ? kBusyText : questionText(offer_.version));
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(!busy_ && error_.has_value());
    bar_->setValue(progress_);
    barBox_->setVisible(busy_);
    actions_->setVisible(!busy_);
    // Swapping the bar for the buttons or showing the error changes the height the dialog needs,
    // and open() asks for a route that fits the content's height.
    updateGeometry();
}

void UpdateDialog::paintEvent(QPaintEvent *) {
    // The same radius goes into the route's options in open(), so the painted corners and the
    // overlay's agree.
    paintDialogSurface(this, Metrics::radius);
}

} // namespace velka::desktop
