#include "window_fitting.h"

#include "notice_messenger.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velka::desktop {

namespace {

using channel::ChannelReply;
using channel::MethodChannel;

MethodChannel windowChannel() {
    return MethodChannel(QString::fromLatin1(channel::kWindowChannel));
}

// Sizes travel as 32-bit integers; out-of-range values are clamped so the host refuses
// them rather than seeing a wrapped number.
int toInt32(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

QVariantMap sizeArgument(QSize size) {
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

// Rounds up, but first takes a value within floating-point error of a whole number as that
// number: 720 × 1.1 is 792.0000000000001, and its ceiling would grow the window by a pixel
// every time it is fitted to its own size.
double physicalCeil(double value) {
    constexpr double epsilon = 1e-6;
    const double nearest = std::round(value);
    return std::abs(value - nearest) < epsilon ? nearest : std::ceil(value);
}

// Sends a window request; no host handler ends it quietly, any other failure goes to done.
void _invokeQuietly(const QString &method, const QVariant &argument, QObject *context,
                    WindowRequestDone done) {
    windowChannel().invokeMethod(method, argument, context,
                                 [done = std::move(done)](const ChannelReply &reply) {
                                     if (!done)
                                         return;
                                     if (reply.kind == ChannelReply::Kind::Success ||
                                         reply.kind == ChannelReply::Kind::NoHandler)
                                         done(std::nullopt);
                                     else
                                         done(reply);
                                 });
}

} // namespace

QSize compactLoginSize(qreal devicePixelRatio) {
    // std::round rounds halves away from zero.
    return {toInt32(std::round(kCompactLogicalWidth * devicePixelRatio)),
            toInt32(std::round(kCompactLogicalHeight * devicePixelRatio))};
}

QSize fitWindowSize(QSizeF view, QSizeF element, qreal contentHeight, qreal contentWidth,
                    qreal devicePixelRatio) {
    return {
        toInt32(physicalCeil((view.width() - element.width() + contentWidth) * devicePixelRatio)),
        toInt32(
            physicalCeil((view.height() - element.height() + contentHeight) * devicePixelRatio))};
}

void compactLoginWindow(QWidget *at, WindowRequestDone done) {
    const qreal ratio = at != nullptr ? at->devicePixelRatioF() : 1.0;
    _invokeQuietly(QStringLiteral("compact"), sizeArgument(compactLoginSize(ratio)), at,
                   std::move(done));
}

void expandLoginWindow(QObject *context, WindowRequestDone done) {
    _invokeQuietly(QStringLiteral("expand"), QVariant(), context, std::move(done));
}

void activateAppWindow(QObject *context, WindowRequestDone done) {
    _invokeQuietly(QStringLiteral("activate"), QVariant(), context, std::move(done));
}

void fitWindowToPage(QWidget *at, qreal contentHeight, qreal contentWidth, WindowRequestDone done) {
    if (at == nullptr)
        return;
    const QSize size = fitWindowSize(at->window()->size(), at->size(), contentHeight, contentWidth,
                                     at->devicePixelRatioF());
    // Taken before the call: the page may be gone when the answer arrives, the window not.
    QPointer<NoticeMessenger> messenger = NoticeMessenger::of(at);
    windowChannel().invokeMethod(
        QStringLiteral("fit"), sizeArgument(size), messenger,
        [messenger, done = std::move(done)](const ChannelReply &reply) {
            if (reply.kind == ChannelReply::Kind::NoHandler) {
                if (messenger)
                    messenger->showNotice(QString::fromUtf8(kFitUnavailableNotice),
                                          kFitUnavailableNoticeDuration);
                if (done)
                    done(std::nullopt);
                return;
            }
            if (done)
                done(reply.kind == ChannelReply::Kind::Success ? std::nullopt
                                                               : std::optional(reply));
        });
}

} // namespace velka::desktop
