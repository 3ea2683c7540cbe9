#pragma once

#include <QQueue>
#include <QString>
#include <QWidget>

#include <chrono>

namespace velka::clock {
class ClockTimer;
}

namespace velka::desktop {

// Short notices in a bar at the bottom of the window, one at a time, in the order asked.
// Lives on the window's content area as a small overlay; it covers only its own bar. Painted as
// the theme's snack bar (inverse surface, body text) at the text size, and timed on the clock
// that is current when it is made.
class NoticeMessenger : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        static constexpr int paddingX = 24;
        static constexpr int paddingY = 14;
    };

    // The messenger of the window that holds widget; made on first use.
    static NoticeMessenger *of(QWidget *widget);

    void showNotice(const QString &text, std::chrono::milliseconds duration);

    // The notice on screen now; empty when none is.
    QString currentText() const { return current_; }

signals:
    void noticeShown(const QString &text);
    void noticeHidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit NoticeMessenger(QWidget *area);
    void showNext();
    void hideCurrent();
    void place();

    struct Pending {
        QString text;
        std::chrono::milliseconds duration;
    };
    QQueue<Pending> queue_;
    QString current_;
    clock::ClockTimer *hideTimer_;
};

} // namespace velka::desktop
