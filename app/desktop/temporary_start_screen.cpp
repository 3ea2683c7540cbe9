/*
 * Shows a centred, scrollable card with the current theme, text size and stocks per card, a
 * painted sample of the palette, and buttons that fit the window and open the settings. The
 * constructor builds the whole widget tree once; afterwards showValues rewrites the three value
 * labels whenever a provider, the theme scope or the text scale signals a change. Custom painting
 * keeps no colours: each paint handler looks them up from the theme around its widget. The palette
 * sample derives its height and its painted rectangles from the same helper methods, so a change
 * to one of them has to suit both the layout and the painting.
 */
#include "temporary_start_screen.h"

#include "desktop_settings_dialog.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "theme/app_style.h"
#include "theme/brand_title.h"
#include "theme/desktop_palette.h"
#include "theme/desktop_text_scale.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/divider.h"
#include "window_fitting.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velka::desktop {

namespace {

// The card the screen's content sits on: the surface colour with a hairline border.
class SurfaceCard : public QWidget {
public:
    explicit SurfaceCard(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("startCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.colors.border, 1));
        painter.setBrush(theme.colorScheme.surface);
        const qreal r = TemporaryStartScreen::Metrics::cardRadius;
        // A one pixel pen is centred on its path. Moving the path in by half a pixel makes the
        // stroke fill whole pixels and keeps it inside the widget: at a width of 100 the path runs
        // from 0.5 to 99.5 and the stroke from 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// A small pill that says what this screen is.
class Chip : public QLabel {
public:
    Chip(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setObjectName(QStringLiteral("temporaryChip"));
        setAlignment(Qt::AlignCenter);
        // The margins are part of the label's size hint, so the pill grows around its text and the
        // rounded ends stay clear of the letters.
        setContentsMargins(TemporaryStartScreen::Metrics::chipPaddingX,
                           TemporaryStartScreen::Metrics::chipPaddingY,
                           TemporaryStartScreen::Metrics::chipPaddingX,
                           TemporaryStartScreen::Metrics::chipPaddingY);
        theme::setTextLook(this, {.role = theme::TextRole::LabelMedium,
                                  .weight = 700,
                                  .color = theme::TextColor::Accent});
        // Keeps the pill at its size hint, so spare room in the header row goes to the stretch
        // beside it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // This painter must end before QLabel::paintEvent opens its own on the same widget,
            // hence the inner block. Painting the pill first also puts it under the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::ThemeScope::themeOf(this).colors.accentSoft);
            const QRectF box = QRectF(rect());
            // A radius of half the height makes both ends semicircles: 12 for a pill 24 pixels
            // tall.
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

// The name follows the brightness on screen, not the mode. System mode puts its prefix in front,
// so a dark system theme reads "시스템 설정 · 다크", while a fixed mode shows the name alone.
QString themeText(providers::ThemeMode mode, theme::Brightness shown) {
    const QString name =
        shown == theme::Brightness::Dark ? QStringLiteral("다크") : QStringLiteral("화이트");
    if (mode == providers::ThemeMode::System)
        return QStringLiteral("시스템 설정 · ") + name;
    return name;
}

// One stock line of the sample cards.
struct SampleLine {
    const char16_t *name;
    const char16_t *change;
    // Picks the colour of the change text. It is set by hand for each line and not read from the
    // sign in the string, so the two must be kept in step.
    enum { Rise, Fall, Flat } direction;
};

// The first index is the card, the second the row. PalettePreview::bodyHeight counts exactly three
// rows, so adding or removing one here means changing it there as well.
constexpr SampleLine kSampleLines[2][3] = {
    {{u"삼성전자", u"+2.41%", SampleLine::Rise},
     {u"SK하이닉스", u"+1.87%", SampleLine::Rise},
     {u"한미반도체", u"0.00%", SampleLine::Flat}},
    {{u"LG에너지솔루션", u"-1.18%", SampleLine::Fall},
     {u"에코프로비엠", u"+0.64%", SampleLine::Rise},
     {u"포스코퓨처엠", u"-0.52%", SampleLine::Fall}},
};
// One pair for each card, in the same order as the rows above: the theme's name, then its change.
constexpr const char16_t *kSampleThemes[2][2] = {{u"반도체", u"+3.12%"}, {u"2차전지", u"-0.87%"}};

} // namespace

// --- PalettePreview ------------------------------------------------------------------------

PalettePreview::PalettePreview(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("palettePreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Builds its font from the same role and scale as paintEvent. If the two differed, the header text
// would no longer fit the height reserved for it.
int PalettePreview::headerHeight() const {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const QFontMetrics metrics(
        theme.font(theme::TextRole::TitleSmall, theme::DesktopTextScale::factorOf(this)));
    return metrics.height() + 2 * Metrics::headerPadding;
}

// Padding above and below, three text rows and the track. There are three gaps, not two, because
// the last one separates the bottom row from the track.
int PalettePreview::bodyHeight() const {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const QFontMetrics metrics(
        theme.font(theme::TextRole::BodyMedium, theme::DesktopTextScale::factorOf(this)));
    return 2 * Metrics::rowPadding + 3 * metrics.height() + 3 * Metrics::rowGap +
           Metrics::trackHeight;
}

// Both cards get the same whole number of pixels. If the width less the gap is 465, each is 232
// wide and one pixel stays free at the right edge.
QRect PalettePreview::headerRect(int card) const {
    const int cardWidth = (width() - Metrics::gap) / 2;
    return QRect(card * (cardWidth + Metrics::gap), 0, cardWidth, headerHeight());
}

// QRect::bottom() is the last row inside the rectangle, so the body starts one below it: a header
// 30 tall ends at 29 and the body begins at 30.
QRect PalettePreview::bodyRect(int card) const {
    const QRect header = headerRect(card);
    return QRect(header.left(), header.bottom() + 1, header.width(), bodyHeight());
}

// Placed from the bottom of the body upwards, while the rows are painted from the top down. The
// two meet with one row gap between them only as long as bodyHeight adds up the same parts.
QRect PalettePreview::trackRect(int card) const {
    const QRect body = bodyRect(card);
    return QRect(body.left() + Metrics::rowPadding,
                 body.bottom() + 1 - Metrics::rowPadding - Metrics::trackHeight,
                 body.width() - 2 * Metrics::rowPadding, Metrics::trackHeight);
}

// The width plays no part because the sample lines are painted without wrapping. The 480 in
// sizeHint is therefore only a preferred width and does not affect the height.
int PalettePreview::heightForWidth(int) const {
    return headerHeight() + bodyHeight();
}

QSize PalettePreview::sizeHint() const {
    return QSize(480, heightForWidth(480));
}

// Heights are worked out on demand and not stored, so the layout has to be told to ask for them
// again when the font changes.
void PalettePreview::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void PalettePreview::paintEvent(QPaintEvent *) {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    const theme::DesktopPalette &palette = theme::DesktopPalette::of(this);
    const qreal scale = theme::DesktopTextScale::factorOf(this);
    const QFont headerFont = theme.font(theme::TextRole::TitleSmall, scale);
    const QFont lineFont = theme.font(theme::TextRole::BodyMedium, scale);
    QFont changeFont = lineFont;
    changeFont.setWeight(QFont::Bold);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = Metrics::radius;
    for (int card = 0; card < 2; ++card) {
        const QRect header = headerRect(card);
        const QRect body = bodyRect(card);

        // The quiet body with its hairline, then the header laid over the top of both.
        const QRectF whole = QRectF(header.united(body));
        // The header is painted later and covers the upper part of this border, so the hairline
        // stays visible around the body only.
        painter.setPen(QPen(palette.border, 1));
        painter.setBrush(palette.softBackground);
        painter.drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        QPainterPath outline;
        outline.addRoundedRect(whole, r, r);
        // The header is a plain rectangle, and the clip rounds its upper corners to match the
        // card. Restoring removes the clip; if it stayed, the second card's body would be cut off
        // by the outline of the first.
        painter.save();
        painter.setClipPath(outline);
        painter.fillRect(header, card == 0 ? palette.ink : palette.inkAlt);
        painter.restore();

        const QRect headerText = header.adjusted(Metrics::rowPadding, 0, -Metrics::rowPadding, 0);
        painter.setPen(palette.onInk);
        painter.setFont(headerFont);
        painter.drawText(headerText, Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromUtf16(kSampleThemes[card][0]));
        painter.drawText(headerText, Qt::AlignVCenter | Qt::AlignRight,
                         QString::fromUtf16(kSampleThemes[card][1]));

        // Row heights come from the regular font, as in bodyHeight; the bold font of the change
        // column does not enter into them.
        const QFontMetrics metrics(lineFont);
        int y = body.top() + Metrics::rowPadding;
        for (const SampleLine &line : kSampleLines[card]) {
            const QRect row(body.left() + Metrics::rowPadding, y,
                            body.width() - 2 * Metrics::rowPadding, metrics.height());
            painter.setFont(lineFont);
            painter.setPen(palette.textPrimary);
            painter.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf16(line.name));
            painter.setFont(changeFont);
            // A flat line has no colour of its own and falls through to the secondary text colour.
            painter.setPen(line.direction == SampleLine::Rise   ? palette.rise
                           : line.direction == SampleLine::Fall ? palette.fall
                                                                : palette.textSecondary);
            painter.drawText(row, Qt::AlignVCenter | Qt::AlignRight,
                             QString::fromUtf16(line.change));
            y += metrics.height() + Metrics::rowGap;
        }

        // A day's range: the track, and a muted mark where the price stands.
        const QRect track = trackRect(card);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.track);
        painter.drawRoundedRect(QRectF(track), track.height() / 2.0, track.height() / 2.0);
        painter.setBrush(palette.muted);
        // The mark stands at a fixed share of the track. On the first card, a track starting at 10
        // and 200 wide gives 10 + 144 = 154; the mark is 3 wide, so it spans 152.5 to 155.5, and
        // it sticks out 3 pixels above and below the track.
        const qreal at = track.left() + track.width() * (card == 0 ? 0.72 : 0.31);
        painter.drawRoundedRect(QRectF(at - 1.5, track.top() - 3, 3, track.height() + 6), 1.5, 1.5);
    }
}

// --- TemporaryStartScreen -------------------------------------------------------------------

TemporaryStartScreen::TemporaryStartScreen(QWidget *parent)
    : QWidget(parent), themeMode_(providers::ThemeModeProvider::of(parent)),
      cardSettings_(providers::CardSettings::of(parent)) {
    setObjectName(QStringLiteral("temporaryStartScreen"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder grows with the viewport, which gives the stretches below room to work with; when
    // the card needs more height than there is, the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QGridLayout(holder);
    centre->setContentsMargins(Metrics::screenPadding, Metrics::screenPadding,
                               Metrics::screenPadding, Metrics::screenPadding);
    // The empty rows and columns around the middle cell take equal shares of the spare room, which
    // keeps the card centred.
    centre->setRowStretch(0, 1);
    centre->setRowStretch(2, 1);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    card_ = new SurfaceCard(holder);
    card_->setMaximumWidth(Metrics::cardMaxWidth);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addWidget(card_, 1, 1);
    centre->setColumnMinimumWidth(1, 0);

    auto *layout = new QVBoxLayout(card_);
    layout->setContentsMargins(Metrics::cardPadding, Metrics::cardPadding, Metrics::cardPadding,
                               Metrics::cardPadding);
    // The gaps between the blocks are set one by one with addSpacing; a layout spacing would be
    // added on top of them.
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    brand_ = new theme::BrandTitle(theme::BrandTitle::Options::expandedSidebar(), card_);
    brand_->setObjectName(QStringLiteral("brandTitle"));
    top->addWidget(brand_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(new Chip(QStringLiteral("임시 시작 화면"), card_), 0, Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addSpacing(Metrics::afterHeader);

    welcome_ = new QLabel(
        QStringLiteral("벨카 PC에 오신 것을 환영합니다. 장중 주도테마를 준비하고 있어요."), card_);
    welcome_->setObjectName(QStringLiteral("welcomeLine"));
    welcome_->setWordWrap(true);
    theme::setTextLook(welcome_, {.role = theme::TextRole::TitleLarge});
    layout->addWidget(welcome_);
    layout->addSpacing(Metrics::afterWelcome);

    auto *note = new QLabel(QStringLiteral("업데이트 확인과 로그인 화면이 연결되면 이 화면은 "
                                           "사라집니다. 그때까지 화면 테마와 글자 크기를 "
                                           "여기서 시험해 보세요."),
                            card_);
    note->setObjectName(QStringLiteral("temporaryNote"));
    note->setWordWrap(true);
    theme::setTextLook(
        note, {.role = theme::TextRole::BodyMedium, .color = theme::TextColor::OnSurfaceVariant});
    layout->addWidget(note);
    layout->addSpacing(Metrics::aroundDivider);
    layout->addWidget(new Divider(Qt::Horizontal, card_));
    layout->addSpacing(Metrics::aroundDivider);

    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(Metrics::factColumnGap);
    facts->setVerticalSpacing(Metrics::factRowGap);
    // Adds one row of caption and value and returns the value label. That label has no text until
    // showValues fills it.
    const auto addFact = [&](int row, const QString &name) {
        auto *label = new QLabel(name, card_);
        theme::setTextLook(label, {.role = theme::TextRole::BodyMedium,
                                   .color = theme::TextColor::OnSurfaceVariant});
        auto *value = new QLabel(card_);
        theme::setTextLook(value, {.role = theme::TextRole::TitleSmall, .weight = 700});
        facts->addWidget(label, row, 0);
        facts->addWidget(value, row, 1);
        return value;
    };
    themeValue_ = addFact(0, QStringLiteral("화면 테마"));
    themeValue_->setObjectName(QStringLiteral("currentThemeValue"));
    textSizeValue_ = addFact(1, QStringLiteral("글자 크기"));
    textSizeValue_->setObjectName(QStringLiteral("currentTextSizeValue"));
    stocksValue_ = addFact(2, QStringLiteral("카드당 종목 수"));
    stocksValue_->setObjectName(QStringLiteral("currentStocksValue"));
    // The value column takes the spare width, so the captions stay as narrow as their text.
    facts->setColumnStretch(1, 1);
    layout->addLayout(facts);
    layout->addSpacing(Metrics::beforePalette);

    auto *paletteLabel = new QLabel(QStringLiteral("팔레트 미리보기"), card_);
    theme::setTextLook(paletteLabel, {.role = theme::TextRole::LabelLarge,
                                      .color = theme::TextColor::OnSurfaceVariant});
    layout->addWidget(paletteLabel);
    layout->addSpacing(Metrics::paletteLabelGap);
    preview_ = new PalettePreview(card_);
    layout->addWidget(preview_);
    layout->addSpacing(Metrics::beforeActions);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    fit_ = new QPushButton(QStringLiteral("창 맞춤"), card_);
    fit_->setObjectName(QStringLiteral("fitWindowButton"));
    fit_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("outlined"));
    theme::setTextLook(fit_, {.role = theme::TextRole::LabelLarge});
    // Measured at each click, because the card's height may have changed with the text size since
    // the last one. The height is passed before the width.
    connect(fit_, &QPushButton::clicked, this, [this] {
        const QSize needed = contentSizeToFit();
        fitWindowToPage(this, needed.height(), needed.width());
    });
    actions->addWidget(fit_);
    actions->addSpacing(Metrics::actionGap);
    settings_ = new QPushButton(QStringLiteral("환경설정"), card_);
    settings_->setObjectName(QStringLiteral("openSettingsButton"));
    settings_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("filled"));
    theme::setTextLook(settings_, {.role = theme::TextRole::LabelLarge});
    connect(settings_, &QPushButton::clicked, this, [this] { DesktopSettingsDialog::open(this); });
    actions->addWidget(settings_);
    layout->addLayout(actions);

    // The holder was made without a parent; from here on the scroll area owns it. Its layout is
    // already complete, so the area can size it properly at once.
    scroll->setWidget(holder);

    // Any of the four sources may be missing, so each is checked before connecting. They can share
    // one slot because showValues reads everything again, whichever of them changed.
    if (themeMode_ != nullptr)
        connect(themeMode_, &providers::ThemeModeProvider::changed, this,
                &TemporaryStartScreen::showValues);
    if (cardSettings_ != nullptr)
        connect(cardSettings_, &providers::CardSettings::changed, this,
                &TemporaryStartScreen::showValues);
    if (theme::ThemeScope *scope = theme::ThemeScope::of(parent))
        connect(scope, &theme::ThemeScope::themeChanged, this, &TemporaryStartScreen::showValues);
    if (theme::DesktopTextScale *scale = theme::DesktopTextScale::of(parent))
        connect(scale, &theme::DesktopTextScale::changed, this, &TemporaryStartScreen::showValues);
    // Gives the value labels their first text, so it has to come after the rows are made; the
    // signals only report later changes.
    showValues();
}

void TemporaryStartScreen::showValues() {
    // Mode and brightness are read separately, since System alone does not tell which of the two
    // themes is showing. Without a provider or a scope, both fall back to light.
    const providers::ThemeMode mode =
        themeMode_ != nullptr ? themeMode_->themeMode() : providers::ThemeMode::Light;
    const theme::ThemeScope *scope = theme::ThemeScope::of(this);
    const theme::Brightness shown =
        scope != nullptr ? scope->targetBrightness() : theme::Brightness::Light;
    themeValue_->setText(themeText(mode, shown));

    // The reference is valid in either case: it binds to a lasting object, or extends the life of
    // a temporary until the function ends.
    const providers::TextSizeStep &step =
        cardSettings_ != nullptr
            ? cardSettings_->textSizeStep()
            : providers::CardSettings::textSizeSteps[providers::CardSettings::kDefaultTextSize];
    // The factor is the one in effect for this widget, not a number taken from the step: 1.15
    // gives the step's label followed by 1.15배, with the decimal sign of the default locale.
    // Passing both strings to one arg call keeps a percent sign in the label from being taken for
    // a placeholder.
    textSizeValue_->setText(
        QStringLiteral("%1 · %2배")
            .arg(step.label.toString(),
                 QLocale().toString(theme::DesktopTextScale::factorOf(this), 'f', 2)));
    stocksValue_->setText(QStringLiteral("%1개").arg(
        cardSettings_ != nullptr ? cardSettings_->stocksPerCard()
                                 : providers::CardSettings::kDefaultStocksPerCard));
}

// Gives the size at which the card has its full width and nothing needs scrolling. It is the size
// of the content, without the window's frame or anything around this screen.
QSize TemporaryStartScreen::contentSizeToFit() const {
    const int cardWidth = Metrics::cardMaxWidth;
    // The wrapped labels get taller as the card gets narrower, so the height is asked for at the
    // very width returned. The size hint serves only when the layout has no such dependence.
    const int cardHeight =
        card_->hasHeightForWidth() ? card_->heightForWidth(cardWidth) : card_->sizeHint().height();
    // The padding counts on both sides: a card of 560 by 700 with a padding of 30 would need 620
    // by 760.
    return {cardWidth + 2 * Metrics::screenPadding, cardHeight + 2 * Metrics::screenPadding};
}

void TemporaryStartScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::ThemeScope::themeOf(this).scaffoldBackground);
}

} // namespace velka::desktop
