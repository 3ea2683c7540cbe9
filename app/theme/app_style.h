#pragma once

#include "app_theme.h"

#include <QPalette>
#include <QProxyStyle>
#include <QVariant>

namespace velka::theme {

// Sizes of the standard controls, in logical pixels.
struct ControlMetrics {
    static constexpr int buttonHeight = 40;
    static constexpr int compactButtonHeight = 36;
    static constexpr int buttonPadding = 24;
    static constexpr int textButtonPadding = 12;
    static constexpr int segmentPadding = 16;
    static constexpr int iconButtonSize = 40;
    static constexpr int sliderThumb = 20;
    static constexpr int sliderHalo = 40;
    static constexpr int sliderTrack = 4;
    static constexpr int sliderTick = 4;
    static constexpr int scrollBarExtent = 10;
    static constexpr int scrollBarThumb = 6;
    static constexpr int scrollBarMinLength = 32;
    static constexpr int focusRing = 2;
    static constexpr int toolTipPadding = 6;
};

// The one application style: standard controls (buttons, segmented selectors, icon buttons,
// sliders, scroll bars, tool tips) are painted here in the colours of the theme the widget
// sees, over Fusion for everything else.
class AppStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Which kind of button a QPushButton or QToolButton is: "filled", "tonal", "outlined",
    // "text" or "icon". A push button without one is outlined, or filled when it is the default.
    static constexpr char kButtonProperty[] = "velkaButton";
    // On an icon button over a coloured strip: the IconColor (as an int) its icon and hover
    // layer take instead of the surface's. A role rather than a colour, so that the button
    // follows a theme switch without anyone setting it again.
    static constexpr char kIconColorProperty[] = "velkaIconColor";
    enum class IconColor { OnInk, TextTertiary };
    static QVariant iconColor(IconColor role) { return QVariant(int(role)); }
    // On a scroll area: its scroll bars float over the content instead of taking its width,
    // so that a fitted window shows whole columns whether or not the content scrolls.
    static constexpr char kOverlayScrollBarsProperty[] = "velkaOverlayScrollBars";
    // Where a segment of a segmented selector sits: "first", "middle", "last" or "only".
    static constexpr char kSegmentProperty[] = "velkaSegment";
    // On a push button: the corner radius in logical pixels instead of a pill's round ends.
    static constexpr char kCornerRadiusProperty[] = "velkaCornerRadius";
    // On a push button: compact density, at least 36 high with half the side padding.
    static constexpr char kCompactProperty[] = "velkaCompact";

    AppStyle();

    // Makes it the application's style, once.
    static void install();

    // The palette standard controls read for a theme; every colour opaque.
    static QPalette paletteFor(const AppTheme &theme);

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

private:
    void drawPushButton(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawIconButton(const QStyleOptionComplex *option, QPainter *painter,
                        const QWidget *widget) const;
    void drawSlider(const QStyleOptionComplex *option, QPainter *painter,
                    const QWidget *widget) const;
    void drawScrollBar(const QStyleOptionComplex *option, QPainter *painter,
                       const QWidget *widget) const;
};

// An opaque colour: layer laid over base at the given opacity.
QColor blend(const QColor &base, const QColor &layer, qreal opacity);

} // namespace velka::theme
