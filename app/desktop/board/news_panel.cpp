/*
 * Loads the news of a theme and shows it as a scrolling column of day headers and tiles inside a
 * side panel. NewsPanel runs one request at a time, with request_ as its context object, and lets
 * LoadStateView switch between loading, failure, an empty message and the list. A tile computes
 * its geometry in layoutFor(), which keeps the result for one width; painting, size hints and the
 * rectangle getters read from there, so they agree with each other. Anything but the width that
 * changes text sizes has to reset that stored layout. Closing the panel's route stops a request
 * still under way.
 */
#include "news_panel.h"

#include "clock/clock.h"
#include "desktop/browser_launcher.h"
#include "services/news_api_service.h"
#include "side_panel.h"
#include "theme/outside_text.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/load_state_view.h"
#include "widgets/overlay_host.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velka::desktop::board {

namespace {

const QString kSubtitle = QStringLiteral("관련 뉴스 · 누르면 원문이 열립니다");
const QString kRetryText = QStringLiteral("뉴스를 불러오지 못했습니다. 다시 시도");
const QString kEmptyText = QStringLiteral("관련 뉴스 없음");
const QString kTagSeparator = QStringLiteral("  ");
const QChar kEllipsis = u'\u2026';

// Lays text out in lines of width; stops after the line past maxLines, so that a title too
// long for the tile is found without laying out all of it.
std::shared_ptr<QTextLayout> layOut(const QString &text, const QFont &font,
                                    const QList<QTextLayout::FormatRange> &formats, qreal width,
                                    int maxLines) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    QList<QTextLayout::FormatRange> clipped;
    for (QTextLayout::FormatRange range : formats) {
        // A shortened text may end inside the tag: a range of 6 characters on a text of 4 is cut
        // to 4, and one that starts past the end is dropped.
        range.length = std::min<int>(range.length, int(text.size()) - range.start);
        if (range.length > 0)
            clipped.append(range);
    }
    layout->setFormats(clipped);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Left to right whatever the first letter: a title that opens in Hebrew or with a
    // right-to-left mark would otherwise turn the tile round and put its tag last.
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // Runs up to maxLines + 1 times; the extra line is what tells fits() that the text is too
    // long.
    for (int lines = 0; lines <= maxLines; ++lines) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Works on a layout made by layOut() with the same maxLines. Besides the line count it checks that
// the last line reaches the end of the text, since layOut() may have stopped early. An empty text
// without lines fits.
bool fits(const QTextLayout &layout, int maxLines) {
    if (layout.lineCount() > maxLines)
        return false;
    if (layout.lineCount() == 0)
        return true;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.textStart() + last.textLength() >= layout.text().size();
}

// Counts at most maxLines lines, so the surplus line layOut() may have added does not make the
// tile taller.
qreal heightOf(const QTextLayout &layout, int maxLines) {
    qreal height = 0;
    for (int i = 0; i < std::min(layout.lineCount(), maxLines); ++i)
        height += layout.lineAt(i).height();
    return height;
}

// Widest of the digits, so that every time takes the same room: tabular figures by hand, as
// Qt 6.4 cannot switch the font's own on.
qreal digitCell(const QFontMetricsF &metrics) {
    qreal cell = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        cell = std::max(cell, metrics.horizontalAdvance(QChar(digit)));
    return cell;
}

// Digits count as one full cell each and other characters as their own advance, the same steps
// paintEvent() takes when it draws the time.
qreal tabularWidth(const QString &text, const QFontMetricsF &metrics) {
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

} // namespace

// --- DayHeader --------------------------------------------------------------------------------

DayHeader::DayHeader(const QString &label, QWidget *parent) : QLabel(label, parent) {
    setObjectName(QStringLiteral("newsDayHeader"));
    theme::setTextLook(this, {.role = theme::TextRole::LabelMedium,
                              .size = 12,
                              .weight = 700,
                              .color = theme::TextColor::OnSurfaceVariant});
}

// --- NewsTile ---------------------------------------------------------------------------------

NewsTile::NewsTile(const models::NewsData &item, const std::optional<QDateTime> &time,
                   const QList<NewsStockRef> &stocks, QWidget *parent)
    : QWidget(parent), time_(time), url_(openableUrl(item.url)) {
    // The whole title, tag included, is kept for the accessible name and for finding the mentioned
    // stocks; the split parts serve only the painted text.
    const QString title = newsTitleText(item.title);
    title_ = splitTitle(title);
    // One paragraph, and no more of it than three lines can show.
    const QString headline = theme::oneParagraph(title_.headline);
    if (title_.tag.isEmpty()) {
        text_ = headline;
    } else {
        text_ = theme::oneParagraph(title_.tag) + kTagSeparator;
        // Includes the separator, so the tag's font and colour ranges cover the gap, and the
        // headline starts exactly at this offset. It stays at its initial value for a title
        // without a tag.
        tagLength_ = text_.size();
        text_ += headline;
    }
    chips_ = mentionedStocks(stocks, title);
    if (time)
        timeText_ = time->toString(QStringLiteral("HH:mm"));

    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // url_ decides whether the tile is interactive at all: without one it takes no focus and shows
    // no hand, and the mouse and key handlers below pass their events on.
    if (url_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleDescription(url_->toString());
    }
}

NewsTile::~NewsTile() = default;

// Lays the tile out for a width and remembers only the latest result. The returned reference
// points into layout_, so a call with another width overwrites what an earlier caller still holds.
// The check on title makes a reset layout count as absent even if its width happens to match.
const NewsTile::Layout &NewsTile::layoutFor(int width) const {
    if (layout_.width == width && layout_.title)
        return layout_;
    const theme::PaintContext context = theme::PaintContext::of(this);
    const QFont headlineFont = context.font(Metrics::headlineSize, 500);
    const QFont tagFont = context.font(Metrics::tagSize, 700);
    const QFont timeFont = context.font(Metrics::timeSize, 700);
    const QFont chipFont = context.font(Metrics::chipSize, 700);

    Layout layout;
    layout.width = width;
    // 48 pixels hold "00:00" at the usual sizes; the largest text sizes need a little more.
    layout.timeColumn =
        std::max(Metrics::timeColumn,
                 qCeil(tabularWidth(QStringLiteral("00:00"), QFontMetricsF(timeFont))) + 6);
    const qreal left = Metrics::paddingX + layout.timeColumn;
    // Kept at 1 or more, so that a tile narrower than its time column still gives the title a
    // positive line width.
    const qreal textWidth = std::max<qreal>(1, width - left - Metrics::paddingX);

    QList<QTextLayout::FormatRange> formats;
    if (tagLength_ > 0) {
        QTextLayout::FormatRange tag;
        tag.start = 0;
        tag.length = int(tagLength_);
        // The tag's font belongs in the layout because it affects line breaks; its colour does not
        // and is added when painting.
        tag.format.setFont(tagFont);
        formats.append(tag);
    }
    layout.shown = text_;
    layout.title = layOut(text_, headlineFont, formats, textWidth, Metrics::maxLines);
    if (!fits(*layout.title, Metrics::maxLines)) {
        // The longest start of the text that fits with the ellipsis after it.
        qsizetype low = layout.title->lineAt(Metrics::maxLines - 1).textStart();
        qsizetype high = text_.size();
        while (low < high) {
            // Rounded up so that low = middle always moves on: with low 60 and high 61 the middle
            // is 61, where rounding down would give 60 again and loop forever. For low 60 and high
            // 100 the first try is 80, leaving 80 to 100 if it fits and 60 to 79 if not.
            const qsizetype middle = (low + high + 1) / 2;
            const QString candidate = text_.left(middle) + kEllipsis;
            if (fits(*layOut(candidate, headlineFont, formats, textWidth, Metrics::maxLines),
                     Metrics::maxLines))
                low = middle;
            else
                high = middle - 1;
        }
        qsizetype cut = low;
        if (cut > 0 && cut < text_.size() && text_[cut].isLowSurrogate())
            --cut; // never half a character
        QString shown = text_.left(cut);
        // The cut may fall just after a word; the spaces go so that the ellipsis touches the last
        // character.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        layout.shown = shown + kEllipsis;
        layout.title = layOut(layout.shown, headlineFont, formats, textWidth, Metrics::maxLines);
    }
    const qreal titleHeight = heightOf(*layout.title, Metrics::maxLines);
    layout.text = QRectF(left, Metrics::paddingY, textWidth, titleHeight);
    // paintEvent() draws the time on this baseline, so the time and the first title line sit level
    // although their font sizes are set separately. The font's own ascent stands in when the title
    // has no line.
    layout.firstBaseline =
        Metrics::paddingY + (layout.title->lineCount() > 0 ? layout.title->lineAt(0).ascent()
                                                           : QFontMetricsF(headlineFont).ascent());

    // Chips flow left to right and wrap as often as needed.
    qreal bottom = layout.text.bottom();
    // x and y are offsets from the left edge of the text column and the top of the first chip row.
    // Without chips the bottom stays that of the title, and no gap is added.
    if (!chips_.isEmpty()) {
        const QFontMetricsF metrics(chipFont);
        const qreal chipHeight = metrics.height() + 2 * Metrics::chipPadY;
        const qreal top = bottom + Metrics::chipsGap;
        qreal x = 0;
        qreal y = 0;
        for (const NewsStockRef &stock : chips_) {
            QString text = stockChipText(stock.changeRate, stock.name);
            qreal chipWidth = metrics.horizontalAdvance(text) + 2 * Metrics::chipPadX;
            // A chip wider than the column is elided to the text room inside its padding and takes
            // the full width.
            if (chipWidth > textWidth) {
                text = metrics.elidedText(text, Qt::ElideRight, textWidth - 2 * Metrics::chipPadX);
                chipWidth = textWidth;
            }
            // With 200 pixels of room, a chip 90 wide at x = 120 would end at 210 and moves to the
            // next row. The x > 0 test keeps a full-width chip from leaving an empty row before
            // it.
            if (x > 0 && x + chipWidth > textWidth) {
                x = 0;
                y += chipHeight + Metrics::chipSpacing;
            }
            layout.chips.append(
                {QRectF(left + x, top + y, chipWidth, chipHeight), text, stock.changeRate});
            x += chipWidth + Metrics::chipSpacing;
        }
        bottom = top + y + chipHeight;
    }
    // The time may be taller than an empty or very short title, so the tile is at least as high as
    // the time and its padding. Rounding up keeps the last pixel row from being cut.
    const qreal timeBottom = Metrics::paddingY + QFontMetricsF(timeFont).height();
    layout.height = qCeil(std::max(bottom, timeBottom) + Metrics::paddingY);
    layout_ = std::move(layout);
    return layout_;
}

int NewsTile::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize NewsTile::sizeHint() const {
    // The width last laid out, so that asking for the hint does not lay the title out again.
    const int width = layout_.width > 0 ? layout_.width : 400;
    return {width, heightForWidth(width)};
}

// The height is left at 0 because it depends on the width; heightForWidth() gives the real one.
QSize NewsTile::minimumSizeHint() const {
    return {Metrics::timeColumn + 2 * Metrics::paddingX + 40, 0};
}

QRect NewsTile::timeRect() const {
    const Layout &layout = layoutFor(width());
    return QRect(Metrics::paddingX, Metrics::paddingY, layout.timeColumn,
                 qCeil(layout.text.height()));
}

QRect NewsTile::textRect() const {
    return layoutFor(width()).text.toAlignedRect();
}

QRect NewsTile::chipRect(int index) const {
    const Layout &layout = layoutFor(width());
    // An index outside the laid out chips gives a null rectangle.
    if (index < 0 || index >= layout.chips.size())
        return {};
    return layout.chips[index].rect.toAlignedRect();
}

QString NewsTile::shownText() const {
    return layoutFor(width()).shown;
}

int NewsTile::lineCount() const {
    return layoutFor(width()).title->lineCount();
}

void NewsTile::paintEvent(QPaintEvent *) {
    const Layout &layout = layoutFor(width());
    const theme::PaintContext context = theme::PaintContext::of(this);
    const theme::ColorScheme &scheme = theme::ThemeScope::themeOf(this).colorScheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
    painter.fillPath(card, scheme.surface);
    // Painted over the card and under the text, so the tint does not dull the letters. A press
    // takes precedence over hovering, and a tile without a link shows neither.
    if (url_ && (pressed_ || hovered_)) {
        QColor ink = scheme.onSurface;
        ink.setAlphaF(pressed_ ? Metrics::pressOpacity : Metrics::hoverOpacity);
        painter.fillPath(card, ink);
    }
    if (hasFocus()) {
        painter.setPen(QPen(context.primary, 1.5));
        // Moved in by 0.75, half the pen's width, so that the whole 1.5 pixel stroke stays inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), Metrics::radius,
                                Metrics::radius);
    }

    if (!timeText_.isEmpty()) {
        const QFont timeFont = context.font(Metrics::timeSize, 700);
        const QFontMetricsF metrics(timeFont);
        const qreal cell = digitCell(metrics);
        painter.setFont(timeFont);
        painter.setPen(context.primary);
        qreal x = Metrics::paddingX;
        for (const QChar c : timeText_) {
            const qreal advance = metrics.horizontalAdvance(c);
            const qreal slot = c.isDigit() ? cell : advance;
            // Each digit is centred in the shared cell: one 5 wide in a cell of 8 starts 1.5
            // further right. Times under each other thus line up digit by digit.
            painter.drawText(QPointF(x + (slot - advance) / 2, layout.firstBaseline), QString(c));
            x += slot;
        }
    }

    painter.setPen(scheme.onSurface);
    QList<QTextLayout::FormatRange> tagColour;
    if (tagLength_ > 0) {
        QTextLayout::FormatRange tag;
        tag.start = 0;
        // Limited to the shown text, since the ellipsis cut can fall inside the tag and leave
        // fewer characters than tagLength_.
        tag.length = int(std::min(tagLength_, layout.shown.size()));
        tag.format.setForeground(context.primary);
        tagColour.append(tag);
    }
    // The colours go in at drawing time and are not part of the stored layout, so a change of
    // colour scheme needs a repaint but no new line breaking.
    layout.title->draw(&painter, layout.text.topLeft(), tagColour);

    if (!layout.chips.isEmpty()) {
        const QFont chipFont = context.font(Metrics::chipSize, 700);
        painter.setFont(chipFont);
        for (const Chip &chip : layout.chips) {
            // Text and background share one colour, the background only more transparent, so the
            // change rate sets both.
            const QColor color = stockChipColor(chip.changeRate, scheme.onSurfaceVariant);
            QColor background = color;
            background.setAlphaF(Metrics::chipOpacity);
            painter.setPen(Qt::NoPen);
            painter.setBrush(background);
            painter.drawRoundedRect(chip.rect, Metrics::chipRadius, Metrics::chipRadius);
            painter.setPen(color);
            painter.drawText(chip.rect, Qt::AlignCenter, chip.text);
        }
    }
}

void NewsTile::changeEvent(QEvent *event) {
    // The text scale arrives as a font change: lay out again at the new sizes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The stored layout is matched by width alone, so without this reset a new font would be
        // painted with the old line breaks and heights. updateGeometry() then makes the parent
        // layout ask for the new height.
        layout_ = {};
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void NewsTile::enterEvent(QEnterEvent *event) {
    // Tracked with or without a link, but a repaint is needed only where the hover tint can show.
    hovered_ = true;
    if (url_)
        update();
    QWidget::enterEvent(event);
}

void NewsTile::leaveEvent(QEvent *event) {
    hovered_ = false;
    // Dropping the press here too means the tile cannot stay tinted as pressed after the pointer
    // has gone.
    pressed_ = false;
    if (url_)
        update();
    QWidget::leaveEvent(event);
}

void NewsTile::mousePressEvent(QMouseEvent *event) {
    if (!url_ || event->button() != Qt::LeftButton) {
        // An ignored press travels on to the parent widget instead of ending at the tile.
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void NewsTile::mouseReleaseEvent(QMouseEvent *event) {
    if (!url_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before open() runs, and a release that had no press on this tile opens nothing.
    const bool wasPressed = std::exchange(pressed_, false);
    update();
    // Qt sends the release to the widget that took the press, wherever the pointer is by then, so
    // letting go outside the tile cancels the click.
    if (wasPressed && rect().contains(event->position().toPoint()))
        open();
}

void NewsTile::keyPressEvent(QKeyEvent *event) {
    if (url_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                 event->key() == Qt::Key_Space)) {
        // Returning here marks the key as handled; other keys, and these on a tile without a link,
        // go to QWidget and from there to the parent.
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewsTile::open() {
    if (url_)
        openInBrowser(*url_); // whether a browser came up is not ours to report
}

// --- NewsPanel --------------------------------------------------------------------------------

NewsPanel::NewsPanel(const QList<NewsStockRef> &stocks, qint64 themeId, QWidget *parent)
    : QWidget(parent), stocks_(stocks), themeId_(themeId), state_(new LoadStateView(kRetryText)) {
    setObjectName(QStringLiteral("newsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // state_ was created without a parent; adding it to this layout makes the panel its owner.
    layout->addWidget(state_);
    // Retry runs the same load() as the first showing, so both follow one path.
    connect(state_, &LoadStateView::retryRequested, this, &NewsPanel::load);
    load();
}

// Starts a fresh request after dropping the one under way, so an older answer cannot replace a
// newer one.
void NewsPanel::load() {
    stop();
    state_->showLoading();
    // As a child of the panel it is destroyed along with it, which also keeps the callback from
    // using a panel that is gone.
    request_ = new QObject(this);
    services::NewsApiService::getThemeNews(
        themeId_, kLimit, request_,
        [this](services::ServiceResult<models::NewsResponse> result) {
            // Runs only while request_ lives, and so only for the load under way. The request
            // still holds its context while it reports.
            request_->deleteLater();
            // Cleared at once because deleteLater() takes effect only later: a load() or stop()
            // before then would otherwise delete the object while the request is still using it.
            request_ = nullptr;
            if (!result) {
                // Leaves before result.value() is read, as a failed result has no value to show.
                state_->showFailed();
                return;
            }
            showItems(result.value().data);
        },
        kDeadline);
}

void NewsPanel::stop() {
    // Deleting null does nothing, so stop() may be called with no request running, as load() does
    // the first time.
    delete request_.data(); // cancels the request; its callback never runs
}

QScrollArea *NewsPanel::list() const {
    return list_;
}

QList<NewsTile *> NewsPanel::tiles() const {
    // Empty until an answer with items has been shown, because list_ is set only in showItems().
    return list_ ? list_->widget()->findChildren<NewsTile *>() : QList<NewsTile *>();
}

QList<DayHeader *> NewsPanel::dayHeaders() const {
    return list_ ? list_->widget()->findChildren<DayHeader *>() : QList<DayHeader *>();
}

void NewsPanel::showItems(const QList<models::NewsData> &items) {
    if (items.isEmpty()) {
        // No list is built for an empty answer, so list() and tiles() do not change.
        state_->showMessage(kEmptyText);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("newsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false); // the panel's own background shows

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    column->setSpacing(kTileGap);
    bool first = true;
    // Read once, so that all rows are labelled against the same day even if midnight passes while
    // the list is built.
    const QDate today = clock::currentClock().now().date();
    for (const NewsRow &row : newsRows(items, today)) {
        if (row.kind == NewsRow::Kind::Header) {
            // The extra space comes on top of the column's own spacing; the first row skips it, as
            // the list padding already stands above it.
            if (!first)
                column->addSpacing(kTileGap); // a day's items stay closer to each other
            auto *header = new DayHeader(row.label, content);
            header->setContentsMargins(4, 0, 0, 0);
            column->addWidget(header);
        } else {
            column->addWidget(new NewsTile(row.item, row.time, stocks_, content));
        }
        first = false;
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // over the panel.
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    list_ = scroll;
    state_->showContent(scroll);
}

// --- showNewsPanel ----------------------------------------------------------------------------

OverlayRoute *showNewsPanel(QWidget *context, const QList<NewsStockRef> &stocks, qint64 themeId,
                            const QString &title) {
    // The body is set before the frame is opened, so the panel's loading state is already in place
    // when it slides in.
    auto *frame = new SidePanel(title, kSubtitle);
    auto *panel = new NewsPanel(stocks, themeId);
    frame->setBody(panel);
    // The route can be null; then nothing is connected and the caller gets the null back.
    OverlayRoute *route = SidePanel::open(context, frame);
    // The panel stays on screen while it slides out; an answer then must not rebuild it.
    if (route != nullptr)
        QObject::connect(route, &OverlayRoute::closed, panel, &NewsPanel::stop);
    return route;
}

} // namespace velka::desktop::board
