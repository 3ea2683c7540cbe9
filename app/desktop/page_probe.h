#pragma once

#include <QStringList>

class QWidget;

namespace velka::app {
class VelkaDesktopApp;
}

namespace velka::desktop {

// What a run shows, written for tests that drive the whole program from outside. With
// --probe FILE, every 200 ms (and when the sign-in screen settles) one JSON line goes to FILE:
//   t, gapMs, maxGapMs      ms since start; the longest wait between two 50 ms heartbeats
//                           since the last line, and since start (a blocked event loop)
//   auth, busy, notice      the sign-in gate
//   selected, kind          the sidebar's page; signin, checking, offline, realtime-live,
//                           realtime-periodic, periodic or night
//   realtime                status connected backoff reconnectInMs themes cards
//                           lastMessageAgeMs digest (of the shown theme ids and asOf)
//   periodic                error loading statusText body (grid, retry, progress, empty)
//                           themes cards digest
//   night                   view message retryVisible staleNote indicesRetryVisible
//   windows                 visible top-level windows other than the main one
// With --probe-shots DIR as well, the content area is saved to DIR as NN-kind.png whenever
// the kind changes (a bounded number of times). Without --probe nothing runs.
void installPageProbe(app::VelkaDesktopApp *root, QWidget *contentArea,
                      const QStringList &arguments);

} // namespace velka::desktop
