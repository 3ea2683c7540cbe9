#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velka::host {

// Quits the application (exit code 0) on the turn after the content's first paint on the
// screen: that paint goes to the window's backing store, which is flushed before the event
// loop turns again, so the window then has its first frame. Gives up with exit code 2 when no
// frame comes. Used to measure start-up; nothing is skipped or delayed on the way.
class FirstFrameExit : public QObject {
    Q_OBJECT
public:
    static constexpr int kGiveUpMs = 30000;

    // content: the widget whose own painting (or a child's) counts; the exit watches the whole
    // application for it, so content may be created or shown later.
    explicit FirstFrameExit(QWidget *content, QObject *parent = nullptr);

    // Whether the first frame has been seen; the exit is then queued.
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> content_;
    bool seen_ = false;
};

} // namespace velka::host
