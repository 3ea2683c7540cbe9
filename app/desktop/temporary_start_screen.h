#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velka::providers {
class CardSettings;
class ThemeModeProvider;
} // namespace velka::providers

namespace velka::theme {
class BrandTitle;
}

namespace velka::desktop {

// A sample of the fixed palette as the board will use it: two theme-card headers on ink and
// inkAlt, price lines in rise, fall and the unchanged colour on a quiet strip, a range bar.
class PalettePreview : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int gap = 12;
        static constexpr qreal radius = 12;
        static constexpr int headerPadding = 10;
        static constexpr int rowPadding = 12;
        static constexpr int rowGap = 6;
        static constexpr int trackHeight = 4;
    };

    explicit PalettePreview(QWidget *parent = nullptr);

    // The two sample cards: header (ink, inkAlt) and body (soft background).
    [[nodiscard]] QRect headerRect(int card) const;
    [[nodiscard]] QRect bodyRect(int card) const;
    [[nodiscard]] QRect trackRect(int card) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] int headerHeight() const;
    [[nodiscard]] int bodyHeight() const;
};

// The root's first screen until the update check and the sign-in gate take its place: the word
// mark, the appearance in effect, a sample of the fixed palette, and the way into the settings.
class TemporaryStartScreen : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int cardMaxWidth = 620;
        static constexpr int cardPadding = 32;
        static constexpr qreal cardRadius = 20;
        static constexpr int screenPadding = 32;
        static constexpr int afterHeader = 24;
        static constexpr int afterWelcome = 8;
        static constexpr int aroundDivider = 18;
        static constexpr int factColumnGap = 24;
        static constexpr int factRowGap = 10;
        static constexpr int beforePalette = 22;
        static constexpr int paletteLabelGap = 10;
        static constexpr int beforeActions = 24;
        static constexpr int chipPaddingX = 12;
        static constexpr int chipPaddingY = 5;
        static constexpr int actionGap = 8;
    };

    explicit TemporaryStartScreen(QWidget *parent = nullptr);

    [[nodiscard]] QLabel *welcomeLine() const { return welcome_; }
    [[nodiscard]] QLabel *themeValue() const { return themeValue_; }
    [[nodiscard]] QLabel *textSizeValue() const { return textSizeValue_; }
    [[nodiscard]] QPushButton *settingsButton() const { return settings_; }
    [[nodiscard]] QPushButton *fitButton() const { return fit_; }
    // The logical size that shows the whole card with the screen's margins, no scrolling.
    [[nodiscard]] QSize contentSizeToFit() const;
    [[nodiscard]] theme::BrandTitle *brandTitle() const { return brand_; }
    [[nodiscard]] QWidget *card() const { return card_; }
    [[nodiscard]] QWidget *palettePreview() const { return preview_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showValues();

    QPointer<providers::ThemeModeProvider> themeMode_;
    QPointer<providers::CardSettings> cardSettings_;
    QWidget *card_ = nullptr;
    theme::BrandTitle *brand_ = nullptr;
    QLabel *welcome_ = nullptr;
    QLabel *themeValue_ = nullptr;
    QLabel *textSizeValue_ = nullptr;
    QLabel *stocksValue_ = nullptr;
    QWidget *preview_ = nullptr;
    QPushButton *settings_ = nullptr;
    QPushButton *fit_ = nullptr;
};

} // namespace velka::desktop
