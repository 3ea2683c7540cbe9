#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

namespace velka::desktop {

class OverlayBarrier;

// How a panel or dialog sits over the root.
struct OverlayOptions {
    enum class Placement {
        Center, // a dialog: centred, fading and rising in
        Right,  // a side panel: full height at the right edge, sliding in
        Bottom, // a sheet: centred at the bottom edge, as high as its content, rising in
    };
    Placement placement = Placement::Center;
    QSize maxSize{760, 520}; // largest size of the content
    int margin = 24;         // least space between the content and the root's edges
    qreal radius = 16;       // corner radius of the content, for its shadow
    bool dismissible = true; // a click outside or Escape closes it
    // A centred dialog as high as its content asks for at its width (at most maxSize's height)
    // instead of maxSize, following its content as that changes.
    bool fitContentHeight = false;

    // A panel of the given width over the full height at the right edge, entering from one
    // full root width away.
    static OverlayOptions sidePanel(int width);
    // A sheet at most maxWidth wide and at most maxHeightShare of the root's height high,
    // rising from the bottom edge; it takes the height its content asks for.
    static OverlayOptions bottomSheet(int maxWidth, qreal maxHeightShare);
    qreal maxHeightShare = 1.0; // for a sheet
};

// One open panel or dialog. closed() is its completion: emitted once, with the result, as soon
// as it is closed; the content is deleted once it has left the screen.
class OverlayRoute : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] QWidget *content() const;
    [[nodiscard]] bool isOpen() const { return open_; }
    void close(const QVariant &result = {});

signals:
    void closed(const QVariant &result);

private:
    friend class OverlayHost;
    friend class OverlayBarrier;
    explicit OverlayRoute(QObject *parent) : QObject(parent) {}

    QPointer<OverlayBarrier> barrier_;
    // The widget it was opened from and that widget's ancestors, as they were then.
    QList<QPointer<const QWidget>> openedFrom_;
    bool open_ = true;
};

// The one overlay mechanism of the root: a dimming barrier over everything, the entering
// transition, closing by a click outside, and completion when closed. Every panel and dialog
// opens through it.
class OverlayHost : public QObject {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int enterMs = 200;
        static constexpr int panelEnterMs = 250; // a side panel's slide, on an ease-out cubic
        static constexpr int exitMs = 150;
        static constexpr int rise = 16; // how far a dialog rises while it fades in
    };
    // The barrier's dimming: black at 54 %, the same in both themes.
    static constexpr QRgb kBarrierColor = 0x000000;
    static constexpr qreal kBarrierOpacity = 0.54;
    // The soft shadow under a dialog: black, built up thinly ring by ring.
    static constexpr QRgb kShadowColor = 0x000000;
    static constexpr qreal kShadowRingOpacity = 0.018;
    static constexpr int kShadowRings = 12;
    static constexpr int kShadowDrop = 4;

    explicit OverlayHost(QWidget *root);
    ~OverlayHost() override;

    // The host of the root above widget; else the most recent live host.
    static OverlayHost *of(const QWidget *widget);

    // The barrier's accessible name: what activating it does.
    static inline const QString kBarrierName = QStringLiteral("닫기");

    // Shows content (reparented) over the root and gives it the keyboard focus. opener, when
    // given, is the widget the overlay was opened from (see closeRoutesOpenedFrom).
    OverlayRoute *open(QWidget *content, const OverlayOptions &options = {},
                       const QWidget *opener = nullptr);
    // Closes every open overlay opened from inside screen, or from inside an overlay that was:
    // what a screen opened goes when the screen goes.
    void closeRoutesOpenedFrom(const QWidget *screen);

    [[nodiscard]] QList<OverlayRoute *> openRoutes() const;
    [[nodiscard]] QWidget *root() const { return root_; }

    // Off: panels appear and leave at once (tests, screenshots).
    void setTransitionsEnabled(bool enabled) { transitionsEnabled_ = enabled; }
    [[nodiscard]] bool transitionsEnabled() const { return transitionsEnabled_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> root_;
    bool transitionsEnabled_ = true;
};

// Paints a centred dialog's own background: the theme's high surface container with the
// given corner radius over the whole widget.
void paintDialogSurface(QWidget *dialog, qreal radius);

} // namespace velka::desktop
