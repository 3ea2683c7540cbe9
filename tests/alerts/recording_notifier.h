#pragma once

#include "clock/clock.h"
#include "desktop/alerts/desktop_notifier.h"

#include <QList>
#include <QStringList>

// A notifier that keeps what it was asked to show, and when, by the test's clock.
class RecordingNotifier : public velka::desktop::alerts::DesktopNotifier {
public:
    struct Shown {
        QDateTime at;
        velka::desktop::alerts::DesktopNotice notice;
        std::function<void()> onActivated;
    };

    explicit RecordingNotifier(velka::clock::Clock *clock) : clock_(clock) {}

    void notify(const velka::desktop::alerts::DesktopNotice &notice,
                std::function<void()> onActivated) override {
        shown << Shown{clock_->now(), notice, std::move(onActivated)};
    }

    // "seconds after start: title" of each.
    QStringList timeline(const QDateTime &start) const {
        QStringList lines;
        for (const Shown &one : shown)
            lines << QStringLiteral("%1: %2").arg(start.secsTo(one.at)).arg(one.notice.title);
        return lines;
    }

    QList<Shown> shown;

private:
    velka::clock::Clock *clock_;
};
