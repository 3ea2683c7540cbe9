#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace velka::clock {
class ClockTimer;
}

namespace velka::desktop::auth {

class DesktopGoogleLogin;

// The first screen under the update check: verifies the stored session, shows the compact
// sign-in screen while there is none, runs the Google sign-in, and once signed in shows the
// screen its builder makes. It asks the host to compact the window for the sign-in screen and
// to expand it again for the signed-in one.
class DesktopAuthGate : public QWidget {
    Q_OBJECT

public:
    enum class Status { Checking, SignedIn, SignedOut, Offline };
    Q_ENUM(Status)

    // Makes the signed-in screen, given the ordinary logout and the session-expired callbacks.
    using ScreenBuilder =
        std::function<QWidget *(std::function<void()> logout, std::function<void()> expired)>;

    struct Metrics {
        static constexpr int columnWidth = 320;
        static constexpr int iconSize = 76;
        static constexpr qreal iconRadius = 18;
        static constexpr int googleMarkSize = 20;
        static constexpr int actionHeight = 48;
        static constexpr qreal linkSize = 12;
        static constexpr qreal noticeLineHeight = 1.4;
    };
    static constexpr std::chrono::seconds kOfflineRetry{10};

    static inline const QString kSignInLabel = QStringLiteral("Google로 로그인");
    static inline const QString kRetryLabel = QStringLiteral("다시 시도");
    static inline const QString kCancelLabel = QStringLiteral("취소");
    static inline const QString kTagline = QStringLiteral("장중 주도테마를 한눈에");
    static inline const QString kBrowserWaitText = QStringLiteral("브라우저에서 로그인해 주세요.");
    static inline const QString kOfflineText = QStringLiteral("서버에 연결하지 못했습니다.");
    static inline const QString kOfflineRetryText = QStringLiteral("자동으로 다시 연결합니다.");
    static inline const QString kNotConfiguredMessage =
        QStringLiteral("PC용 구글 로그인 설정이 없습니다.");
    static inline const QString kLinkRequiredMessage =
        QStringLiteral("기존 계정에 구글을 먼저 연동해 주세요.");
    static inline const QString kFailedMessage =
        QStringLiteral("로그인하지 못했습니다. 다시 시도해 주세요.");
    static inline const QString kExpiredNotice =
        QStringLiteral("로그인이 해제되었습니다.\n다른 PC에서 로그인했거나 로그인 기간이 지났을 수 "
                       "있습니다. 다시 로그인해 주세요.");
    static inline const QString kTermsPath = QStringLiteral("/terms");
    static inline const QString kPrivacyPath = QStringLiteral("/privacy");

    explicit DesktopAuthGate(ScreenBuilder builder, QWidget *parent = nullptr);
    // Stops the offline retry and ends a running sign-in.
    ~DesktopAuthGate() override;

    [[nodiscard]] Status status() const { return status_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const std::optional<QString> &error() const { return error_; }
    [[nodiscard]] const std::optional<QString> &notice() const { return notice_; }
    [[nodiscard]] bool compacted() const { return compacted_; }
    // The builder's screen while signed in; null otherwise.
    [[nodiscard]] QWidget *signedInScreen() const { return signedInScreen_; }
    [[nodiscard]] DesktopGoogleLogin *googleLogin() const { return login_; }

    // Verifies the session and shows the outcome; a silent check keeps the current screen
    // while it runs.
    void check(bool silent = false);
    // Shows status and drives the window size.
    using QWidget::show;
    void show(Status status);
    // Runs one Google sign-in.
    void signIn();
    // The two callbacks the signed-in screen gets, for the current signed-in stay; once that
    // stay is over, or a newer one has begun by the time the service answers, they do nothing.
    void logout();
    void expired();

    // The text shown for a sign-in failure's message.
    static QString message(const QString &failure);
    // The service's web page at path; none when the deployment names no web site.
    static std::optional<QUrl> siteUrl(const QString &path);

signals:
    // The sign-in screen has come to rest: signed out or offline, with no sign-in running.
    void settled();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setStatus(Status status);
    void leave(quint64 stay, bool expired);
    void rebuild();
    [[nodiscard]] QWidget *actions();
    [[nodiscard]] QAbstractButton *link(const QString &label, const QString &path);
    [[nodiscard]] QScrollArea *buildSignInPage();

    ScreenBuilder builder_;
    DesktopGoogleLogin *login_;
    Status status_ = Status::Checking;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    QPointer<clock::ClockTimer> retryTimer_;
    bool compacted_ = false;
    bool started_ = false;
    // Counts the signed-in stays; the signed-in screen's callbacks belong to one.
    quint64 stay_ = 0;

    QVBoxLayout *layout_ = nullptr;
    QScrollArea *signInPage_ = nullptr;
    QVBoxLayout *actionsSlot_ = nullptr;
    QPointer<QWidget> actions_;
    QPointer<QWidget> signedInScreen_;
};

} // namespace velka::desktop::auth
