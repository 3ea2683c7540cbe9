#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velka::theme {
class BrandTitle;
}

namespace velka::desktop {

class AccountMenu;

// One entry of the sidebar's menu: icon and label side by side, or the icon alone with the
// label as its tooltip when the sidebar is collapsed.
class MenuItem : public QAbstractButton {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int iconExpanded = 19;
        static constexpr int iconCollapsed = 20;
        static constexpr int gap = 12;
        static constexpr int paddingX = 12;
        static constexpr int paddingY = 11;
        static constexpr qreal radius = 10;
        static constexpr qreal labelSize = 14;
        static constexpr int labelWeightSelected = 700;
        static constexpr int labelWeight = 500;
    };
    // The selected background under the light theme; the dark theme takes accentSoft.
    static constexpr QRgb kSelectedLight = 0x273449;

    MenuItem(char32_t icon, const QString &label, QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return label_; }
    [[nodiscard]] bool selected() const { return selected_; }
    void setSelected(bool selected);
    [[nodiscard]] bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

    // The colours it paints with under the theme it sees now.
    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    [[nodiscard]] QFont labelFont() const;

    char32_t icon_;
    QString label_;
    bool selected_ = false;
    bool collapsed_ = false;
};

// The column at the left of the signed-in window: the brand, the menu, the collapse toggle
// and the account button at the foot.
class DesktopSidebar : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int expandedWidth = 216;
        static constexpr int collapsedWidth = 72;
        static constexpr int paddingX = 12;
        static constexpr int paddingTop = 16;
        static constexpr int paddingBottom = 12;
        static constexpr int itemSpacing = 4;
        static constexpr int toggleIcon = 20;
        static constexpr qreal sectionLabelSize = 11.5;
        // The soft shadow cast on the page beside it.
        static constexpr qreal shadowOpacity = 0.07;
        static constexpr int shadowOffset = 2;
        static constexpr int shadowBlur = 16;
    };
    static inline const QString kSectionLabel = QStringLiteral("시장");
    static inline const QString kExpandTooltip = QStringLiteral("메뉴 펼치기");
    static inline const QString kCollapseTooltip = QStringLiteral("메뉴 접기");
    static inline const QString kMenuName = QStringLiteral("메뉴");

    struct Entry {
        char32_t icon;
        QString label;
    };

    // account: the account button, which the sidebar takes over and keeps in step with its
    // width.
    DesktopSidebar(const QList<Entry> &entries, const QString &selected,
                   std::function<void(const QString &)> onSelect, AccountMenu *account,
                   bool collapsed, std::function<void()> onToggle, QWidget *parent = nullptr);

    [[nodiscard]] bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    [[nodiscard]] QString selected() const { return selected_; }
    void setSelected(const QString &label);

    [[nodiscard]] MenuItem *item(const QString &label) const;
    [[nodiscard]] QList<MenuItem *> items() const { return items_; }
    [[nodiscard]] QToolButton *toggleButton() const { return toggle_; }
    [[nodiscard]] AccountMenu *accountMenu() const { return account_; }
    [[nodiscard]] theme::BrandTitle *brand() const;
    [[nodiscard]] QLabel *sectionLabel() const { return section_; }
    // The entries' holder: a list of page tabs for assistive tools.
    [[nodiscard]] QWidget *menu() const { return menu_; }
    // The widgets Tab visits in the sidebar before the page: the toggle, then the entries.
    [[nodiscard]] QList<QWidget *> leadingTabStops() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void arrangeTop();

    std::function<void(const QString &)> onSelect_;
    std::function<void()> onToggle_;
    QString selected_;
    bool collapsed_;

    QVBoxLayout *column_;
    QWidget *top_;
    theme::BrandTitle *brandExpanded_;
    theme::BrandTitle *brandCollapsed_;
    QToolButton *toggle_;
    QLabel *section_;
    QWidget *menu_;
    QList<MenuItem *> items_;
    AccountMenu *account_;
};

// The sidebar's shadow, laid over the left edge of the page beside it.
class SidebarShadow : public QWidget {
    Q_OBJECT

public:
    explicit SidebarShadow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velka::desktop
