#include "notice_messenger.h"

#include "font_loader.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace velka::desktop {

namespace {

// Fixed colours of the notice bar: dark in both themes, like the platform's own toasts.
const QColor kBarColor(0x32, 0x32, 0x32);
const QColor kTextColor(0xFF, 0xFF, 0xFF);
constexpr int kTextPixelSize = 14;
constexpr int kPaddingX = 24;
constexpr int kPaddingY = 14;

QFont noticeFont() {
    QFont font;
    font.setFamilies({QString::fromLatin1(kFontFamily), QString::fromLatin1(kFallbackFontFamily)});
    font.setPixelSize(kTextPixelSize);
    return font;
}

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

NoticeMessenger::NoticeMessenger(QWidget *area) : QWidget(area) {
    setObjectName(QStringLiteral("noticeMessenger"));
    setFont(noticeFont());
    hide();
    hideTimer_.setParent(this);
    hideTimer_.setObjectName(QStringLiteral("noticeHideTimer"));
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &NoticeMessenger::hideCurrent);
    area->installEventFilter(this);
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
    hideTimer_.start(next.duration);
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
    const int textWidth = area->width() - 2 * kPaddingX;
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, qMax(1, textWidth), 10000), Qt::TextWordWrap, current_)
            .height();
    const int height = textHeight + 2 * kPaddingY;
    setGeometry(0, area->height() - height, area->width(), height);
}

bool NoticeMessenger::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !current_.isEmpty())
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeMessenger::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarColor);
    painter.setPen(kTextColor);
    painter.setFont(font());
    painter.drawText(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, current_);
}

} // namespace velka::desktop
