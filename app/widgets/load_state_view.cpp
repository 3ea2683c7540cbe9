/*
 * Switches one area between loading, failure, message and content pages held in a stacked layout.
 * The first three pages are built once in the constructor and reused, while the content page comes
 * from the caller and can be replaced. Each public show method prepares its page and then goes
 * through the private show, which changes the state and the visible page together.
 */
#include "load_state_view.h"

#include "progress_ring.h"
#include "theme/app_style.h"
#include "theme/themed_text.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velka::desktop {

namespace {

// A page holding one widget in its centre.
QWidget *centred(QWidget *child, QWidget *parent) {
    // Equal stretches above and below keep the child in the middle. Adding it to the layout also
    // makes the page its parent, which is why the constructor can create the children without one.
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

LoadStateView::LoadStateView(const QString &retryText, QWidget *parent)
    : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    ring_ = new ProgressRing;
    loadingPage_ = centred(ring_, this);

    retry_ = new QPushButton(retryText);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("text"));
    // The click is only passed on as a signal; the view stays on the failed page until the owner
    // calls another show method.
    connect(retry_, &QPushButton::clicked, this, &LoadStateView::retryRequested);
    failedPage_ = centred(retry_, this);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("stateMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    theme::setTextLook(
        message_, {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::TextSecondary});
    messagePage_ = centred(message_, this);

    stack_->addWidget(loadingPage_);
    stack_->addWidget(failedPage_);
    stack_->addWidget(messagePage_);
    stack_->setCurrentWidget(loadingPage_);
}

void LoadStateView::show(State state, QWidget *page) {
    state_ = state;
    stack_->setCurrentWidget(page);
}

void LoadStateView::showLoading() {
    show(State::Loading, loadingPage_);
}

void LoadStateView::showFailed() {
    show(State::Failed, failedPage_);
}

void LoadStateView::showMessage(const QString &text) {
    message_->setText(text);
    show(State::Message, messagePage_);
}

void LoadStateView::showContent(QWidget *content) {
    // Passing the current content again skips the deletion and just brings it back, for example
    // after a loading phase, which leaves content_ in place.
    if (content_ != nullptr && content_ != content) {
        stack_->removeWidget(content_);
        // Deferred deletion lets the old content still be running a handler of its own when it is
        // replaced.
        content_->deleteLater();
    }
    content_ = content;
    // The stack takes the widget only once; one already in it is just made current.
    if (stack_->indexOf(content) < 0)
        stack_->addWidget(content);
    show(State::Content, content);
}

} // namespace velka::desktop
