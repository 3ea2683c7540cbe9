#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace velka::desktop {

class ProgressRing;

// The body of anything that loads: a centred progress ring while loading, a centred text
// button that retries after a failure, a centred message (e.g. nothing found), or the content.
// One widget for every page and panel, so they all look and behave alike.
class LoadStateView : public QWidget {
    Q_OBJECT

public:
    enum class State { Loading, Failed, Message, Content };

    // retryText: the failure button's text, e.g. "불러오지 못했습니다. 다시 시도".
    explicit LoadStateView(const QString &retryText, QWidget *parent = nullptr);

    void showLoading();
    void showFailed();
    void showMessage(const QString &text);
    // Takes content (reparented); a previous content is deleted.
    void showContent(QWidget *content);

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] QPushButton *retryButton() const { return retry_; }
    [[nodiscard]] QLabel *messageLabel() const { return message_; }
    [[nodiscard]] QWidget *content() const { return content_; }

signals:
    void retryRequested();

private:
    void show(State state, QWidget *page);

    QStackedLayout *stack_;
    ProgressRing *ring_;
    QPushButton *retry_;
    QLabel *message_;
    QWidget *loadingPage_;
    QWidget *failedPage_;
    QWidget *messagePage_;
    QPointer<QWidget> content_;
    State state_ = State::Loading;
};

} // namespace velka::desktop
