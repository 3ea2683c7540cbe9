#include "notice_messenger.h"

#include "clock/clock.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace velka::desktop {

namespace {

// The snack bar of the colour scheme: dark on a light theme, light on a dark one.
constexpr theme::TextLook kLook{.role = theme::TextRole::BodyMedium,
                                .color = theme::TextColor::OnInverseSurface};

} // namespace

NoticeMessenger *NoticeMessenger::of(QWidget *widget) {
    if (widget == nullptr)
        return nullptr;
    // One per window, wherever in it the asking widget sits.
    if (auto *existing = widget->window()->findChild<NoticeMessenger *>())
        return existing;
    // A new one goes on the area that holds the window's content: the outermost ancestor
    // below the window (the window itself when asked with the window).
    QWidget *area = widget;
    while (!area->isWindow() && !area->parentWidget()->isWindow())
        area = area->parentWidget();
    return new NoticeMessenger(area);
}

NoticeMessenger::NoticeMessenger(QWidget *area)
    : QWidget(area), hideTimer_(clock::currentClock().createTimer(this)) {
    setObjectName(QStringLiteral("noticeMessenger"));
    hide();
    hideTimer_->setObjectName(QStringLiteral("noticeHideTimer"));
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &clock::ClockTimer::timeout, this, &NoticeMessenger::hideCurrent);
    area->installEventFilter(this);
    // The bar covers the whole window, so it sits beside the root and must follow the theme
    // and the text size on its own.
    theme::setTextLook(this, kLook);
    theme::followThemeOutsideRoot(this);
}

void NoticeMessenger::showNotice(const QString &text, std::chrono::milliseconds duration) {
    queue_.enqueue({text, duration});
    if (current_.isEmpty())
        showNext();
}

void NoticeMessenger::showNext() {
    if (queue_.isEmpty())
        return;
    const Pending next = queue_.dequeue();
    current_ = next.text;
    place();
    raise();
    show();
    update();
    hideTimer_->start(next.duration);
    emit noticeShown(current_);
}

void NoticeMessenger::hideCurrent() {
    current_.clear();
    hide();
    emit noticeHidden();
    showNext();
}

void NoticeMessenger::place() {
    QWidget *area = parentWidget();
    if (area == nullptr)
        return;
    const QFontMetrics metrics(font());
    const int textWidth = area->width() - 2 * Metrics::paddingX;
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, qMax(1, textWidth), 10000), Qt::TextWordWrap, current_)
            .height();
    const int height = textHeight + 2 * Metrics::paddingY;
    setGeometry(0, area->height() - height, area->width(), height);
}

bool NoticeMessenger::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !current_.isEmpty())
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeMessenger::changeEvent(QEvent *event) {
    // A new text size changes the height the text needs.
    if (event->type() == QEvent::FontChange && !current_.isEmpty())
        place();
    QWidget::changeEvent(event);
}

void NoticeMessenger::paintEvent(QPaintEvent *) {
    // Read at paint time, so the bar fades with every step of a theme switch.
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.colorScheme.inverseSurface);
    painter.setPen(kLook.resolve(theme).color);
    painter.setFont(font());
    painter.drawText(rect().adjusted(Metrics::paddingX, Metrics::paddingY, -Metrics::paddingX,
                                     -Metrics::paddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, current_);
}

} // namespace velka::desktop
