#include "card_text_cache.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velka::desktop::board {

namespace {

// No wrapping: what drawText gives a line without Qt::TextWordWrap.
constexpr qreal kUnboundedWidth = 0x01000000;

// As drawText reads the text: a carriage return is a space, a line feed starts a new line.
QString asDrawn(const QString &text) {
    QString drawn = text;
    for (QChar &character : drawn) {
        if (character == u'\r')
            character = u' ';
        else if (character == u'\n')
            character = QChar::LineSeparator;
    }
    return drawn;
}

} // namespace

ShapedLine::ShapedLine(const QString &text, const QFont &font)
    : layout_(asDrawn(text), font), advance_(QFontMetricsF(font).horizontalAdvance(text)) {
    static std::atomic<quint64> made{0};
    serial_ = ++made;
    if (text.isEmpty())
        return;
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft); // aligned as a whole in draw(), not line by line
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_.setTextOption(option);
    layout_.setCacheEnabled(true);

    // Lines stacked on whole pixels, leading apart, as drawText stacks them.
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(kUnboundedWidth);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width_ = qMax(width_, line.naturalTextWidth());
    }
    layout_.endLayout();
    height_ = height;
}

void ShapedLine::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const {
    if (layout_.text().isEmpty() || painter.pen().style() == Qt::NoPen)
        return;
    qreal top = box.top();
    if (alignment & Qt::AlignBottom)
        top += box.height() - height_;
    else if (alignment & Qt::AlignVCenter)
        top += (box.height() - height_) / 2;
    qreal left = box.left();
    if (alignment & Qt::AlignRight)
        left += box.width() - width_;
    else if (alignment & Qt::AlignHCenter)
        left += (box.width() - width_) / 2;

    // Text that overflows its box is cut at the box, as drawText cuts it.
    const bool clip = !box.contains(QRectF(left, top, width_, height_));
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (int index = 0; index < layout_.lineCount(); ++index) {
        const QTextLine line = layout_.lineAt(index);
        qreal x = box.left();
        if (alignment & Qt::AlignRight)
            x += box.width() - line.horizontalAdvance();
        else if (alignment & Qt::AlignHCenter)
            x += (box.width() - line.horizontalAdvance()) / 2;
        line.draw(&painter, QPointF(x, top));
    }
    if (clip)
        painter.restore();
}

CardTextCache &CardTextCache::instance() {
    static CardTextCache cache;
    return cache;
}

std::size_t CardTextCache::KeyHash::operator()(const Key &key) const {
    return qHashMulti(0, key.text, key.width);
}

CardTextCache::Entries &CardTextCache::entriesOf(const QFont &font) {
    // Copies of one font share its data: found without comparing their properties.
    for (const std::unique_ptr<Entries> &entries : fonts_)
        if (entries->font.isCopyOf(font))
            return *entries;
    for (const std::unique_ptr<Entries> &entries : fonts_)
        if (entries->font == font)
            return *entries;
    fonts_.push_back(std::make_unique<Entries>(Entries{.font = font, .lines = {}, .elided = {}}));
    return *fonts_.back();
}

const ShapedLine &CardTextCache::line(const QFont &font, const QString &text) {
    Line &line = entriesOf(font).lines[Key{text, 0}];
    if (line.line == nullptr) {
        line.line = std::make_unique<ShapedLine>(text, font);
        ++size_;
    }
    line.used = ++uses_;
    return *line.line;
}

const QString &CardTextCache::elided(const QFont &font, const QString &text, qreal width) {
    const auto [at, added] = entriesOf(font).elided.try_emplace(Key{text, width});
    if (added) {
        at->second.text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        ++size_;
    }
    at->second.used = ++uses_;
    return at->second.text;
}

quint64 olderHalfBelow(std::vector<quint64> counts) {
    if (counts.empty())
        return 0;
    const auto middle = counts.begin() + std::ptrdiff_t(counts.size() / 2);
    std::nth_element(counts.begin(), middle, counts.end());
    return *middle;
}

void CardTextCache::trim() {
    // A live feed brings new numbers all day, while what is in view is looked up at every
    // paint: the older half is what the screen no longer shows. Fonts of an earlier text scale
    // or theme go once nothing of theirs is left.
    if (size_ <= kMaxEntries)
        return;
    std::vector<quint64> uses;
    uses.reserve(size_);
    for (const std::unique_ptr<Entries> &entries : fonts_) {
        for (const auto &[key, line] : entries->lines)
            uses.push_back(line.used);
        for (const auto &[key, elided] : entries->elided)
            uses.push_back(elided.used);
    }
    const quint64 below = olderHalfBelow(std::move(uses));
    const auto old = [below](const auto &entry) { return entry.second.used < below; };
    size_ = 0;
    for (const std::unique_ptr<Entries> &entries : fonts_) {
        std::erase_if(entries->lines, old);
        std::erase_if(entries->elided, old);
        size_ += entries->lines.size() + entries->elided.size();
    }
    std::erase_if(fonts_, [](const std::unique_ptr<Entries> &entries) {
        return entries->lines.empty() && entries->elided.empty();
    });
}

void CardTextCache::clear() {
    fonts_.clear();
    size_ = 0;
    ++generation_;
}

} // namespace velka::desktop::board
