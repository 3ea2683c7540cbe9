#include "card_text_cache.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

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
    std::unique_ptr<ShapedLine> &line = entriesOf(font).lines[Key{text, 0}];
    if (line == nullptr) {
        line = std::make_unique<ShapedLine>(text, font);
        ++size_;
    }
    return *line;
}

const QString &CardTextCache::elided(const QFont &font, const QString &text, qreal width) {
    const auto [at, added] = entriesOf(font).elided.try_emplace(Key{text, width});
    if (added) {
        at->second = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
        ++size_;
    }
    return at->second;
}

void CardTextCache::trim() {
    // A live feed brings new numbers all day; the names and labels in view come back at once.
    // Fonts of an earlier text scale or theme go with them.
    if (size_ > kMaxEntries)
        clear();
}

void CardTextCache::clear() {
    fonts_.clear();
    size_ = 0;
    ++generation_;
}

} // namespace velka::desktop::board
