#pragma once

#include "models/desktop_theme.h"
#include "services/theme_board_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::services {
class ThemeNews;
}

namespace velka::desktop {
class LoadStateView;
}

namespace velka::desktop::board {

class ColumnPresets;
class StarredStrip;
class ThemeGrid;

// The header's one-line status: "갱신 실패 — 이전 데이터  " in the warning colour when a
// refresh failed over an earlier board, then "시세 기준 MM/dd HH:mm"; cut with an ellipsis.
class BoardStatusText : public QWidget {
    Q_OBJECT

public:
    static inline const QString kStaleText = QStringLiteral("갱신 실패 — 이전 데이터  ");

    explicit BoardStatusText(QWidget *parent = nullptr);

    void setState(bool stale, const std::optional<QDateTime> &asOf);
    // The whole text as shown before cutting.
    [[nodiscard]] QString text() const { return staleText() + timeText(); }
    [[nodiscard]] QString staleText() const { return stale_ ? kStaleText : QString(); }
    [[nodiscard]] QString timeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

signals:
    // A refresh failed over an earlier board, or the board recovered, and assistive tools
    // were told: once per change.
    void announced(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool stale_ = false;
    std::optional<QDateTime> asOf_;
};

// The default page: the board of leading themes, loaded every 15 seconds with the session
// token. It keeps the last good board through failed refreshes and hands an expired session
// (HTTP 401) to onUnauthorized.
class ThemeLeadersPage : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRefreshInterval{15};
    static inline const QString kTitle = QStringLiteral("장중 주도테마");
    static inline const QString kRetryText = QStringLiteral("불러오지 못했습니다. 다시 시도");
    static inline const QString kEmptyText = QStringLiteral("조건에 맞는 강세 테마가 없습니다");
    static inline const QString kRefreshTooltip = QStringLiteral("새로고침");
    static constexpr int kHeaderHeight = 56;
    static constexpr int kHeaderPaddingX = 16;

    // token: where each load gets the session token; clock: the refresh timer's and the
    // headline loader's clock (the current clock when null).
    explicit ThemeLeadersPage(std::function<void()> onUnauthorized, QWidget *parent = nullptr,
                              services::TokenSource token = services::storedSessionToken(),
                              clock::Clock *clock = nullptr);
    ~ThemeLeadersPage() override;

    // `_load`: one board request at a time; a call while one runs is skipped.
    void load();

    [[nodiscard]] const std::optional<QList<models::DesktopTheme>> &themes() const {
        return themes_;
    }
    [[nodiscard]] const std::optional<QDateTime> &asOf() const { return asOf_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool error() const { return error_; }
    [[nodiscard]] services::ThemeNews *news() const { return news_; }

    [[nodiscard]] QLabel *titleLabel() const { return title_; }
    [[nodiscard]] BoardStatusText *statusText() const { return status_; }
    [[nodiscard]] QToolButton *refreshButton() const { return refresh_; }
    [[nodiscard]] ColumnPresets *columnPresets() const { return presets_; }
    [[nodiscard]] LoadStateView *body() const { return body_; }
    [[nodiscard]] ThemeGrid *grid() const { return grid_; }
    [[nodiscard]] StarredStrip *starredStrip() const { return strip_; }

signals:
    // A board request has ended, whatever its outcome.
    void loadFinished();
    // A board has loaded; resumed: the first, or the first after failed loads.
    void boardReceived(const QList<velka::models::DesktopTheme> &themes,
                       const std::optional<QDateTime> &asOf, bool resumed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void finish(services::ServiceResult<services::BoardAnswer> result);
    void refreshView();

    std::function<void()> onUnauthorized_;
    services::TokenSource token_;
    clock::Clock *clock_;
    services::ThemeNews *news_;
    clock::ClockTimer *refreshTimer_ = nullptr;

    std::optional<QList<models::DesktopTheme>> themes_;
    std::optional<QDateTime> asOf_;
    bool loading_ = false;
    bool error_ = false;
    bool refocusRefresh_ = false;
    QPointer<QWidget> focusWhileLoading_;

    QLabel *title_;
    BoardStatusText *status_;
    ColumnPresets *presets_;
    QToolButton *refresh_;
    StarredStrip *strip_;
    LoadStateView *body_;
    ThemeGrid *grid_;
};

} // namespace velka::desktop::board
