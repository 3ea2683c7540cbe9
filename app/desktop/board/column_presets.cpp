/*
 * Builds one button per column count and, on a click, works out the window size for that count.
 * fit() gathers the current text scale, stocks per card and page height at the moment of the
 * click, lets fitContent turn them into a content size and hands that to fitWindowToPage.
 */
#include "column_presets.h"

#include "board_geometry.h"
#include "desktop/window_fitting.h"
#include "providers/card_settings.h"
#include "theme/app_style.h"
#include "theme/desktop_text_scale.h"
#include "theme/themed_text.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velka::desktop::board {

namespace {

constexpr int kButtonGap = 4;
constexpr int kButtonHeight = 28;

} // namespace

ColumnPresets::ColumnPresets(QWidget *page, QWidget *parent) : QWidget(parent), page_(page) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kButtonGap);
    for (int columns = kFirstColumns; columns <= kLastColumns; ++columns) {
        auto *button = new QPushButton(QString::number(columns) + QStringLiteral("열"), this);
        button->setObjectName(QStringLiteral("columns%1").arg(columns));
        button->setProperty(theme::AppStyle::kButtonProperty, QStringLiteral("outlined"));
        button->setToolTip(QStringLiteral("창을 %1열에 맞춤").arg(columns));
        button->setFixedHeight(kButtonHeight);
        theme::setTextLook(button, {.role = theme::TextRole::LabelMedium});
        // columns is captured by value because the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, columns] { fit(columns); });
        layout->addWidget(button);
        buttons_ << button;
    }
}

QPushButton *ColumnPresets::button(int columns) const {
    // button(2) reads index 0; a count outside the presets, such as 5, gives null.
    const int index = columns - kFirstColumns;
    return index >= 0 && index < buttons_.size() ? buttons_.at(index) : nullptr;
}

void ColumnPresets::fit(int columns) {
    // Once the page is destroyed its QPointer reads null, and this widget stands in for it.
    QWidget *page = page_ != nullptr ? page_.data() : this;
    const providers::CardSettings *settings = providers::CardSettings::of(page);
    const int stocks = settings != nullptr ? settings->stocksPerCard()
                                           : providers::CardSettings::kDefaultStocksPerCard;
    // A hidden strip takes no room in the layout, so it adds 0.
    const qreal above = aboveGrid_ != nullptr && aboveGrid_->isVisible() ? aboveGrid_->height() : 0;
    const FitContent wanted =
        fitContent(columns, theme::DesktopTextScale::factorOf(page), stocks, page->height(), above);
    fitWindowToPage(page, wanted.height, wanted.width);
}

} // namespace velka::desktop::board
