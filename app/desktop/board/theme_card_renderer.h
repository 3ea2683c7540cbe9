#pragma once

#include "board_geometry.h"
#include "models/desktop_theme.h"
#include "theme/desktop_palette.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <optional>

class QPainter;
class QPainterPath;

namespace velka::theme {
struct PaintContext;
}

namespace velka::desktop::board {

// A theme card's sizes in logical pixels, before the text scale unless said.
struct CardMetrics {
    static constexpr qreal radius = 10;
    static constexpr qreal paddingX = 12;
    static constexpr qreal nameSize = 14.5;
    static constexpr qreal moreButton = 24;
    static constexpr qreal moreDot = 3.2;
    static constexpr qreal starButton = 24; // left of "more", the same round hover
    static constexpr qreal starIcon = 20;   // icons do not follow the text scale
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

// The star of a starred theme, centred on the origin, size logical pixels across: the Material
// Symbols "star" glyph as an outline, or, filled, its outer contour alone. Filled with the
// brush, no pen.
QPainterPath starGlyph(qreal size, bool filled);

// ---------------------------------------------------------------------------------------------
// The paint inputs: everything a card's pixels depend on, and nothing else. The renderer reads
// no widget; a paint function sees only the inputs (or the part of them its cache is keyed by),
// so an input left out of these structs cannot be painted at all, and one added to them is
// compared by every key that holds it (each struct compares field by field, `= default`).
//
// | Input                         | Where                  | What a change of it drops          |
// |-------------------------------|------------------------|------------------------------------|
// | palette, warning, primary,    | CardLook               | everything: pictures, base, strips |
// |   surface (theme, switch)     |                        |                                    |
// | text scale and the fonts      | CardLook (fonts)       | everything                         |
// | the widget's logical DPI      | CardLook               | everything                         |
// | device pixel ratio, and       | the painter (read by   | everything (every key holds the    |
// |   whether it lands on whole   |   paint())             |   ratio); off whole pixels nothing |
// |   device pixels               |                        |   is kept: painted in place        |
// | size, stocks per card         | CardInputs             | everything                         |
// | hover over "more"             | CardFrame              | the base; the header and news line |
// | starred, hover over the star  | CardFrame              | the base; the header and news line |
// | header name, with an id       | CardFrame              | the base; the header and news line |
// | news text, with a headline    | CardFrame              | the base; the header and news line |
// | the average (its text's       | derived from the rows' | the base when the pill's width     |
// |   width places the name)      |   change rates         |   changes; else the pill alone     |
// | a row's name, isNew, surge,   | CardRow                | that row's strip and the row       |
// |   theme label                 |                        |                                    |
// | a row's rate, close, amount,  | CardRow                | that row only (live parts)         |
// |   open, high, low             |                        |                                    |
// | a row's code                  | CardRow                | that row, and a strip for its code |
// | a row's place                 | CardRow (place)        | the whole card's live parts; rows  |
// |                               |                        |   between places draw their statics|
// |                               |                        |   themselves (no strip)            |
//
// Any input at all: a kept whole-card picture is for its exact inputs alone (PictureKey holds
// all of them), so it never shows anything but what it was painted with.
// ---------------------------------------------------------------------------------------------

// The card's types: one family list at one text scale.
struct CardFonts {
    QFont name;
    QFont pill;
    QFont news;
    QFont body; // the rows' names and rates
    QFont price;
    QFont priceBold;
    QFont label;
    QFont badge;

    bool operator==(const CardFonts &other) const = default;
    static CardFonts of(const theme::PaintContext &context);
};

// What every pixel of the card depends on.
struct CardLook {
    theme::DesktopPalette palette;
    QColor warning; // the surge badge
    QColor primary; // the "NEW" badge
    QColor surface; // the card's fill; a card that is not opaque is painted in place only
    qreal textScale = 1;
    CardFonts fonts;
    QSize logicalDpi; // the widget's, which the images take so that fonts resolve as on it

    bool operator==(const CardLook &other) const = default;
};

// The header and the news line: what a feed message leaves alone.
struct CardFrame {
    QString name;
    bool withId = false;    // the header's colour; the "more" button and the star
    bool hoverMore = false; // the pointer over the "more" button
    bool starred = false;   // the star filled
    bool hoverStar = false; // the pointer over the star
    QString news;           // the news line's text
    bool withHeadline = false;

    bool operator==(const CardFrame &other) const = default;
};

// One stock line, as much of the stock as the card paints.
struct CardRow {
    QString code; // its identity: its strip is kept under it
    QString name;
    double close = 0;
    double changeRate = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double amount = 0;
    bool isNew = false;
    bool surge = false;
    std::optional<QString> themeLabel;
    // Where it stands in the stock area, in rows: 0 for the first place, a fraction mid-glide.
    qreal place = 0;

    bool operator==(const CardRow &other) const = default;
    static CardRow of(const models::DesktopStock &stock, qreal place);
};

struct CardInputs {
    CardLook look;
    QSize size;
    int stocksPerCard = 0;
    CardFrame frame;
    QList<CardRow> rows; // in rank order

    bool operator==(const CardInputs &other) const = default;
};

// Where the header's parts are.
struct CardHeaderLayout {
    QRectF header;
    QRectF pill;
    QRectF more; // empty for the theme without an id
    QRectF star; // left of "more"; empty for the theme without an id
    QRectF name;

    // The header's rectangle and the pill given: places the buttons and the name.
    void placeButtons(bool withId);
};

// What a change of inputs leaves to paint again, and which kept images it makes stale. The
// one place that ties each input to what it invalidates; the renderer's caches are keyed by
// the same parts of the inputs (see baseInputsOf and the rows' statics).
struct CardChange {
    bool everything = false; // look, size or ratio: every kept image goes
    bool base = false;       // the header, the news line or the pill's width: the base goes
    bool whole = false;      // the whole card is painted again (everything, rows that move)
    bool frame = false;      // otherwise, with a new base: the header and news line, and pill
    bool average = false;    // otherwise: the average's pill alone
    QList<int> rows;         // and the rows (indexes) whose live parts change
    QStringList strips;      // rows (codes) whose name, badges or label change: their strip goes
    bool pictures = false;   // the kept pictures of the card no longer show it

    [[nodiscard]] bool none() const { return !pictures; }
};

// Paints a theme card from its inputs, keeping what it can between paints: whole-card
// pictures, the base (the card without its average and rows) and each row's static strip.
// Pixels are the same as painting in place (paintInPlace), which tests hold it to.
//
// On whole device pixels the card is painted into its picture, which is then copied: new
// inputs repaint in the picture only what changeBetween says changed (the pill, some rows), on
// a device as small as the card, and a repeat copies it as it is.
class ThemeCardRenderer {
public:
    ThemeCardRenderer();
    ~ThemeCardRenderer();
    ThemeCardRenderer(const ThemeCardRenderer &) = delete;
    ThemeCardRenderer &operator=(const ThemeCardRenderer &) = delete;

    // The look of a paint context, its fonts kept between calls (each keeps the font engine it
    // resolved).
    [[nodiscard]] CardLook lookOf(const theme::PaintContext &context, QSize logicalDpi);

    // The card at the painter's origin. exposed: the part that needs painting; rows outside it
    // may be left out (the picture remembers them as not painted).
    void paint(QPainter &painter, const CardInputs &inputs, const QRect &exposed);
    // The card drawn straight, no image kept or copied: what every paint must match.
    void paintInPlace(QPainter &painter, const CardInputs &inputs, const QRect &exposed);

    // For a card at rest: keeps only the pictures of its present size, or nothing when it is
    // out of view.
    void trim(QSize size, bool inView);

    // What going from before to after changes. strips: also which strips go (it lays out the
    // rows that changed on both sides).
    [[nodiscard]] static CardChange changeBetween(const CardInputs &before, const CardInputs &after,
                                                  bool strips = false);
    // Where the average's pill and a row stand, in the card's coordinates.
    [[nodiscard]] static QRectF pillRect(const CardInputs &inputs);
    [[nodiscard]] static QRectF rowRect(const CardInputs &inputs, int index);

    static CardHeaderLayout headerLayout(QSize size, qreal textScale, const QFont &pill,
                                         bool withId, double average);
    static double averageOf(const QList<CardRow> &rows);

    // For tests: how many whole-card pictures and strips are kept.
    [[nodiscard]] qsizetype keptPictures() const { return pictures_.size(); }
    [[nodiscard]] qsizetype keptStrips() const { return strips_.size(); }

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
    // What the base paints: the shape, the header but its average, the news line and the
    // outline. Its painting reads nothing else.
    struct BaseInputs {
        CardLook look;
        qreal ratio = 0;
        QSize size;
        int stocksPerCard = 0;
        CardFrame frame;
        QRectF pill; // the average's place: it places the name and the "more" button
        bool operator==(const BaseInputs &other) const = default;
    };
    [[nodiscard]] static BaseInputs baseInputsOf(const CardInputs &inputs, qreal ratio);

private:
    // A row's statics on the card's fill, in device pixels. Its painting reads only these.
    struct StripInputs {
        CardLook look;
        qreal ratio = 0;
        QRect pixels; // where, within the card
        RowStatics statics;
        bool operator==(const StripInputs &other) const = default;
    };
    struct RowStrip {
        StripInputs key;
        QImage image;
    };
    // What a picture shows: all the inputs, at a ratio; rows left out while out of view are
    // stale and painted when next shown.
    struct PictureKey {
        CardInputs inputs;
        qreal ratio = 0;
        bool operator==(const PictureKey &other) const = default;
    };
    struct Picture {
        PictureKey key;
        quint64 staleRows = 0; // bit p: the row on place p was not painted
        QImage image;
    };
    struct Base {
        BaseInputs key;
        QImage image;
    };

    [[nodiscard]] const QImage &baseFor(const BaseInputs &key);
    void paintBase(QPainter &painter, const BaseInputs &base);
    // The average and the rows. withStrips: rows at rest copy what stays of them from a kept
    // strip (painter on whole device pixels). Returns the rows left out (bit p for the row on
    // place p; all bits when one between places is).
    quint64 paintLive(QPainter &painter, const CardInputs &inputs, const QRect &exposed,
                      bool withStrips);
    void paintAverage(QPainter &painter, const CardInputs &inputs);
    // line drawn as ShapedLine::draw draws it; into a picture or strip of ours (target_), over
    // a background of one colour, by copying the pixels it left there before (see TextBlocks).
    void drawLine(QPainter &painter, const class ShapedLine &line, const QRectF &box,
                  Qt::Alignment alignment);
    // Row index, whose top in the card is top.
    void paintRow(QPainter &painter, const CardInputs &inputs, int index, qreal top,
                  bool withStrips);
    // The picture of inputs' size and look at ratio, brought up to date.
    Picture &pictureFor(const CardInputs &inputs, qreal ratio, const QRect &exposed);
    void paintRowStatics(QPainter &painter, const CardLook &look, const QString &code,
                         const RowStatics &statics, const QRectF &band);
    void drawNameAndBadges(QPainter &painter, const CardLook &look, const RowStatics &statics);
    void drawLabel(QPainter &painter, const CardLook &look, const RowStatics &statics);

    // The news line's text broken into lines, until the text, its width or its type change.
    struct NewsLines {
        QString text;
        qreal width = -1;
        QFont font;
        QStringList lines;
    };

    // The picture or strip being painted, its painter on whole device pixels: lines of text
    // over one colour are copied into it when they were drawn so before.
    QImage *target_ = nullptr;
    CardFonts fonts_;
    qreal fontsScale_ = 0;
    NewsLines newsLines_;
    // A gliding card's edges are rounded to whole pixels, so it takes one of two widths and two
    // heights on its way.
    static constexpr qsizetype kMaxPictures = 4;
    // The card as painted, at the device pixel ratio, one per size, the latest first: repaints
    // and moves of an unchanged card (a glide of the grid, a scroll) copy it rather than lay
    // out its text again, and new content repaints only what changed in it.
    QList<Picture> pictures_;
    // By stock code, for the rows shown.
    QHash<QString, RowStrip> strips_;
    // The base of the latest paint: a feed message that moves only prices paints the rows over
    // a copy of it.
    Base base_;
};

} // namespace velka::desktop::board
