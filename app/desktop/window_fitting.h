#pragma once

#include "method_channel.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace velka::desktop {

inline constexpr char kFitUnavailableNotice[] =
    "앱을 완전히 종료한 뒤 다시 실행하면 사용할 수 있습니다";
inline constexpr std::chrono::seconds kFitUnavailableNoticeDuration{4};

// The sign-in window's client area in logical pixels.
inline constexpr int kCompactLogicalWidth = 400;
inline constexpr int kCompactLogicalHeight = 500;

// How a window request ended: nothing when it succeeded or when no host serves the channel
// (an older host), otherwise the host's answer (an error or "not implemented").
using WindowRequestDone = std::function<void(const std::optional<channel::ChannelReply> &failure)>;

// The compact client area in physical pixels: 400 × 500 times the ratio, halves rounded away
// from zero.
QSize compactLoginSize(qreal devicePixelRatio);

// The client area, in physical pixels rounded up, that gives element a content area of
// contentHeight × contentWidth logical pixels; everything around the element keeps its size.
// A product that is a whole number but for floating-point error (720 × 1.1) counts as whole.
QSize fitWindowSize(QSizeF view, QSizeF element, qreal contentHeight, qreal contentWidth,
                    qreal devicePixelRatio);

// Asks the host to give the window the compact sign-in size, centred on its monitor.
void compactLoginWindow(QWidget *at, WindowRequestDone done = {});

// Asks the host to give the window back its place from before the first compact.
void expandLoginWindow(QObject *context = nullptr, WindowRequestDone done = {});

// Asks the host to bring the window to the front and give it the keyboard focus (restoring it
// when minimised).
void activateAppWindow(QObject *context = nullptr, WindowRequestDone done = {});

// Asks the host to size the window so that the element at `at` gets contentHeight ×
// contentWidth logical pixels. Without a host handler, says so in a notice at the bottom of
// the window instead.
void fitWindowToPage(QWidget *at, qreal contentHeight, qreal contentWidth,
                     WindowRequestDone done = {});

} // namespace velka::desktop
