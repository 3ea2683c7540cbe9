#pragma once

#include "themed_text.h"

#include <QWidget>

namespace velka::theme {

// The product's word mark: the "VK" badge and/or "Velka" with "Vel" in the brand blue.
class BrandTitle : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int badgeSize = 34;
        static constexpr qreal badgeRadius = 9;
        static constexpr int gap = 10;
        static constexpr qreal badgeTextSize = 13;
        static constexpr int weight = 800;
    };
    // Part of the mark, the same in both themes.
    static constexpr QRgb kBrandColor = 0x2563EB;
    static constexpr QRgb kBadgeTextColor = 0xFFFFFF;

    struct Options {
        QString suffix;
        TextLook style;
        bool showBadge = true;
        bool showText = true;

        // Badge and text, as the expanded sidebar shows it.
        static Options expandedSidebar();
        // The badge alone, for the collapsed sidebar.
        static Options collapsedSidebar();
        // "Velka PC" without the badge, for the sign-in screen.
        static Options signIn();
    };

    explicit BrandTitle(Options options, QWidget *parent = nullptr);

    [[nodiscard]] const Options &options() const { return options_; }
    // Where the badge and the text are drawn, in widget coordinates (empty when not shown).
    [[nodiscard]] QRect badgeRect() const;
    [[nodiscard]] QRect textRect() const;
    // The part of textRect that "Vel" takes.
    [[nodiscard]] QRect leadRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QFont badgeFont() const;
    [[nodiscard]] QString text() const;

    Options options_;
};

} // namespace velka::theme
