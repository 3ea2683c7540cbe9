#pragma once

#include <QQueue>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace velka::desktop {

// Short notices in a bar at the bottom of the window, one at a time, in the order asked.
// Lives on the window's content area as a small overlay; it covers only its own bar.
class NoticeMessenger : public QWidget {
    Q_OBJECT
public:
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
    QTimer hideTimer_;
};

} // namespace velka::desktop
