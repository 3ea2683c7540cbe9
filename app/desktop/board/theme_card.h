#pragma once

#include "board_geometry.h"
#include "models/desktop_theme.h"
#include "models/news_records.h"
#include "services/theme_board_service.h"
#include "theme/desktop_palette.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QWidget>

#include <optional>

#include <QVariantAnimation>

namespace velka::theme {
struct PaintContext;
}

namespace velka::desktop::board {

// One stock line of a card (`_StockRow`): painted by the card, not a widget of its own, so
// that a board of 40 cards stays a board of 40 widgets. It keeps its identity by the stock's
// code; a change of order glides it from where it stands to its new place.
struct StockRow {
    models::DesktopStock stock;
    qreal fromTop = 0; // where the running glide started, within the stock area
    qreal toTop = 0;   // its place by rank

    // The row's top at a glide's eased progress.
    [[nodiscard]] qreal topAt(qreal progress) const {
        return fromTop + (toTop - fromTop) * progress;
    }
};

// `_Badge`: a small label in its colour on a box of the same colour at 14 % opacity.
struct Badge {
    QString label;
    QColor color;

    static constexpr qreal kFontSize = 10;
    static constexpr qreal kBoxOpacity = 0.14;
    static constexpr qreal kPaddingX = 4;
    static constexpr qreal kRadius = 3;

    // font: its type (kFontSize, bold) at the text scale. Its width; paints it with its left
    // edge at x, centred on centerY.
    qreal width(const QFont &font) const;
    void paint(QPainter &painter, const QFont &font, qreal x, qreal centerY) const;
};

// A theme of the board: the header strip with the name, the "more" button and the average
// badge; the newest headline; and the first n stocks. Its size is exactly its slot in the
// grid. Clicks open the theme's news, its full stock list and a stock's chart.
class ThemeCard : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr qreal radius = 10;
        static constexpr qreal paddingX = 12;
        static constexpr qreal nameSize = 14.5;
        static constexpr qreal moreButton = 24;
        static constexpr qreal moreDot = 3.2;
        static constexpr qreal beforeBadge = 8;
        static constexpr qreal badgeSize = 12; // the average pill's type
        static constexpr qreal badgePaddingX = 8;
        static constexpr qreal newsSize = 12.5;
        static constexpr qreal newsLineHeight = 1.3;
        static constexpr qreal bodySize = 14; // the rows' default type, line height 1.3
        static constexpr qreal rowPaddingTop = 9;
        static constexpr qreal rowFirstLine = 20;  // times the text scale
        static constexpr qreal rowSecondLine = 18; // times the text scale
        static constexpr qreal beforeDayBar = 5;
        static constexpr qreal priceSize = 13;
        static constexpr qreal labelSize = 12;
        static constexpr qreal rateBoxPaddingX = 5;
        static constexpr qreal badgeGap = 4;
        static constexpr int glideMs = 600;
    };

    static inline const QString kNoIdNews = QStringLiteral("테마 카드에 없는 급등 종목");
    static inline const QString kNoNews = QStringLiteral("관련 뉴스 없음");
    static inline const QString kNewsFailed = QStringLiteral("뉴스를 불러오지 못했습니다");
    static inline const QString kNewsLoading = QStringLiteral("뉴스 불러오는 중…");
    static inline const QString kMoreTooltip = QStringLiteral("테마 종목 더보기");
    static inline const QString kNoThemesTooltip = QStringLiteral("등록된 테마가 없습니다");

    // headline: the theme's newest news item, or none; fallback: the news line's text without
    // one.
    ThemeCard(int stocksPerCard, const models::DesktopTheme &theme,
              const std::optional<models::NewsData> &headline, const QString &fallback,
              QWidget *parent = nullptr);
    ~ThemeCard() override;

    // New data for the same theme: rows that change rank glide to their new places.
    void setContent(const models::DesktopTheme &theme,
                    const std::optional<models::NewsData> &headline, const QString &fallback);
    void setTokenSource(services::TokenSource token) { token_ = std::move(token); }
    // Off: rows jump to their places (screenshots, tests of the end state).
    void setGlidesEnabled(bool enabled) { glides_ = enabled; }

    [[nodiscard]] const models::DesktopTheme &theme() const { return theme_; }
    [[nodiscard]] int stocksPerCard() const { return stocksPerCard_; }
    [[nodiscard]] QList<models::DesktopStock> shownStocks() const;
    [[nodiscard]] double averageRate() const;
    // What the news line reads, and whether a click on it opens the news panel.
    [[nodiscard]] QString newsText() const;
    [[nodiscard]] bool newsOpensPanel() const;

    // Where things are, in the card's coordinates (for hit tests and for tests).
    [[nodiscard]] CardSizes sizes() const;
    [[nodiscard]] QRectF headerRect() const;
    [[nodiscard]] QRectF nameRect() const;
    [[nodiscard]] QRectF moreButtonRect() const; // empty for the theme without an id
    [[nodiscard]] QRectF averageBadgeRect() const;
    [[nodiscard]] QRectF newsLineRect() const;
    // The row of the shown stock at index where it stands now (mid-glide included).
    [[nodiscard]] QRectF rowRect(int index) const;
    [[nodiscard]] QRectF rowRect(const QString &code) const;
    [[nodiscard]] QVariantAnimation *rowGlide() const { return rowGlide_; }
    // For a card at rest: keeps only the picture of its present size (see pictures_), or none
    // when it is out of view.
    void trimPictures(bool inView);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class Target { None, More, News, Row };
    struct Hit {
        Target target = Target::None;
        int row = -1;
        bool operator==(const Hit &other) const = default;
    };

    // The types of one text scale and font family, kept between paints so that each keeps the
    // font engine it resolved.
    struct Fonts {
        qreal textScale = 0;
        QFont name;
        QFont pill;
        QFont news;
        QFont body; // the rows' names and rates
        QFont price;
        QFont priceBold;
        QFont label;
        QFont badge;
    };
    // Where the header's parts are, for one text scale.
    struct HeaderLayout {
        QRectF header;
        QRectF pill;
        QRectF more; // empty for the theme without an id
        QRectF name;
    };
    // The news line's text broken into lines, until the text, its width or its type change.
    struct NewsLines {
        QString text;
        qreal width = -1;
        QFont font;
        QStringList lines;
    };
    // What the card's picture was painted with.
    struct PictureKey {
        QSize size;
        qreal devicePixelRatio = 0;
        qreal textScale = 0;
        theme::DesktopPalette palette;
        QColor warning;
        QColor primary;
        QColor surface;
        QFont font;
        bool hoverMore = false;

        bool operator==(const PictureKey &other) const = default;
        // Equal but for the size.
        [[nodiscard]] bool sameLook(const PictureKey &other) const {
            PictureKey resized = *this;
            resized.size = other.size;
            return resized == other;
        }
    };

    // What the base shows of the content.
    struct BaseContent {
        QString name;
        bool withId = false;
        QString news;
        bool withHeadline = false;
        QRectF average; // it places the name and the "more" button
        bool operator==(const BaseContent &other) const = default;
    };
    struct Base {
        PictureKey key;
        BaseContent content;
        QImage image;
    };

    // What a row shows that a feed message seldom changes: its name and badges, and its theme
    // label, where they stand.
    struct RowStatics {
        QRectF first; // the first line
        bool isNew = false;
        bool surge = false;
        qreal nameRoom = 0;
        QString name;    // elided to nameRoom
        QRectF labelBox; // empty without a label
        QString label;
        bool operator==(const RowStatics &other) const = default;
    };
    // A row's statics on the card's fill, in device pixels.
    struct RowStrip {
        QRect pixels; // where, within the card
        RowStatics statics;
        PictureKey look;
        QImage image;
    };

    void placeRows(bool glide);
    [[nodiscard]] qreal rowTop(const StockRow &row) const;
    [[nodiscard]] CardSizes sizesAt(qreal textScale) const;
    [[nodiscard]] HeaderLayout headerLayout(const CardSizes &card, const QFont &pill) const;
    [[nodiscard]] HeaderLayout headerLayoutNow() const;
    [[nodiscard]] Hit hitAt(const QPointF &point) const;
    [[nodiscard]] QRectF labelRect(int index, const theme::PaintContext &context) const;
    void activate(const Hit &hit);
    const Fonts &fontsFor(const theme::PaintContext &context);
    [[nodiscard]] bool picturePaintable(const QPainter &painter,
                                        const theme::PaintContext &context) const;
    // The card in place: its base, then its live parts.
    // exposed: the part that needs painting; rows outside it are left out.
    void paintCard(QPainter &painter, const theme::PaintContext &context, const QRect &exposed);
    // What a feed message leaves alone: the shape, the header but its average, the news line
    // and the outline.
    void paintBase(QPainter &painter, const theme::PaintContext &context);
    // The average and the rows.
    // look: the look of a copy painted on whole device pixels, or null; rows at rest then copy
    // what stays of them from one message to the next.
    void paintLive(QPainter &painter, const theme::PaintContext &context, const QRect &exposed,
                   const PictureKey *look);
    void paintAverage(QPainter &painter, const CardSizes &card);
    // The base as painting it in place would leave it, painter on whole device pixels.
    void drawBase(QPainter &painter, const QImage &base, const theme::PaintContext &context) const;
    [[nodiscard]] const QImage &baseFor(const PictureKey &key, const theme::PaintContext &context);
    [[nodiscard]] BaseContent baseContent(const theme::PaintContext &context) const;
    void paintHeader(QPainter &painter, const theme::PaintContext &context, const CardSizes &card);
    void paintNews(QPainter &painter, const theme::PaintContext &context, const CardSizes &card);
    void paintRow(QPainter &painter, const theme::PaintContext &context, const StockRow &row,
                  qreal top, const PictureKey *look);
    static QVarLengthArray<Badge, 2> badgesOf(const RowStatics &statics,
                                              const theme::PaintContext &context);
    void drawNameAndBadges(QPainter &painter, const theme::PaintContext &context,
                           const RowStatics &statics) const;
    void drawLabel(QPainter &painter, const theme::PaintContext &context,
                   const RowStatics &statics) const;
    void paintRowStatics(QPainter &painter, const theme::PaintContext &context,
                         const PictureKey &look, const QString &code, const RowStatics &statics,
                         const QRectF &band);

    int stocksPerCard_;
    models::DesktopTheme theme_;
    std::optional<models::NewsData> headline_;
    QString fallback_;
    QString headlineText_; // decoded and made one paragraph once per change, not per paint
    QList<StockRow> rows_; // the shown stocks, in rank order
    services::TokenSource token_;
    QPointer<QVariantAnimation> rowGlide_;
    qreal rowProgress_ = 1;
    bool glides_ = true;
    Hit pressed_;
    bool hoverMore_ = false;
    struct Picture {
        PictureKey key;
        QImage image;
    };
    // A gliding card's edges are rounded to whole pixels, so it takes one of two widths and two
    // heights on its way.
    static constexpr qsizetype kMaxPictures = 4;

    Fonts fonts_;
    NewsLines newsLines_;
    // The card as painted, at the device pixel ratio, the latest first: repaints and moves of
    // an unchanged card (a glide of the grid, a scroll) copy it rather than lay out its text
    // again. Made at the second paint of the same content; new content leaves only the latest
    // image, to be painted over.
    QList<Picture> pictures_;
    // By stock code, for the rows shown.
    QHash<QString, RowStrip> strips_;
    // The look the present content was last painted with, straight to the screen.
    std::optional<PictureKey> paintedOnce_;
    // The base of the latest picture: a feed message that moves only prices paints the rows
    // over a copy of it.
    Base base_;
};

} // namespace velka::desktop::board
