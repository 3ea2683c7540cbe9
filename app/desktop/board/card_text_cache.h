#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace velka::desktop::board {

// A text in one font, shaped once. It draws the pixels QPainter::drawText(box, flags, text)
// draws without word wrap, without shaping the text again on every paint.
class ShapedLine {
public:
    ShapedLine(const QString &text, const QFont &font);
    ShapedLine(const ShapedLine &) = delete;
    ShapedLine &operator=(const ShapedLine &) = delete;

    // What QFontMetricsF::horizontalAdvance gives for the text.
    [[nodiscard]] qreal advance() const { return advance_; }
    // Never the same for two lines of one run, even where one takes the other's memory: what
    // is kept of a line is kept under this.
    [[nodiscard]] quint64 serial() const { return serial_; }
    // alignment: Qt::AlignLeft, AlignRight or AlignHCenter with AlignTop or AlignVCenter.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const;

private:
    QTextLayout layout_;
    quint64 serial_ = 0;
    qreal advance_ = 0;
    qreal width_ = 0;  // the line's natural width
    qreal height_ = 0; // ascent and descent, unrounded
};

// The lines the theme cards draw, shared by all cards: names and labels stay the same from
// one feed message to the next, and numbers repeat often enough to be worth keeping too.
class CardTextCache {
public:
    static CardTextCache &instance();

    [[nodiscard]] const ShapedLine &line(const QFont &font, const QString &text);
    // QFontMetricsF::elidedText with Qt::ElideRight, remembered.
    [[nodiscard]] const QString &elided(const QFont &font, const QString &text, qreal width);
    // Once it holds more than kMaxEntries, drops the half used longest ago: numbers the feed
    // has moved past go, the lines in view (used at every paint) stay. Call only between
    // paints, as it invalidates what line() and elided() returned.
    void trim();
    // Everything shaped again from the next paint on; the same caveat as trim().
    void clear();
    // Changes at each clear: what was kept of a line returned before is to be dropped.
    [[nodiscard]] quint64 generation() const { return generation_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    static constexpr std::size_t kMaxEntries = 4096;

private:
    struct Key {
        QString text;
        qreal width = 0;
        bool operator==(const Key &other) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const;
    };
    // One font's entries. Fonts are told apart by comparison, not by hash: the cards pass
    // the same few QFont objects, which compare equal at once, while hashing one reads all
    // of its properties.
    struct Line {
        std::unique_ptr<ShapedLine> line;
        quint64 used = 0;
    };
    struct Elided {
        QString text;
        quint64 used = 0;
    };
    struct Entries {
        QFont font;
        std::unordered_map<Key, Line, KeyHash> lines;
        std::unordered_map<Key, Elided, KeyHash> elided;
    };
    Entries &entriesOf(const QFont &font);

    std::vector<std::unique_ptr<Entries>> fonts_;
    std::size_t size_ = 0;
    quint64 uses_ = 0; // counts every look-up: an entry's last one tells its age
    quint64 generation_ = 0;
};

// The use count below which the older half of the counts lies (counts: each entry's last use).
quint64 olderHalfBelow(std::vector<quint64> counts);

} // namespace velka::desktop::board
