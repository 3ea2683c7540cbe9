/*
 * Lays out and paints a collapsible menu column whose clicks leave through callbacks and whose
 * state comes back through setters. Clicking an entry or the toggle only calls the owner's
 * handler; the highlight and the width change when the owner then calls setSelected or
 * setCollapsed. The sidebar hands both states down to its entries, which derive their size, font,
 * colours and painting from them. An accessibility factory, installed with the first sidebar,
 * presents the entries to assistive tools as tabs in a tab list. The shadow is a separate widget
 * that shares only the sidebar's metrics.
 */
#include "desktop/desktop_sidebar.h"

#include "desktop/auth/account_menu.h"
#include "theme/app_style.h"
#include "theme/brand_title.h"
#include "theme/material_symbols.h"
#include "theme/paint_context.h"
#include "theme/theme_scope.h"
#include "theme/themed_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace velka::desktop {

namespace {

// background() and foreground() both branch on this, so a selected entry's fill and ink switch
// together.
bool isDark(const theme::AppTheme &theme) {
    return theme.brightness == theme::Brightness::Dark;
}

// Dynamic property on an entry, written on focus-in and read in paintEvent: true when the focus
// came by Tab, Backtab or an arrow key, which is when the ring is drawn.
constexpr char kKeyboardFocus[] = "velka.keyboardFocus";

// An entry reads as a page tab, selected when its page is on show.
class MenuItemAccessible : public QAccessibleWidget {
public:
    explicit MenuItemAccessible(MenuItem *item) : QAccessibleWidget(item, QAccessible::PageTab) {
        // Qt reports an object as the controller of whatever is connected to its controlling
        // signals, so this ties the tab to the receivers of its click.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // The cast holds because sidebarAccessible creates this interface for MenuItem objects
        // alone.
        state.selected = static_cast<const MenuItem *>(widget())->selected();
        return state;
    }

    // Replaces the base class's list, so pressing is the one action offered; doAction must accept
    // the same name.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override {
        if (name == pressAction())
            static_cast<MenuItem *>(widget())->click();
    }
};

// Qt calls this with an object that needs an accessible interface. The entries' holder is a plain
// QWidget with no class of its own to test for, so it is known by its object name: renaming it in
// the DesktopSidebar constructor without changing it here would lose the tab list role and its
// name.
QAccessibleInterface *sidebarAccessible(const QString &, QObject *object) {
    if (auto *item = qobject_cast<MenuItem *>(object))
        return new MenuItemAccessible(item);
    if (object != nullptr && object->objectName() == QLatin1String("sidebarMenu") &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::PageTabList,
                                     DesktopSidebar::kMenuName);
    // Null lets Qt go on to its other factories for widgets that are not part of this menu.
    return nullptr;
}

void installSidebarAccessible() {
    // The initialiser of a function-local static runs once per process, so later sidebars pass
    // through without registering again.
    static const bool installed = [] {
        QAccessible::installFactory(sidebarAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// --- MenuItem -----------------------------------------------------------------------------

MenuItem::MenuItem(char32_t icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), label_(label) {
    setObjectName(QStringLiteral("sidebarItem"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the entry but a mouse click does not give it focus, so clicking leaves the focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    // Repainted as the pointer comes and goes, for the hover layer.
    setAttribute(Qt::WA_Hover);
    // The label is painted by hand and never set as the button's text, so assistive tools need it
    // given here.
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuItem::setSelected(bool selected) {
    if (selected == selected_)
        return;
    // Must change before the event below is sent: the event only says which flag changed, and a
    // listener reads the new value back through MenuItemAccessible::state().
    selected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    // The selected label uses a heavier weight, so the text width behind sizeHint() changes too.
    updateGeometry();
    update();
}

void MenuItem::focusInEvent(QFocusEvent *event) {
    // Arrow keys count as well, since keyPressEvent passes TabFocusReason when it moves the focus.
    // Any other reason stores false. The value outlives the focus, which is why paintEvent also
    // asks hasFocus().
    setProperty(kKeyboardFocus,
                event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason);
    QAbstractButton::focusInEvent(event);
}

void MenuItem::keyPressEvent(QKeyEvent *event) {
    // Enter opens the page as Space does; Up and Down walk the entries, round at the ends.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The keypad's Enter arrives with KeypadModifier set, so it has to be let through; Enter
        // with Ctrl, Shift or Alt goes on to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QList<MenuItem *> siblings;
        if (parentWidget() != nullptr)
            siblings = parentWidget()->findChildren<MenuItem *>(Qt::FindDirectChildrenOnly);
        // findChildren returns direct children in the order they were added, which is the order on
        // screen. With no parent or no other entry there is nowhere to go, and the base class gets
        // the key.
        const qsizetype at = siblings.indexOf(this);
        if (at < 0 || siblings.size() < 2)
            break;
        // Up steps forward by one less than the count, which keeps the index from going negative.
        // With three entries, Up from 0 gives (0 + 2) % 3 = 2 and Down from 2 gives (2 + 1) % 3 =
        // 0.
        const qsizetype step = event->key() == Qt::Key_Down ? 1 : siblings.size() - 1;
        // An arrow moves the keyboard's focus: the ring follows.
        siblings.at((at + step) % siblings.size())->setFocus(Qt::TabFocusReason);
        return;
    }
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void MenuItem::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_)
        return;
    collapsed_ = collapsed;
    // Collapsed, the label is not painted, so the tooltip is where it can still be read; expanded,
    // an empty string removes the tooltip.
    setToolTip(collapsed_ ? label_ : QString());
    setSizePolicy(collapsed_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// An unselected entry returns a fully transparent colour, and paintEvent takes zero alpha as its
// cue to draw the hover layer instead. kSelectedLight carries no alpha byte, but QColor built from
// a QRgb ignores alpha and is opaque.
QColor MenuItem::background() const {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    if (!selected_)
        return Qt::transparent;
    return isDark(theme) ? theme.colors.accentSoft : QColor(kSelectedLight);
}

QColor MenuItem::foreground() const {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    if (!selected_)
        return theme.colors.textSecondary;
    // White goes with the fixed kSelectedLight fill, which does not come from the theme either;
    // change the two together.
    return isDark(theme) ? theme.colorScheme.onSurface : QColor(Qt::white);
}

// Shared by sizeHint and paintEvent so that the text is measured in the font it is drawn with,
// including the heavier weight when selected.
QFont MenuItem::labelFont() const {
    QFont font = theme::PaintContext::of(this).font(
        Metrics::labelSize, selected_ ? Metrics::labelWeightSelected : Metrics::labelWeight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

QSize MenuItem::sizeHint() const {
    const int icon = collapsed_ ? Metrics::iconCollapsed : Metrics::iconExpanded;
    // Icon and padding alone: 20 + 2 * 12 = 44 wide and 20 + 2 * 11 = 42 high.
    // DesktopSidebar::setCollapsed fixes the entry to this width.
    if (collapsed_)
        return {icon + 2 * Metrics::paddingX, icon + 2 * Metrics::paddingY};
    const QFontMetricsF metrics(labelFont());
    // The taller of icon and text sets the row height, so neither is clipped; fractional font
    // metrics are rounded up for the same reason.
    const int line = qMax(icon, qCeil(metrics.height()));
    return {icon + Metrics::gap + qCeil(metrics.horizontalAdvance(label_)) + 2 * Metrics::paddingX,
            line + 2 * Metrics::paddingY};
}

void MenuItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = background();
    const QColor ink = foreground();
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
    } else if (underMouse() || hasFocus()) {
        // A faint layer so that the whole row reads as one target.
        QColor hover = ink;
        hover.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
    }
    // Drawn after the fill so that it also shows on a selected entry. The outline is inset by 1
    // and its radius reduced by 1, which keeps its corners concentric with the fill's.
    if (hasFocus() && property(kKeyboardFocus).toBool()) {
        const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
        painter.setPen(QPen(theme.colorScheme.primary, theme::ControlMetrics::focusRing));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), Metrics::radius - 1,
                                Metrics::radius - 1);
    }

    const int iconSize = collapsed_ ? Metrics::iconCollapsed : Metrics::iconExpanded;
    const QString glyph =
        theme::symbolText(theme::SymbolStyle::Rounded, icon_, QStringLiteral("•"));
    painter.setPen(ink);
    painter.setFont(theme::symbolFont(theme::SymbolStyle::Rounded, iconSize));
    if (collapsed_) {
        painter.drawText(QRectF(rect()), Qt::AlignCenter, glyph);
        return;
    }
    const QRectF iconRect(Metrics::paddingX, (height() - iconSize) / 2.0, iconSize, iconSize);
    painter.drawText(iconRect, Qt::AlignCenter, glyph);
    const QFont font = labelFont();
    painter.setFont(font);
    // With the icon at 12 and 19 wide, the text starts at 12 + 19 + 12 = 43. In an entry 192 wide
    // that leaves 192 - 12 - 43 = 137 for the label, and a longer one is cut with an ellipsis.
    const qreal textLeft = iconRect.right() + Metrics::gap;
    const QRectF textRect(textLeft, 0, width() - Metrics::paddingX - textLeft, height());
    const QString shown = QFontMetricsF(font).elidedText(label_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// --- DesktopSidebar -----------------------------------------------------------------------

DesktopSidebar::DesktopSidebar(const QList<Entry> &entries, const QString &selected,
                               std::function<void(const QString &)> onSelect, AccountMenu *account,
                               bool collapsed, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent), onSelect_(std::move(onSelect)), onToggle_(std::move(onToggle)),
      selected_(selected), collapsed_(collapsed), account_(account) {
    setObjectName(QStringLiteral("desktopSidebar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    installSidebarAccessible();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(Metrics::paddingX, Metrics::paddingTop, Metrics::paddingX,
                                Metrics::paddingBottom);
    column_->setSpacing(0);

    top_ = new QWidget(this);
    brandExpanded_ = new theme::BrandTitle(theme::BrandTitle::Options::expandedSidebar(), top_);
    brandCollapsed_ = new theme::BrandTitle(theme::BrandTitle::Options::collapsedSidebar(), top_);
    toggle_ = new QToolButton(top_);
    toggle_->setObjectName(QStringLiteral("sidebarToggle"));
    toggle_->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("icon"));
    toggle_->setProperty(theme::AppStyle::kIconColorProperty,
                         theme::AppStyle::iconColor(theme::AppStyle::IconColor::TextTertiary));
    toggle_->setFont(theme::symbolFont(theme::SymbolStyle::Rounded, Metrics::toggleIcon));
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    // The handler is looked up at click time and may be empty. The sidebar does not flip itself
    // here; it waits for setCollapsed.
    connect(toggle_, &QToolButton::clicked, this, [this] {
        if (onToggle_)
            onToggle_();
    });
    column_->addWidget(top_);

    section_ = new QLabel(kSectionLabel, this);
    section_->setObjectName(QStringLiteral("sidebarSection"));
    theme::setTextLook(section_, {.role = theme::TextRole::LabelSmall,
                                  .size = Metrics::sectionLabelSize,
                                  .weight = 700,
                                  .color = theme::TextColor::TextTertiary});
    section_->setContentsMargins(Metrics::paddingX / 2, 16, 0, 8);
    column_->addWidget(section_);

    menu_ = new QWidget(this);
    menu_->setObjectName(QStringLiteral("sidebarMenu"));
    auto *list = new QVBoxLayout(menu_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const Entry &entry : entries) {
        auto *item = new MenuItem(entry.icon, entry.label, menu_);
        // The label is captured by value because entry is a reference that ends with the loop
        // pass. The highlight stays put until setSelected is called.
        connect(item, &MenuItem::clicked, this, [this, label = entry.label] {
            if (onSelect_)
                onSelect_(label);
        });
        list->addWidget(item, 0, Qt::AlignHCenter);
        list->addSpacing(Metrics::itemSpacing);
        items_ << item;
    }
    column_->addWidget(menu_);
    // Takes up the spare height, which holds the menu at the top and the account button at the
    // foot.
    column_->addStretch(1);
    // The account button is optional. Once reparented it belongs to the sidebar and is deleted
    // with it.
    if (account_ != nullptr) {
        account_->setParent(this);
        column_->addWidget(account_, 0, Qt::AlignHCenter);
    }

    // The first arrangement sets every part's collapsed form.
    collapsed_ = !collapsed;
    // The member was just set to the opposite value because setCollapsed returns early when
    // nothing changes. This has to stay after every part is built, since setCollapsed touches the
    // entries, section label, toggle, account button and both brand titles.
    setCollapsed(collapsed);
    setSelected(selected);
}

// The account button is left out because it comes after the page in the tab order; the caller adds
// it separately.
QList<QWidget *> DesktopSidebar::leadingTabStops() const {
    QList<QWidget *> stops{toggle_};
    for (MenuItem *item : items_)
        stops << item;
    return stops;
}

// Both titles exist for the sidebar's whole life and one is hidden, so a pointer kept from here
// may name the hidden one after a collapse or expand.
theme::BrandTitle *DesktopSidebar::brand() const {
    return collapsed_ ? brandCollapsed_ : brandExpanded_;
}

// Returns the first entry with this label, or null when there is none.
MenuItem *DesktopSidebar::item(const QString &label) const {
    for (MenuItem *item : items_)
        if (item->label() == label)
            return item;
    return nullptr;
}

// Selection goes by label: one that matches no entry clears every highlight, and entries sharing a
// label would all light up. onSelect_ is not called, so the owner can call this from its own
// handler without a loop.
void DesktopSidebar::setSelected(const QString &label) {
    selected_ = label;
    for (MenuItem *item : std::as_const(items_))
        item->setSelected(item->label() == label);
}

void DesktopSidebar::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_)
        return;
    collapsed_ = collapsed;
    setFixedWidth(collapsed_ ? Metrics::collapsedWidth : Metrics::expandedWidth);
    // The width between the column's side margins: 216 - 24 = 192 expanded, 72 - 24 = 48
    // collapsed. Expanded entries fill it, while collapsed ones take their own 44 and are centred.
    const int inner =
        (collapsed_ ? Metrics::collapsedWidth : Metrics::expandedWidth) - 2 * Metrics::paddingX;
    for (MenuItem *item : std::as_const(items_)) {
        // Comes before the width is set, because sizeHint() depends on the entry's collapsed
        // state.
        item->setCollapsed(collapsed_);
        if (collapsed_)
            item->setFixedWidth(item->sizeHint().width());
        else
            item->setFixedWidth(inner);
    }
    if (account_ != nullptr) {
        account_->setCollapsed(collapsed_);
        if (collapsed_)
            account_->setFixedWidth(account_->sizeHint().width());
        else
            account_->setFixedWidth(inner);
    }
    section_->setVisible(!collapsed_);
    toggle_->setText(
        theme::symbolText(theme::SymbolStyle::Rounded,
                          collapsed_ ? theme::symbols::chevronRight : theme::symbols::chevronLeft,
                          collapsed_ ? QStringLiteral("›") : QStringLiteral("‹")));
    // The tip names what a click will do, not the present state. It doubles as the accessible
    // name, since the button's text is only an arrow glyph.
    const QString tip = collapsed_ ? kExpandTooltip : kCollapseTooltip;
    toggle_->setToolTip(tip);
    toggle_->setAccessibleName(tip);
    arrangeTop();
    update();
}

void DesktopSidebar::arrangeTop() {
    // The top's two forms hold the same widgets in another order, so its layout is redone.
    delete top_->layout();
    // A layout does not own its widgets: both titles and the toggle are children of top_ and
    // survive the deletion above. The old layout has to go first, because Qt refuses a second one
    // on the same widget. On the first call there is none, and deleting null does nothing.
    brandExpanded_->setVisible(!collapsed_);
    brandCollapsed_->setVisible(collapsed_);
    if (collapsed_) {
        auto *stack = new QVBoxLayout(top_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(brandCollapsed_, 0, Qt::AlignHCenter);
        stack->addWidget(toggle_, 0, Qt::AlignHCenter);
    } else {
        auto *row = new QHBoxLayout(top_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(brandExpanded_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(toggle_, 0, Qt::AlignVCenter);
    }
}

void DesktopSidebar::paintEvent(QPaintEvent *) {
    const theme::AppTheme &theme = theme::ThemeScope::themeOf(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.colorScheme.surface);
}

// --- SidebarShadow ------------------------------------------------------------------------

SidebarShadow::SidebarShadow(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarShadow"));
    // The strip lies over the page's left edge, so the pointer has to pass through to the controls
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(DesktopSidebar::Metrics::shadowOffset + DesktopSidebar::Metrics::shadowBlur);
}

void SidebarShadow::paintEvent(QPaintEvent *) {
    using M = DesktopSidebar::Metrics;
    // A blur of 16 around an edge moved 2 to the right: the edge sits at about half strength
    // and fades out over the blur.
    QLinearGradient fade(0, 0, width(), 0);
    const auto at = [](qreal alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); };
    // The constructor fixes the width at 2 + 16 = 18, so the edge falls at 2 / 18, about 0.11.
    // Opacity runs from 0.042 at the left to 0.035 at the edge, then about 0.01 at 0.47 of the
    // width (some 8 pixels in) and zero at the right, so the strip ends without a visible line.
    const qreal edge = qreal(M::shadowOffset) / width();
    fade.setColorAt(0, at(M::shadowOpacity * 0.6));
    fade.setColorAt(edge, at(M::shadowOpacity * 0.5));
    fade.setColorAt(edge + (1 - edge) * 0.4, at(M::shadowOpacity * 0.15));
    fade.setColorAt(1, at(0));
    QPainter painter(this);
    painter.fillRect(rect(), fade);
}

} // namespace velka::desktop
