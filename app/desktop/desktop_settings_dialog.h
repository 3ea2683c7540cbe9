#pragma once

#include "desktop/alerts/alert_rules.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace velka::providers {
class CardSettings;
class ThemeModeProvider;
} // namespace velka::providers

namespace velka::desktop {

class OverlayRoute;
class SegmentedSelector;
class SettingRow;
class ToggleSwitch;

// The settings window: "화면" (theme, text size), "주도테마" (stocks per card) and "알림" (one
// switch per kind of desktop alert). Every control
// writes straight through to the preference objects, so each change shows at once everywhere,
// this dialog included; there is nothing to save or cancel.
class DesktopSettingsDialog : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int maxWidth = 760;
        static constexpr int maxHeight = 520;
        static constexpr int margin = 24; // to the window's edges
        static constexpr qreal radius = 16;
        static constexpr int navWidth = 190;
        static constexpr int navPadding = 12;
        static constexpr int navSpacing = 4;
        static constexpr int navEntryHeight = 44;
        static constexpr qreal navRadius = 10;
        static constexpr int navIcon = 20;
        static constexpr qreal navLabel = 14;
        static constexpr int closeIcon = 22;
        static constexpr int headerTop = 16;
        static constexpr int headerRight = 16;
        static constexpr int headerBottom = 14;
        static constexpr int headingGap = 6;  // under the section heading
        static constexpr int markGap = 10;    // between a "가" and the slider
        static constexpr int navInset = 14;   // icon from the entry's left edge
        static constexpr int navIconGap = 12; // icon to label
        static constexpr int contentPaddingX = 28;
        static constexpr int contentPaddingY = 22;
        static constexpr int sliderWidth = 280;    // beside the text
        static constexpr int sliderMinWidth = 120; // below it, in a narrow window
        static constexpr qreal smallMark = 12;
        static constexpr qreal largeMark = 20;
    };

    enum class Section { Display, LeadingThemes, Alerts };

    explicit DesktopSettingsDialog(QWidget *parent = nullptr);

    // Opens a new dialog over the root that context lives in; it starts at "화면".
    static OverlayRoute *open(QWidget *context);

    [[nodiscard]] Section selectedSection() const { return section_; }
    void selectSection(Section section);

    [[nodiscard]] static QString sectionLabel(Section section);

    // The parts a user acts on, by what they show.
    [[nodiscard]] QAbstractButton *sectionEntry(Section section) const;
    [[nodiscard]] QToolButton *closeButton() const { return close_; }
    [[nodiscard]] SegmentedSelector *themeSelector() const { return themeSelector_; }
    [[nodiscard]] QSlider *textSizeSlider() const { return textSizeSlider_; }
    [[nodiscard]] SettingRow *textSizeRow() const { return textSizeRow_; }
    [[nodiscard]] SegmentedSelector *stocksSelector() const { return stocksSelector_; }
    // The switch of one kind of alert; null outside "알림".
    [[nodiscard]] ToggleSwitch *alertSwitch(alerts::AlertKind kind) const;
    [[nodiscard]] QList<SettingRow *> rows() const;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildRows();
    void buildAlertRows();
    void addRow(SettingRow *row);
    void sync();

    QPointer<providers::ThemeModeProvider> themeMode_;
    QPointer<providers::CardSettings> cardSettings_;
    Section section_ = Section::Display;

    QToolButton *close_ = nullptr;
    QList<QAbstractButton *> entries_;
    QScrollArea *scroll_ = nullptr;
    QWidget *page_ = nullptr;
    QVBoxLayout *pageLayout_ = nullptr;
    QLabel *heading_ = nullptr;
    QList<SettingRow *> rows_;

    SegmentedSelector *themeSelector_ = nullptr;
    QSlider *textSizeSlider_ = nullptr;
    SettingRow *textSizeRow_ = nullptr;
    SegmentedSelector *stocksSelector_ = nullptr;
    QList<std::pair<alerts::AlertKind, ToggleSwitch *>> alertSwitches_;
};

} // namespace velka::desktop
