/*
 * Gives buttons, horizontal sliders, scroll bars and tooltips a flat material look and leaves the
 * rest to Fusion through QProxyStyle. Once install has set the style on the application, Qt calls
 * polish for each widget, asks the size and sub-control methods for geometry, and then calls the
 * draw methods, which hand over to one painter per control. Those painters take their colours from
 * the theme that ThemeScope finds for the widget, while dynamic properties on the widget choose
 * the variant. Slider and scroll bar painters reuse subControlRect, so what is painted matches
 * what the mouse hits.
 */
#include "app_style.h"

#include "theme_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace velka::theme {

namespace {

// Marks a widget whose cursor was set by polish, so that unpolish takes back that cursor and
// leaves one the widget chose itself.
constexpr char kOwnCursorProperty[] = "velka.styleCursor";

// Opacities of the material state layers.
constexpr qreal kHoverLayer = 0.08;
constexpr qreal kPressLayer = 0.12;
// The two disabled values are mixed into the surface colour with blend and give opaque colours,
// whereas the hover and press layers are painted translucent over what is already there.
constexpr qreal kDisabledContainer = 0.12;
constexpr qreal kDisabledContent = 0.38;

// Variants of a push button. Icon gets the same colours as Text here; a tool button marked "icon"
// does not pass through this enum but goes to drawIconButton.
enum class ButtonKind { Filled, Tonal, Outlined, Text, Icon, Segment };

// Picks the variant by precedence: the segment property, then a known name in the button property,
// then the option's own features, and Outlined when nothing matches. An unknown name is not an
// error, it simply falls through to the features.
ButtonKind buttonKind(const QWidget *widget, const QStyleOption *option) {
    if (widget != nullptr) {
        // Being set is enough to make a segment; the value, such as "first" or "last", matters
        // later when the corners are chosen.
        if (widget->property(AppStyle::kSegmentProperty).isValid())
            return ButtonKind::Segment;
        const QString kind = widget->property(AppStyle::kButtonProperty).toString();
        if (kind == QLatin1String("filled"))
            return ButtonKind::Filled;
        if (kind == QLatin1String("tonal"))
            return ButtonKind::Tonal;
        if (kind == QLatin1String("text"))
            return ButtonKind::Text;
        if (kind == QLatin1String("icon"))
            return ButtonKind::Icon;
        if (kind == QLatin1String("outlined"))
            return ButtonKind::Outlined;
    }
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
        // Tested before Flat, so a button that is both default and flat is filled.
        if (button->features & QStyleOptionButton::DefaultButton)
            return ButtonKind::Filled;
        if (button->features & QStyleOptionButton::Flat)
            return ButtonKind::Text;
    }
    return ButtonKind::Outlined;
}

// Tells the icon buttons this style sizes and paints itself from ordinary tool buttons, which stay
// with Fusion. Sizing and drawing both ask here, so the two agree.
bool isVelkaIconButton(const QWidget *widget) {
    return widget != nullptr &&
           widget->property(AppStyle::kButtonProperty).toString() == QLatin1String("icon");
}

// Replaces the alpha instead of multiplying it, so the result has exactly the given opacity
// whatever the colour had before.
QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// A rectangle with the chosen corners rounded.
QPainterPath roundedPath(const QRectF &rect, qreal radius, bool left, bool right) {
    QPainterPath path;
    // Held to half the shorter side so that opposite arcs cannot overlap: a radius of 50 on an 80
    // by 36 box becomes 18.
    const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    path.moveTo(rect.left() + (left ? r : 0), rect.top());
    path.lineTo(rect.right() - (right ? r : 0), rect.top());
    // The outline runs clockwise from the top left. arcTo counts angles counter-clockwise from
    // three o'clock, so each corner starts at its own angle and sweeps -90; a square corner is
    // just the meeting of two lines.
    if (right)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - (right ? r : 0));
    if (right)
        path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + (left ? r : 0), rect.bottom());
    if (left)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(rect.left(), rect.top() + (left ? r : 0));
    if (left)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

// Needs both flags, so a focus ring appears after moving with the keyboard but not merely because
// a click gave the control focus.
bool keyboardFocus(const QStyleOption *option) {
    return (option->state & QStyle::State_HasFocus) &&
           (option->state & QStyle::State_KeyboardFocusChange);
}

} // namespace

// Paints layer over base at the given opacity and returns the opaque result; the alpha of both
// inputs is ignored. There is no clamp, so opacity has to stay within 0..1. White under black at
// 0.12 gives 255 - 30.6, rounded to 224, per channel.
QColor blend(const QColor &base, const QColor &layer, qreal opacity) {
    const auto mix = [opacity](int b, int l) { return qRound(b + (l - b) * opacity); };
    return QColor(mix(base.red(), layer.red()), mix(base.green(), layer.green()),
                  mix(base.blue(), layer.blue()));
}

// QProxyStyle takes ownership of the Fusion style it wraps, so nothing here has to delete it.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Calling it again does nothing while an AppStyle is in place. QApplication takes ownership of the
// style passed to setStyle.
void AppStyle::install() {
    if (qobject_cast<AppStyle *>(QApplication::style()) == nullptr)
        QApplication::setStyle(new AppStyle);
}

// Translates the theme into a QPalette for controls that read their colours from one, such as
// those Fusion draws. The roles are first set for all colour groups, then some are overridden for
// the disabled group; the other way round, the general pass would wipe out the disabled colours.
QPalette AppStyle::paletteFor(const AppTheme &theme) {
    const ColorScheme &c = theme.colorScheme;
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, theme.scaffoldBackground);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, c.surface);
    set(QPalette::AlternateBase, c.surfaceContainerHighest);
    set(QPalette::ToolTipBase, c.inverseSurface);
    set(QPalette::ToolTipText, c.onInverseSurface);
    set(QPalette::PlaceholderText, c.onSurfaceVariant);
    set(QPalette::Text, c.onSurface);
    set(QPalette::Button, c.surface);
    set(QPalette::ButtonText, c.onSurface);
    set(QPalette::BrightText, c.onPrimary);
    set(QPalette::Light, c.surface);
    set(QPalette::Midlight, c.outlineVariant);
    set(QPalette::Mid, c.outline);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.shadow);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.primary);

    // An opaque mix rather than a translucent colour, so disabled text looks the same whichever
    // background it lands on.
    const QColor disabledText = blend(c.surface, c.onSurface, kDisabledContent);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    // Disabled buttons and disabled selections share the same faint fill, matching the one
    // drawPushButton gives a disabled container.
    palette.setColor(QPalette::Disabled, QPalette::Button,
                     blend(c.surface, c.onSurface, kDisabledContainer));
    palette.setColor(QPalette::Disabled, QPalette::Highlight,
                     blend(c.surface, c.onSurface, kDisabledContainer));
    return palette;
}

void AppStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    // Without WA_Hover these widgets would not be repainted when the pointer enters or leaves, and
    // the hover layers would appear late or linger.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QSlider *>(widget) ||
        qobject_cast<QScrollBar *>(widget))
        widget->setAttribute(Qt::WA_Hover);
    // Clickable controls show the hand, as the rest of the desktop's web-like screens do.
    if ((qobject_cast<QAbstractButton *>(widget) || qobject_cast<QSlider *>(widget)) &&
        !widget->testAttribute(Qt::WA_SetCursor)) {
        // Reached only when the widget has no cursor of its own yet, so an explicit choice made
        // before polishing is kept. Scroll bars keep the normal arrow.
        widget->setCursor(Qt::PointingHandCursor);
        widget->setProperty(kOwnCursorProperty, true);
    }
}

void AppStyle::unpolish(QWidget *widget) {
    // Undoes the cursor only when polish had set it, which keeps a later polish by this or another
    // style free to decide again.
    if (widget->property(kOwnCursorProperty).toBool()) {
        widget->unsetCursor();
        // Setting an invalid QVariant removes a dynamic property altogether.
        widget->setProperty(kOwnCursorProperty, QVariant());
    }
    QProxyStyle::unpolish(widget);
}

// Returns the fixed sizes that the geometry and drawing code below also uses, so Qt's own layout
// and mouse handling work with the same numbers as the painters.
int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                          const QWidget *widget) const {
    switch (metric) {
    case PM_SliderLength:
        return ControlMetrics::sliderThumb;
    case PM_SliderThickness:
    case PM_SliderControlThickness:
        // The slider is as thick as its halo rather than its track, which leaves room for the
        // circle drawn around the thumb on hover and press.
        return ControlMetrics::sliderHalo;
    case PM_SliderTickmarkOffset:
        return 0;
    case PM_ScrollBarExtent:
        return ControlMetrics::scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return ControlMetrics::scrollBarMinLength;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // Button contents stay still when pressed; the press layer shows the state instead.
        return 0;
    case PM_ToolTipLabelFrameWidth:
        return ControlMetrics::toolTipPadding;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const {
    switch (hint) {
    case SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton; // a click on the track moves the thumb there
    case SH_Slider_PageSetButtons:
        // The left button already jumps to the clicked position, so no button is left to move the
        // slider by pages.
        return Qt::NoButton;
    case SH_ScrollBar_Transient:
        // Walks up through the parents, so the property can be set once on a container and reaches
        // the scroll bars inside it. A false value on the way does not stop the search; if no
        // ancestor says true, the base style decides.
        for (const QWidget *at = widget; at != nullptr; at = at->parentWidget())
            if (at->property(kOverlayScrollBarsProperty).toBool())
                return true;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    case SH_ScrollBar_ContextMenu:
        return false;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return false;
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ToolTip_WakeUpDelay:
        return 500; // a cut name or label shows in full after half a second of hovering
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

// Adds the padding that the painters expect around the contents and enforces minimum sizes. Types
// and widgets not handled here break out of the switch and get Fusion's size.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                 const QWidget *widget) const {
    switch (type) {
    case CT_PushButton: {
        const ButtonKind kind = buttonKind(widget, option);
        const int padding = kind == ButtonKind::Text      ? ControlMetrics::textButtonPadding
                            : kind == ButtonKind::Segment ? ControlMetrics::segmentPadding
                                                          : ControlMetrics::buttonPadding;
        // Compact buttons add the padding once, half of it on each side, where the normal size
        // adds it twice. Both heights are minimums, so a large font still makes the button grow.
        if (widget != nullptr && widget->property(kCompactProperty).toBool())
            return QSize(size.width() + padding,
                         qMax(ControlMetrics::compactButtonHeight, size.height() + 8));
        return QSize(size.width() + 2 * padding,
                     qMax(ControlMetrics::buttonHeight, size.height() + 16));
    }
    case CT_ToolButton:
        // Square, from the longer side of the contents plus 8 pixels on each side, so the round
        // hover layer has equal room in both directions.
        if (isVelkaIconButton(widget)) {
            const int side =
                qMax(ControlMetrics::iconButtonSize, qMax(size.width(), size.height()) + 16);
            return QSize(side, side);
        }
        break;
    case CT_Slider:
        if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
            slider != nullptr && slider->orientation == Qt::Horizontal)
            return QSize(qMax(size.width(), 120), ControlMetrics::sliderHalo);
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// Says where the parts of sliders and scroll bars lie. Qt uses these rectangles for mouse handling
// and the painters below use them for drawing, so a change here moves both together.
QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                               SubControl subControl, const QWidget *widget) const {
    if (control == CC_Slider) {
        const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (slider != nullptr && slider->orientation == Qt::Horizontal) {
            const QRect rect = slider->rect;
            const int thumb = ControlMetrics::sliderThumb;
            switch (subControl) {
            case SC_SliderGroove:
                // The whole widget counts as groove, so a click above or below the thin painted
                // track still reaches the slider.
                return rect;
            case SC_SliderHandle: {
                // The travel is the width less one thumb, which keeps the thumb inside at both
                // ends. On a slider 120 wide with a thumb of 20, value 50 of 0..100 puts its left
                // edge at 50; upsideDown counts from the other end.
                const int x = sliderPositionFromValue(slider->minimum, slider->maximum,
                                                      slider->sliderPosition, rect.width() - thumb,
                                                      slider->upsideDown);
                return QRect(rect.x() + x, rect.center().y() - thumb / 2, thumb, thumb);
            }
            default:
                return {};
            }
        }
    }
    if (control == CC_ScrollBar) {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (bar != nullptr) {
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const QRect rect = bar->rect;
            const int length = horizontal ? rect.width() : rect.height();
            const int range = bar->maximum - bar->minimum;
            // With no range to scroll, the thumb fills the whole length.
            int thumbLength = length;
            if (range > 0) {
                // At least 1, so a zero page step can neither divide by zero nor give a
                // meaningless share; 64 bits keep the product with the length from overflowing on
                // long documents.
                const qint64 page = qMax(1, bar->pageStep);
                // The thumb takes the share of the bar that the visible page takes of the whole
                // content: length 200, page 100 and range 300 give 200 * 100 / 400 = 50.
                thumbLength = static_cast<int>(qint64(length) * page / (range + page));
                // The lower bound is itself limited to the length, since on a very short bar the
                // minimum would otherwise exceed the maximum passed to qBound.
                thumbLength =
                    qBound(qMin(ControlMetrics::scrollBarMinLength, length), thumbLength, length);
            }
            // The thumb moves over what it leaves free. In the example above, position 150 of
            // 0..300 over 150 free pixels starts it at 75.
            const int start =
                sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                        length - thumbLength, bar->upsideDown);
            // Turns a span along the bar into a rectangle across its full thickness, so the cases
            // below need not know the orientation.
            const auto along = [&](int from, int span) {
                return horizontal ? QRect(rect.x() + from, rect.y(), span, rect.height())
                                  : QRect(rect.x(), rect.y() + from, rect.width(), span);
            };
            switch (subControl) {
            case SC_ScrollBarGroove:
                return rect;
            case SC_ScrollBarSlider:
                return along(start, thumbLength);
            case SC_ScrollBarSubPage:
                // The page areas meet the thumb without gaps: with a start of 75 and a thumb of 50
                // on 200 pixels, they are 0 to 75 and 125 to 200.
                return along(0, start);
            case SC_ScrollBarAddPage:
                return along(start + thumbLength, length - start - thumbLength);
            default:
                return {}; // no arrow buttons
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const {
    switch (element) {
    case PE_PanelTipLabel:
        // A plain fill with no frame, in the tooltip colour of the option's palette.
        painter->fillRect(option->rect, option->palette.toolTipBase());
        return;
    case PE_FrameFocusRect:
        // Our controls draw their own focus ring.
        if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QSlider *>(widget))
            return;
        // Other widgets keep Fusion's focus rectangle, since nothing here draws one for them.
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const {
    // Replaces the whole button, bevel, label and focus mark in one go. The cast is checked first
    // because the option of another type cannot be read as a button and goes to the base style.
    if (element == CE_PushButton && qstyleoption_cast<const QStyleOptionButton *>(option)) {
        drawPushButton(option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Sends a control to its own painter under the same conditions that subControlRect and
// sizeFromContents use. Handling a new case, such as vertical sliders, means changing them
// together, or the drawing and the mouse areas drift apart.
void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                  QPainter *painter, const QWidget *widget) const {
    if (control == CC_ToolButton && isVelkaIconButton(widget)) {
        drawIconButton(option, painter, widget);
        return;
    }
    if (control == CC_Slider) {
        const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (slider != nullptr && slider->orientation == Qt::Horizontal) {
            drawSlider(option, painter, widget);
            return;
        }
    }
    if (control == CC_ScrollBar && qstyleoption_cast<const QStyleOptionSlider *>(option)) {
        drawScrollBar(option, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Works in layers, from bottom to top: container, hover or press tint, outline, focus ring, then
// icon and text. The variant and the checked state choose the colours first, and the disabled
// state overrides them afterwards.
void AppStyle::drawPushButton(const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const {
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const ColorScheme &c = ThemeScope::themeOf(widget).colorScheme;
    const ButtonKind kind = buttonKind(widget, option);
    const bool enabled = option->state & State_Enabled;
    const bool checked = option->state & State_On;
    const bool pressed = option->state & State_Sunken;
    const bool hovered = (option->state & State_MouseOver) && enabled;

    // Zero alpha means no container: the steps below test for it and skip both the fill and the
    // disabled grey.
    QColor container = Qt::transparent;
    QColor content = c.primary;
    bool outlined = false;
    switch (kind) {
    case ButtonKind::Filled:
        container = c.primary;
        content = c.onPrimary;
        break;
    case ButtonKind::Tonal:
        container = c.secondaryContainer;
        content = c.onSecondaryContainer;
        break;
    case ButtonKind::Outlined:
        outlined = true;
        break;
    case ButtonKind::Text:
    case ButtonKind::Icon:
        break;
    case ButtonKind::Segment:
        outlined = true;
        container = checked ? c.secondaryContainer : QColor(Qt::transparent);
        content = checked ? c.onSecondaryContainer : c.onSurface;
        break;
    }
    if (!enabled) {
        // Only a button that had a fill keeps one when disabled; outlined and text buttons stay
        // see-through.
        if (container.alpha() != 0)
            container = blend(c.surface, c.onSurface, kDisabledContainer);
        content = blend(c.surface, c.onSurface, kDisabledContent);
    }

    // Segments round only their outer ends; a plain button is a pill.
    bool roundLeft = true, roundRight = true;
    if (kind == ButtonKind::Segment) {
        // The widget cannot be null here, because buttonKind returns Segment only after reading a
        // property from it. Values other than the three named leave both ends square, as a middle
        // segment needs.
        const QString at = widget->property(kSegmentProperty).toString();
        roundLeft = at == QLatin1String("first") || at == QLatin1String("only");
        roundRight = at == QLatin1String("last") || at == QLatin1String("only");
    }
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without the property the radius is half the height, which makes the pill; a given radius is
    // limited to the same value.
    const QVariant cornerRadius =
        widget != nullptr ? widget->property(kCornerRadiusProperty) : QVariant();
    const qreal radius =
        cornerRadius.isValid() ? qMin(cornerRadius.toReal(), box.height() / 2) : box.height() / 2;
    const QPainterPath shape = roundedPath(box, radius, roundLeft, roundRight);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (container.alpha() != 0)
        painter->fillPath(shape, container);
    // Tinted with the content colour so it shows on filled and empty containers alike. Press wins
    // over hover when both apply.
    if (enabled && (pressed || hovered))
        painter->fillPath(shape, withAlpha(content, pressed ? kPressLayer : kHoverLayer));
    if (outlined) {
        const QColor line = enabled ? c.outline : blend(c.surface, c.onSurface, kDisabledContainer);
        painter->setPen(QPen(line, 1));
        painter->setBrush(Qt::NoBrush);
        // The clip ends half a pixel before the box's right edge and so drops that line: for a
        // widget 100 wide the box ends at 99.5, its right line covers 99 to 100, and the clip
        // stops at 99.
        if (kind == ButtonKind::Segment && !roundRight) {
            // Neighbouring segments share one line: each draws its left edge, the last its right.
            painter->setClipRect(
                QRectF(box.left() - 1, box.top() - 1, box.width() + 0.5, box.height() + 2));
            painter->drawPath(shape);
            // Clipping goes off again so that the focus ring and the label are not cut by it.
            painter->setClipping(false);
        } else {
            painter->drawPath(shape);
        }
    }
    if (keyboardFocus(option)) {
        painter->setPen(QPen(c.primary, ControlMetrics::focusRing));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1.5 with a radius smaller by the same amount, which keeps the ring parallel to
        // the outline and inside the button.
        painter->drawPath(
            roundedPath(box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, roundLeft, roundRight));
    }

    if (button != nullptr) {
        painter->setPen(content);
        QRect textRect = option->rect;
        // Icon, gap and text are centred as one block: an icon of 16, a gap of 8 and a text of 60
        // make 84, so the icon starts 42 left of the centre. The gap disappears when there is no
        // text.
        if (!button->icon.isNull()) {
            const QSize iconSize = button->iconSize;
            const int textWidth = option->fontMetrics.horizontalAdvance(button->text);
            const int spacing = button->text.isEmpty() ? 0 : 8;
            const int total = iconSize.width() + spacing + textWidth;
            const int left = option->rect.center().x() - total / 2;
            const QRect iconRect(left, option->rect.center().y() - iconSize.height() / 2,
                                 iconSize.width(), iconSize.height());
            button->icon.paint(painter, iconRect, Qt::AlignCenter,
                               enabled ? QIcon::Normal : QIcon::Disabled);
            // The left edge has to be set before the width, because setLeft keeps the right edge
            // in place and would change a width set earlier.
            textRect.setLeft(iconRect.right() + spacing);
            textRect.setWidth(textWidth + 2);
        }
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
    }
    painter->restore();
}

// Paints a round hover or press layer, the focus ring and then the icon, or the button's text as a
// glyph when it has no icon.
void AppStyle::drawIconButton(const QStyleOptionComplex *option, QPainter *painter,
                              const QWidget *widget) const {
    const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    const AppTheme &theme = ThemeScope::themeOf(widget);
    const ColorScheme &c = theme.colorScheme;
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & State_Sunken;
    const bool hovered = (option->state & State_MouseOver) && enabled;
    const QVariant own = widget != nullptr ? widget->property(kIconColorProperty) : QVariant();
    QColor ownColor;
    if (own.isValid()) {
        // A number that matches no case leaves ownColor invalid, and the button then uses the
        // normal colours.
        switch (IconColor(own.toInt())) {
        case IconColor::OnInk:
            ownColor = theme.desktopPalette.onInk;
            break;
        case IconColor::TextTertiary:
            ownColor = theme.colors.textTertiary;
            break;
        }
    }
    // Disabled comes first, then the button's own colour, then checked. A button with its own
    // colour therefore looks the same checked or not.
    const QColor content = !enabled             ? blend(c.surface, c.onSurface, kDisabledContent)
                           : ownColor.isValid() ? ownColor
                           : (option->state & State_On) ? c.primary
                                                        : c.onSurfaceVariant;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int side = qMin(option->rect.width(), option->rect.height());
    const QRectF circle(option->rect.center().x() - side / 2.0 + 0.5,
                        option->rect.center().y() - side / 2.0 + 0.5, side, side);
    if (enabled && (pressed || hovered)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(ownColor.isValid() ? ownColor : c.onSurfaceVariant,
                                    pressed ? kPressLayer : kHoverLayer));
        painter->drawEllipse(circle);
    }
    if (keyboardFocus(option)) {
        painter->setPen(QPen(c.primary, ControlMetrics::focusRing));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (tool != nullptr) {
        if (!tool->icon.isNull()) {
            const QRect iconRect(QPoint(), tool->iconSize);
            // The content colour applies to a text glyph; an icon brings its own pixels and
            // changes through its Normal or Disabled mode.
            tool->icon.paint(painter,
                             iconRect.translated(option->rect.center() - iconRect.center()),
                             Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        } else {
            painter->setFont(tool->font);
            painter->setPen(content);
            painter->drawText(option->rect, Qt::AlignCenter, tool->text);
        }
    }
    painter->restore();
}

// Paints the track, the step dots, the halo and the focus ring first and the thumb last, so it
// covers the joint between the two track parts and any dot beneath it.
void AppStyle::drawSlider(const QStyleOptionComplex *option, QPainter *painter,
                          const QWidget *widget) const {
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    const ColorScheme &c = ThemeScope::themeOf(widget).colorScheme;
    const bool enabled = option->state & State_Enabled;
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    const qreal centreY = handle.center().y() + 0.5;
    const qreal thumb = ControlMetrics::sliderThumb;
    // The track's ends are the points the thumb's centre reaches at minimum and maximum, half a
    // thumb in from each side. The + 1 below is there because QRect::right() is the last pixel
    // inside, not the edge.
    const qreal left = slider->rect.left() + thumb / 2;
    const qreal right = slider->rect.right() + 1 - thumb / 2;
    const qreal at = handle.left() + thumb / 2;
    const qreal track = ControlMetrics::sliderTrack;

    const QColor active = enabled ? c.primary : blend(c.surface, c.onSurface, kDisabledContent);
    const QColor inactive =
        enabled ? c.secondaryContainer : blend(c.surface, c.onSurface, kDisabledContainer);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Draws a stretch of track with round caps reaching half the track's thickness beyond each
    // end; an empty stretch draws nothing, not even its caps.
    const auto bar = [&](qreal from, qreal to, const QColor &color) {
        if (to <= from)
            return;
        painter->setBrush(color);
        painter->drawRoundedRect(
            QRectF(from - track / 2, centreY - track / 2, to - from + track, track), track / 2,
            track / 2);
    };
    // The inactive part goes first so that the active part's cap lies over it where they meet.
    bar(at, right, inactive);
    bar(left, at, active);

    // One dot per step, as the material discrete slider shows.
    const int range = slider->maximum - slider->minimum;
    const int interval = slider->tickInterval > 0 ? slider->tickInterval : 0;
    // The order of the tests matters, as the division must not run with a zero interval. Over 50
    // steps, dots would crowd together and are left out: 0..100 by 10 shows 11 dots, by 1 none.
    if (interval > 0 && range > 0 && range / interval <= 50) {
        const qreal dot = ControlMetrics::sliderTick;
        for (int value = slider->minimum; value <= slider->maximum; value += interval) {
            // Uses the same span as the thumb's centre, so a dot sits where the thumb stops for
            // that value.
            const qreal x = left + (right - left) * (value - slider->minimum) / range;
            const bool onActive = x <= at;
            // Each dot is mixed from the track part beneath it, so it stands out on both sides of
            // the thumb.
            painter->setBrush(onActive ? blend(c.primary, c.onPrimary, 0.62)
                                       : blend(inactive, c.onSurfaceVariant, 0.38));
            painter->drawEllipse(QPointF(x, centreY), dot / 2, dot / 2);
        }
    }

    if (enabled && (option->state & (State_MouseOver | State_Sunken))) {
        // Hovering anywhere on the slider shows the light halo; the stronger one needs the thumb
        // itself to be held.
        const bool pressed =
            slider->activeSubControls & SC_SliderHandle && (option->state & State_Sunken);
        painter->setBrush(withAlpha(c.primary, pressed ? kPressLayer : kHoverLayer));
        painter->drawEllipse(QPointF(at, centreY), ControlMetrics::sliderHalo / 2.0,
                             ControlMetrics::sliderHalo / 2.0);
    }
    if (keyboardFocus(option)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(c.primary, ControlMetrics::focusRing));
        painter->drawEllipse(QPointF(at, centreY), thumb / 2 + 4, thumb / 2 + 4);
        // The thumb is drawn next and must not inherit the ring's outline.
        painter->setPen(Qt::NoPen);
    }
    painter->setBrush(active);
    painter->drawEllipse(QPointF(at, centreY), thumb / 2, thumb / 2);
    painter->restore();
}

// Draws just the thumb, with no groove or arrows, and makes it thicker and changes its colour
// while the pointer is over the bar or drags the thumb.
void AppStyle::drawScrollBar(const QStyleOptionComplex *option, QPainter *painter,
                             const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (bar->maximum <= bar->minimum)
        return; // nothing to scroll: no thumb
    const AppTheme &theme = ThemeScope::themeOf(widget);
    const bool hovered = option->state & State_MouseOver;
    const bool dragging =
        (bar->activeSubControls & SC_ScrollBarSlider) && (option->state & State_Sunken);
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int thickness = (hovered || dragging) ? ControlMetrics::scrollBarExtent - 2
                                                : ControlMetrics::scrollBarThumb;
    // Takes its place along the bar from subControlRect but is centred across it at its own
    // thickness. The 2 pixels trimmed at each end affect the drawing alone; the area that can be
    // grabbed stays whole.
    QRectF thumb = slider;
    if (horizontal) {
        thumb.setTop(slider.center().y() - thickness / 2.0 + 0.5);
        thumb.setHeight(thickness);
        thumb.adjust(2, 0, -2, 0);
    } else {
        thumb.setLeft(slider.center().x() - thickness / 2.0 + 0.5);
        thumb.setWidth(thickness);
        thumb.adjust(0, 2, 0, -2);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Dragging is tested first, since the pointer is usually over the bar as well while the thumb
    // is held.
    painter->setBrush(dragging  ? theme.colors.textTertiary
                      : hovered ? theme.colors.neutral
                                : theme.colors.border);
    painter->drawRoundedRect(thumb, thickness / 2.0, thickness / 2.0);
    painter->restore();
}

} // namespace velka::theme
