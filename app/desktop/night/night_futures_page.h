#pragma once

#include "models/night_futures.h"
#include "theme/desktop_palette.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace velka::clock {
class Clock;
}

namespace velka::desktop {
class ProgressRing;
}

namespace velka::desktop::night {

class NightFuturesChart;
class NightFuturesPanel;

// The common card: a header strip in `ink` with the title and an optional trailing element,
// then the body, on a rounded surface.
class NightCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kHeaderPaddingX = 14;
    static constexpr qreal kTitleSize = 14.5;
    static constexpr qreal kRadius = 10;

    NightCard(const QString &title, QWidget *parent = nullptr);
    [[nodiscard]] const QString &title() const { return title_; }
    // Replaces the trailing element (none for null).
    void setTrailing(QWidget *trailing);
    [[nodiscard]] QWidget *trailing() const { return trailing_; }
    [[nodiscard]] QVBoxLayout *body() const { return body_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
    QHBoxLayout *header_;
    QWidget *trailing_ = nullptr;
    QVBoxLayout *body_;
};

// A change on a pill: red above 0, blue below, grey at 0, in both themes (the colours of a
// theme card's average pill).
class ChangePill : public QWidget {
    Q_OBJECT

public:
    explicit ChangePill(double rate, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double rate_;
};

// The last price in large type, the change in points and the information text, items 12 apart
// on their bottoms, wrapping when narrow.
class QuoteLine : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGap = 12;
    static constexpr int kLineGap = 4;

    explicit QuoteLine(QWidget *parent = nullptr);
    void setItems(const QString &price, const QString &change, const QColor &changeColor,
                  const QString &info);
    [[nodiscard]] QStringList texts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Item {
        QString text;
        QFont font;
        QColor color;
    };
    [[nodiscard]] QList<Item> items() const;
    [[nodiscard]] QList<QRectF> place(const QList<Item> &items, int width) const;

    QString price_;
    QString change_;
    QColor changeColor_;
    QString info_;
};

// One index: its label, its value and its change.
class IndexCell : public QWidget {
    Q_OBJECT

public:
    IndexCell(const QString &label, QWidget *parent = nullptr);
    void setQuote(const models::night::IndexQuote &quote);
    [[nodiscard]] QString valueText() const;
    [[nodiscard]] QString rateText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label_;
    models::night::IndexQuote quote_;
};

// "코스피200 야간선물": the last price, its change and the session's chart, or why not.
class FuturesCard : public NightCard {
    Q_OBJECT

public:
    static constexpr int kMessageHeight = 280;
    static inline const QString kFailed = QStringLiteral("야간선물 이력 조회에 실패했습니다.");
    static inline const QString kUnconfigured =
        QStringLiteral("야간선물 종목이 아직 설정되지 않았습니다.");
    static inline const QString kNoTimes = QStringLiteral("차트 시간을 표시할 수 없습니다.");
    static inline const QString kNoPoints =
        QStringLiteral("이번 야간 거래의 저장된 가격 이력이 아직 없습니다.");

    enum class View { Message, Loading, Quote };

    explicit FuturesCard(std::function<void()> refresh, QWidget *parent = nullptr);
    void setData(const models::NightFuturesData &data);

    [[nodiscard]] View view() const { return view_; }
    [[nodiscard]] QLabel *message() const { return message_; }
    [[nodiscard]] QPushButton *retryButton() const { return retry_; }
    [[nodiscard]] QuoteLine *quote() const { return quote_; }
    [[nodiscard]] NightFuturesChart *chart() const { return chart_; }
    // The change colour the quote and the chart were given.
    [[nodiscard]] QColor changeColor() const { return changeColor_; }
    [[nodiscard]] ChangePill *pill() const;

    // The colour of a change: rise above 0, fall below, textSecondary otherwise.
    static QColor changeColor(const models::NightFuturePoint &last,
                              const theme::DesktopPalette &palette);

private:
    std::function<void()> refresh_;
    View view_ = View::Loading;
    QWidget *messagePage_;
    QLabel *message_;
    QPushButton *retry_;
    QWidget *loadingPage_;
    QWidget *quotePage_;
    QuoteLine *quote_;
    NightFuturesChart *chart_ = nullptr;
    QColor changeColor_;
};

// "미장 주요 지수": S&P 500, 나스닥 and 다우 side by side, or the failure with its retry.
class IndicesCard : public NightCard {
    Q_OBJECT

public:
    static inline const QString kStale = QStringLiteral("이전 값 표시 중");
    static inline const QString kFailed =
        QStringLiteral("미장 지수 조회에 실패했습니다. 다시 시도");

    explicit IndicesCard(std::function<void()> refresh, QWidget *parent = nullptr);
    void setData(const models::NightFuturesData &data);

    [[nodiscard]] QList<IndexCell *> cells() const { return cells_; }
    [[nodiscard]] QPushButton *failureButton() const { return failure_; }
    [[nodiscard]] QLabel *staleNote() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *row_;
    QList<IndexCell *> cells_;
    QPushButton *failure_;
};

// "코스피 야간선물": the futures card over the indices card, refreshed every 10 seconds while
// on screen, with "창 맞춤" to size the window around the page. Times are Korea time on any
// machine.
class NightFuturesPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 900;
    static constexpr int kMargin = 8;
    static constexpr int kCardGap = 10;
    static inline const QString kTitle = QStringLiteral("코스피 야간선물");
    static inline const QString kFitLabel = QStringLiteral("창 맞춤");

    explicit NightFuturesPage(QWidget *parent = nullptr, clock::Clock *clock = nullptr);

    [[nodiscard]] NightFuturesPanel *panel() const { return panel_; }
    [[nodiscard]] FuturesCard *futuresCard() const { return futures_; }
    [[nodiscard]] IndicesCard *indicesCard() const { return indices_; }
    [[nodiscard]] QPushButton *fitButton() const { return fit_; }
    // The column whose size "창 맞춤" measures.
    [[nodiscard]] QWidget *content() const { return content_; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showData();
    // The fit-screen icon in the theme's primary colour.
    void showFitIcon();

    NightFuturesPanel *panel_;
    QWidget *content_;
    QPushButton *fit_;
    FuturesCard *futures_;
    IndicesCard *indices_;
    bool followsTheme_ = false;
};

} // namespace velka::desktop::night
