/*
 * Builds the settings panel: a header with a close button, a column of section entries and a
 * scrolled page holding the selected section's rows. Clicking an entry goes through
 * selectSection(), which has buildRows() replace the whole page, so pointers to controls are
 * non-null only while their section is built. Controls write directly to the theme mode provider,
 * the card settings or the alert switch store. The two providers' changed signals lead back to
 * sync(), which refreshes the existing widgets without rebuilding them. Section entries are found
 * by position, so kSections and the entries created in the constructor must keep one order.
 */
#include "desktop_settings_dialog.h"

#include "desktop/alerts/alert_preferences.h"
#include "providers/card_settings.h"
#include "providers/theme_mode_provider.h"
#include "theme/app_style.h"
#include "theme/material_symbols.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"
#include "widgets/choice_button_accessible.h"
#include "widgets/close_button.h"
#include "widgets/divider.h"
#include "widgets/overlay_host.h"
#include "widgets/segmented_selector.h"
#include "widgets/setting_row.h"
#include "widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velka::desktop {

namespace {

using Metrics = DesktopSettingsDialog::Metrics;
using Section = DesktopSettingsDialog::Section;

// The position here is the index into entries_, used by sectionEntry() and sync(). A section added
// or moved here needs the same change in the constructor's list of icons, or the wrong entry is
// highlighted.
constexpr Section kSections[] = {Section::Display, Section::LeadingThemes, Section::Alerts};

// The switches of "알림", in the order shown: the kind, its title and what it watches.
struct AlertSwitchText {
    alerts::AlertKind kind;
    const char *title;
    const char *description;
};
// buildAlertRows() makes one row per element, so adding an alert kind to the dialog takes only a
// new line here.
constexpr AlertSwitchText kAlertSwitchTexts[] = {
    {alerts::AlertKind::LimitUp, "상한가 근접", "보드의 종목이 등락률 +29.5%에 닿으면 알립니다."},
    {alerts::AlertKind::Surge, "급증", "보드의 종목에 급증 표시가 붙으면 알립니다."},
    {alerts::AlertKind::StarredTheme, "관심 테마",
     "관심 테마가 보드에 들어오거나 3위 안으로 오르면 알립니다."},
    {alerts::AlertKind::TopThree, "상위 3위 진입", "어느 테마든 3위 안에 들면 알립니다."},
};

// A section in the left column: icon and label in a rounded entry, highlighted when selected.
class SectionEntry : public QAbstractButton {
public:
    SectionEntry(char32_t icon, const QString &label, QWidget *parent)
        : QAbstractButton(parent), icon_(icon) {
        setText(label);
        setObjectName(QStringLiteral("settingsSection"));
        // Checkable only so that the checked state can mark the selected section. Exclusivity is
        // not left to Qt: DesktopSettingsDialog::sync() sets the state of each entry from
        // section_.
        setCheckable(true);
        setAutoExclusive(false);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::setTextLook(
            this, {.role = theme::TextRole::LabelLarge, .size = Metrics::navLabel, .weight = 500});
    }

    // The width is what the column leaves inside its padding: 190 - 2 * 12 = 166. The height is 44
    // until the font needs more; a text height of 30, for example, gives 30 + 20 = 50.
    QSize sizeHint() const override {
        const int textHeight = fontMetrics().height();
        return QSize(Metrics::navWidth - 2 * Metrics::navPadding,
                     qMax(Metrics::navEntryHeight, textHeight + 20));
    }

protected:
    // Paints the entry from its live state: a solid box when checked, otherwise a faint layer of
    // the text colour while hovered (5%) or pressed (10%), otherwise no box. A checked entry
    // therefore shows no hover or press feedback.
    void paintEvent(QPaintEvent *) override {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        const theme::ColorScheme &c = theme.colorScheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.surfaceContainerHighest);
            painter.drawRoundedRect(box, Metrics::navRadius, Metrics::navRadius);
        } else if (underMouse() || isDown()) {
            QColor layer = c.onSurface;
            layer.setAlphaF(isDown() ? 0.10f : 0.05f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawRoundedRect(box, Metrics::navRadius, Metrics::navRadius);
        }
        // The ring appears only when focus came from the keyboard, as recorded by focusInEvent();
        // a mouse click focuses the entry without drawing it.
        if (hasFocus() && property("velka.keyboardFocus").toBool()) {
            painter.setPen(QPen(c.primary, theme::ControlMetrics::focusRing));
            painter.setBrush(Qt::NoBrush);
            // A pen stroke is centred on its path, so the outline is pulled in by one pixel to
            // keep it from being cut at the widget's edge. The corner radius shrinks by the same
            // pixel to stay parallel to the box.
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), Metrics::navRadius - 1,
                                    Metrics::navRadius - 1);
        }
        const QColor ink = isChecked() ? c.onSurface : c.onSurfaceVariant;
        constexpr int inset = Metrics::navInset, gap = Metrics::navIconGap;
        // Centres the icon vertically: in an entry 44 high its top is at (44 - 20) / 2 = 12, and
        // it spans x from 14 to 33.
        const QRect iconRect(inset, (height() - Metrics::navIcon) / 2, Metrics::navIcon,
                             Metrics::navIcon);
        painter.setPen(ink);
        painter.setFont(theme::symbolFont(theme::SymbolStyle::Outlined, Metrics::navIcon));
        painter.drawText(iconRect, Qt::AlignCenter,
                         theme::symbolText(theme::SymbolStyle::Outlined, icon_, QString()));
        QFont label = font();
        // The weight follows the checked state, so the text must be elided below with the metrics
        // of this font rather than the widget's own, or a bold label could run past its space.
        label.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
        painter.setFont(label);
        // QRect::right() is the last column inside the rectangle, hence the + 1. The label starts
        // at 33 + 1 + 12 = 46; in an entry 166 wide, 166 - 46 - 14 = 106 pixels remain for it.
        const QRect textRect = rect().adjusted(iconRect.right() + 1 + gap, 0, -inset, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(label).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

    void focusInEvent(QFocusEvent *event) override {
        // Recorded before the base handler runs, so the repaint that follows focus already sees
        // it. Any other reason, such as a click or the window becoming active again, resets it to
        // false.
        setProperty("velka.keyboardFocus", event->reason() == Qt::TabFocusReason ||
                                               event->reason() == Qt::BacktabFocusReason);
        QAbstractButton::focusInEvent(event);
    }

    // Enter opens the section as Space does.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void enterEvent(QEnterEvent *event) override {
        // paintEvent() reads underMouse(), so entering and leaving must each request a repaint for
        // the hover layer to appear and go.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    char32_t icon_;
};

// For assistive tools a section entry is a page tab, selected while its section shows.
QAccessibleInterface *sectionEntryAccessible(const QString &className, QObject *object) {
    // SectionEntry has no Q_OBJECT, so its meta-object reports the base class name, and that is
    // the name to match. Giving it Q_OBJECT would mean changing this test as well.
    if (className != QLatin1String("QAbstractButton"))
        return nullptr;
    // Qt also offers the factory other buttons under this base class name. The cast picks out
    // section entries; null for the rest leaves them to Qt's other factories.
    auto *entry = dynamic_cast<SectionEntry *>(object);
    return entry != nullptr ? new ChoiceButtonAccessible(entry, QAccessible::PageTab) : nullptr;
}

// The text-size slider between a small and a large "가": it asks for a comfortable width
// beside the text and makes do with less below it.
class TextSizeControl : public QWidget {
public:
    using QWidget::QWidget;
    // Only the preferred width is raised, to 280. The slider's own minimum of 120, set in
    // textSizeControl(), is what allows the control to shrink below that.
    QSize sizeHint() const override {
        return QSize(Metrics::sliderWidth, QWidget::sizeHint().height());
    }
};

// Wraps the slider with its two marks and takes it over as a child. The caller keeps its pointer
// to the slider, which stays valid only as long as the returned control.
QWidget *textSizeControl(QSlider *slider, QWidget *parent) {
    auto *control = new TextSizeControl(parent);
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Metrics::markGap);
    auto *small = new QLabel(QStringLiteral("가"), control);
    auto *large = new QLabel(QStringLiteral("가"), control);
    small->setObjectName(QStringLiteral("textSizeSmallMark"));
    large->setObjectName(QStringLiteral("textSizeLargeMark"));
    theme::setTextLook(small, {.role = theme::TextRole::BodyMedium,
                               .size = Metrics::smallMark,
                               .color = theme::TextColor::OnSurfaceVariant});
    theme::setTextLook(large, {.role = theme::TextRole::BodyMedium,
                               .size = Metrics::largeMark,
                               .color = theme::TextColor::OnSurfaceVariant});
    slider->setParent(control);
    slider->setMinimumWidth(Metrics::sliderMinWidth);
    layout->addWidget(small, 0, Qt::AlignVCenter);
    layout->addWidget(slider, 1);
    layout->addWidget(large, 0, Qt::AlignVCenter);
    return control;
}

// The selected section's page: as tall as its rows are at the width it gets, so that the
// scroll area scrolls only what does not fit. The layout's own minimum assumes the narrowest
// width, where every row stacks, and with four rows that alone overflows the dialog.
class SettingsPage : public QWidget {
public:
    using QWidget::QWidget;
    // The width still comes from the layout, but a height of 0 removes the lower bound on height,
    // leaving the layout's height for the actual width to decide. This works together with
    // SetNoConstraint in buildRows().
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

// Without settings the default step is described. The index is not checked here, so textSize()
// must lie within textSizeSteps.
QString currentTextSizeText(const providers::CardSettings *settings) {
    const int index =
        settings != nullptr ? settings->textSize() : providers::CardSettings::kDefaultTextSize;
    return QStringLiteral("현재: ") +
           providers::CardSettings::textSizeSteps[static_cast<size_t>(index)].label.toString();
}

} // namespace

// Both providers are looked up from the parent and may be null, in which case the dialog still
// opens with the affected controls disabled. They are held in QPointers because they can be
// destroyed before the dialog.
DesktopSettingsDialog::DesktopSettingsDialog(QWidget *parent)
    : QWidget(parent), themeMode_(providers::ThemeModeProvider::of(parent)),
      cardSettings_(providers::CardSettings::of(parent)) {
    setObjectName(QStringLiteral("settingsDialog"));
    // Accessibility factories are global to the process. The static initialiser installs this one
    // with the first dialog and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sectionEntryAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // paintEvent() draws the dialog's surface itself, so Qt need not fill the rectangle first.
    setAttribute(Qt::WA_NoSystemBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // 1. The header: title and close button.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(Metrics::contentPaddingX, Metrics::headerTop, Metrics::headerRight,
                               Metrics::headerBottom);
    auto *title = new QLabel(QStringLiteral("설정"), this);
    title->setObjectName(QStringLiteral("settingsTitle"));
    theme::setTextLook(title, {.role = theme::TextRole::TitleLarge});
    close_ = createCloseButton(this, Metrics::closeIcon, theme::ControlMetrics::iconButtonSize);
    close_->setObjectName(QStringLiteral("settingsClose"));
    connect(close_, &QToolButton::clicked, this, &DesktopSettingsDialog::closeRequested);
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    outer->addLayout(header);

    // 2. The divider across.
    outer->addWidget(new Divider(Qt::Horizontal, this));

    // 3. Sections at the left, the selected section's rows at the right.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("settingsSections"));
    nav->setAccessibleName(QStringLiteral("설정 항목"));
    nav->setFixedWidth(Metrics::navWidth);
    auto *navLayout = new QVBoxLayout(nav);
    navLayout->setContentsMargins(Metrics::navPadding, Metrics::navPadding, Metrics::navPadding,
                                  Metrics::navPadding);
    navLayout->setSpacing(Metrics::navSpacing);
    // Must list the sections in the order of kSections, since the loop appends to entries_ and
    // later lookups go by index.
    const std::pair<Section, char32_t> sections[] = {
        {Section::Display, theme::symbols::palette},
        {Section::LeadingThemes, theme::symbols::localFireDepartment},
        {Section::Alerts, theme::symbols::notifications},
    };
    for (const auto &[section, icon] : sections) {
        auto *entry = new SectionEntry(icon, sectionLabel(section), nav);
        // The section is copied into the handler, because the loop variable is gone by the time a
        // click arrives.
        connect(entry, &QAbstractButton::clicked, this,
                [this, which = section] { selectSection(which); });
        navLayout->addWidget(entry);
        entries_ << entry;
    }
    navLayout->addStretch(1);
    body->addWidget(nav);
    body->addWidget(new Divider(Qt::Vertical, this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsContent"));
    // Not a stop of its own: Tab goes to the rows' controls, which it scrolls into view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width. With the horizontal bar off, rows have to adapt to a
    // narrow window, as nothing can be scrolled sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body->addWidget(scroll_, 1);
    outer->addLayout(body, 1);

    // Changes made elsewhere and changes made by this dialog's own controls arrive the same way,
    // so the widgets show the providers' state rather than their own guess.
    if (themeMode_ != nullptr)
        connect(themeMode_, &providers::ThemeModeProvider::changed, this,
                &DesktopSettingsDialog::sync);
    if (cardSettings_ != nullptr)
        connect(cardSettings_, &providers::CardSettings::changed, this,
                &DesktopSettingsDialog::sync);

    // Has to come last: it places the page in scroll_, and its closing sync() marks the entries
    // created above.
    buildRows();
}

// Returns null, creating nothing, when context has no overlay host or the host has no root.
// Otherwise the dialog is made under the root, which is also where its constructor starts looking
// for the providers.
OverlayRoute *DesktopSettingsDialog::open(QWidget *context) {
    OverlayHost *host = OverlayHost::of(context);
    if (host == nullptr || host->root() == nullptr)
        return nullptr;
    auto *dialog = new DesktopSettingsDialog(host->root());
    OverlayOptions options;
    options.placement = OverlayOptions::Placement::Center;
    options.maxSize = QSize(Metrics::maxWidth, Metrics::maxHeight);
    options.margin = Metrics::margin;
    options.radius = Metrics::radius;
    options.dismissible = true;
    OverlayRoute *route = host->open(dialog, options);
    // The dialog only asks to be closed; the route does the closing. Having the route as context
    // object drops the connection if the route is destroyed first.
    connect(dialog, &DesktopSettingsDialog::closeRequested, route, [route] { route->close(); });
    return route;
}

QString DesktopSettingsDialog::sectionLabel(Section section) {
    switch (section) {
    case Section::Display:
        return QStringLiteral("화면");
    case Section::LeadingThemes:
        return QStringLiteral("주도테마");
    case Section::Alerts:
        return QStringLiteral("알림");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a section left out.
    return {};
}

// LeadingThemes is found at index 1, for example. An unknown section yields index 3, past the end,
// for which QList::value() returns null.
QAbstractButton *DesktopSettingsDialog::sectionEntry(Section section) const {
    return entries_.value(std::find(std::begin(kSections), std::end(kSections), section) -
                          std::begin(kSections));
}

ToggleSwitch *DesktopSettingsDialog::alertSwitch(alerts::AlertKind kind) const {
    for (const auto &[which, control] : alertSwitches_)
        if (which == kind)
            return control;
    return nullptr;
}

QList<SettingRow *> DesktopSettingsDialog::rows() const {
    return rows_;
}

void DesktopSettingsDialog::selectSection(Section section) {
    if (section == section_) {
        // Clicking the entry already selected has just unchecked it, as with any checkable button.
        // sync() checks it again, and the page with its scroll position is left alone.
        sync();
        return;
    }
    // Stored before the rebuild, because buildRows() and sync() both read section_.
    section_ = section;
    buildRows();
}

// Puts a divider before each row but the first, so four alert rows get three dividers. rows_ holds
// the rows alone, and it must be empty when a new page is begun.
void DesktopSettingsDialog::addRow(SettingRow *row) {
    if (!rows_.isEmpty())
        pageLayout_->addWidget(new Divider(Qt::Horizontal, page_));
    pageLayout_->addWidget(row);
    rows_ << row;
}

// The rows of the selected section (what the design calls _rows). Built when the section
// changes; a change of the preferences only updates what they show, so a slider being dragged
// keeps its grip.
void DesktopSettingsDialog::buildRows() {
    // These pointers lead into the old page, which setWidget() deletes further down. Clearing them
    // first leaves null for the controls the new section lacks, and sync() relies on that to skip
    // them.
    rows_.clear();
    themeSelector_ = nullptr;
    textSizeSlider_ = nullptr;
    textSizeRow_ = nullptr;
    stocksSelector_ = nullptr;
    alertSwitches_.clear();

    // Created without a parent; the scroll area takes ownership in setWidget().
    page_ = new SettingsPage;
    page_->setObjectName(QStringLiteral("settingsPage"));
    pageLayout_ = new QVBoxLayout(page_);
    // Keeps the layout from setting its own minimum size on the page, which would override
    // SettingsPage::minimumSizeHint() and bring back needless scrolling.
    pageLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    pageLayout_->setContentsMargins(Metrics::contentPaddingX, Metrics::contentPaddingY,
                                    Metrics::contentPaddingX, Metrics::contentPaddingY);
    pageLayout_->setSpacing(0);

    heading_ = new QLabel(sectionLabel(section_), page_);
    heading_->setObjectName(QStringLiteral("settingsHeading"));
    theme::setTextLook(heading_, {.role = theme::TextRole::TitleMedium, .weight = 700});
    pageLayout_->addWidget(heading_);
    pageLayout_->addSpacing(Metrics::headingGap);

    // Both providers are needed before the theme, text size or stock count can be changed, even
    // though each of those controls writes to only one. The alert switches do not depend on it.
    const bool canChange = themeMode_ != nullptr && cardSettings_ != nullptr;
    if (section_ == Section::Display) {
        themeSelector_ = new SegmentedSelector({QStringLiteral("화이트"), QStringLiteral("다크")});
        themeSelector_->setObjectName(QStringLiteral("themeModeSelector"));
        themeSelector_->setEnabled(canChange);
        // Index 0 is the light theme and 1 the dark one, the same mapping sync() uses in reverse.
        // The provider is tested again here because it may have gone since the page was built.
        connect(themeSelector_, &SegmentedSelector::activated, this, [this](int index) {
            if (themeMode_ != nullptr)
                themeMode_->setThemeMode(index == 0 ? providers::ThemeMode::Light
                                                    : providers::ThemeMode::Dark);
        });
        addRow(new SettingRow(QStringLiteral("화면 테마"),
                              QStringLiteral("앱의 배경색을 고릅니다."), themeSelector_, page_));

        textSizeSlider_ = new QSlider(Qt::Horizontal);
        textSizeSlider_->setObjectName(QStringLiteral("textSizeSlider"));
        // The slider's value is directly an index into textSizeSteps, so the last valid position
        // is the number of steps minus one.
        textSizeSlider_->setRange(
            0, static_cast<int>(providers::CardSettings::textSizeSteps.size() - 1));
        textSizeSlider_->setSingleStep(1);
        textSizeSlider_->setPageStep(1);
        textSizeSlider_->setTickInterval(1);
        textSizeSlider_->setTracking(true);
        textSizeSlider_->setAccessibleName(QStringLiteral("글자 크기"));
        textSizeSlider_->setEnabled(canChange);
        connect(textSizeSlider_, &QSlider::valueChanged, this, [this](int value) {
            // Every move counts, not only the release.
            if (cardSettings_ != nullptr)
                cardSettings_->setTextSize(value);
        });
        textSizeRow_ =
            new SettingRow(QStringLiteral("글자 크기"), currentTextSizeText(cardSettings_),
                           textSizeControl(textSizeSlider_, nullptr), page_);
        addRow(textSizeRow_);
    } else if (section_ == Section::Alerts) {
        buildAlertRows();
    } else {
        stocksSelector_ = new SegmentedSelector(
            {QStringLiteral("3개"), QStringLiteral("4개"), QStringLiteral("5개")});
        stocksSelector_->setObjectName(QStringLiteral("stocksPerCardSelector"));
        stocksSelector_->setEnabled(canChange);
        // The index counts up from the minimum: the third choice, index 2, stores
        // kMinStocksPerCard + 2. The labels above must stay in step with that constant.
        connect(stocksSelector_, &SegmentedSelector::activated, this, [this](int index) {
            if (cardSettings_ != nullptr)
                cardSettings_->setStocksPerCard(providers::CardSettings::kMinStocksPerCard + index);
        });
        addRow(new SettingRow(QStringLiteral("카드당 종목 수"),
                              QStringLiteral("테마 카드 하나에 보여줄 종목 수입니다."),
                              stocksSelector_, page_));
    }
    // Takes up the spare height, so that a section with few rows keeps them at the top.
    pageLayout_->addStretch(1);

    // Setting the new page deletes the old one with all its rows; it also turns the page's
    // background filling on, which would hide the dialog's surface.
    scroll_->setWidget(page_);
    page_->setAutoFillBackground(false);
    // The selectors and the slider were created without their current values; this fills them in
    // and also updates the highlighted entry.
    sync();
}

// One switch per kind, showing and storing the preferences store's value.
void DesktopSettingsDialog::buildAlertRows() {
    // Read once for each build of the page. sync() does not touch these switches, so a value
    // stored elsewhere shows when the section is next built.
    const alerts::AlertKinds stored = alerts::AlertSwitches::stored();
    for (const AlertSwitchText &text : kAlertSwitchTexts) {
        auto *control = new ToggleSwitch;
        const QString title = QString::fromUtf8(text.title);
        control->setObjectName(QStringLiteral("alertSwitch"));
        control->setAccessibleName(title);
        // Set before the connection below, so showing the stored value does not write it back.
        control->setChecked(stored.testFlag(text.kind));
        connect(control, &ToggleSwitch::toggled, this,
                [kind = text.kind](bool on) { alerts::AlertSwitches::store(kind, on); });
        addRow(new SettingRow(title, QString::fromUtf8(text.description), control, page_));
        alertSwitches_.append({text.kind, control});
    }
}

// Brings the widgets in line with section_ and the providers, and is safe to call for whichever
// section is built, since it skips null controls. It never creates or deletes widgets.
void DesktopSettingsDialog::sync() {
    // setChecked() does not emit clicked, so this cannot lead back into selectSection().
    for (qsizetype i = 0; i < entries_.size(); ++i)
        entries_.at(i)->setChecked(kSections[i] == section_);
    if (themeSelector_ != nullptr) {
        const providers::ThemeMode mode =
            themeMode_ != nullptr ? themeMode_->themeMode() : providers::ThemeMode::Light;
        // "system" is neither of the two choices, so neither shows selected.
        themeSelector_->setSelectedIndex(mode == providers::ThemeMode::Light  ? 0
                                         : mode == providers::ThemeMode::Dark ? 1
                                                                              : -1);
    }
    if (textSizeSlider_ != nullptr && cardSettings_ != nullptr) {
        // While the user holds the handle, the slider is the source of the value and is not moved
        // from here; the texts below are updated even then.
        if (textSizeSlider_->value() != cardSettings_->textSize() &&
            !textSizeSlider_->isSliderDown()) {
            // Without the blocker, setValue() would emit valueChanged and the handler would store
            // the value just read. It also keeps a new slider, which starts at 0, from storing
            // anything while it is brought to the current step.
            const QSignalBlocker quiet(textSizeSlider_);
            textSizeSlider_->setValue(cardSettings_->textSize());
        }
        textSizeRow_->setDescription(currentTextSizeText(cardSettings_));
        textSizeSlider_->setAccessibleDescription(currentTextSizeText(cardSettings_));
    }
    if (stocksSelector_ != nullptr) {
        // The reverse of the selector's handler: a count of kMinStocksPerCard + 1 selects index 1.
        // Without settings the default count is shown in the disabled selector.
        const int count = cardSettings_ != nullptr ? cardSettings_->stocksPerCard()
                                                   : providers::CardSettings::kDefaultStocksPerCard;
        stocksSelector_->setSelectedIndex(count - providers::CardSettings::kMinStocksPerCard);
    }
}

// Uses the same radius that open() gives the overlay, so the painted corners match the route's.
void DesktopSettingsDialog::paintEvent(QPaintEvent *) {
    paintDialogSurface(this, Metrics::radius);
}

} // namespace velka::desktop
