/*
 * Places two labels and a control by hand, without a QLayout. The arithmetic is all in place(),
 * which computes rectangles and a height for a given width and moves nothing. arrange() applies
 * that result at the current width, while heightForWidth() and the size hints report its height to
 * the parent, so the height asked for matches the placement. Whatever changes a child's size must
 * lead to both updateGeometry() and arrange().
 */
#include "setting_row.h"

#include "theme/themed_text.h"

#include <QEvent>
#include <QLabel>

namespace velka::desktop {

SettingRow::SettingRow(const QString &title, const QString &description, QWidget *control,
                       QWidget *parent)
    : QWidget(parent), title_(new QLabel(title, this)), description_(new QLabel(description, this)),
      control_(control) {
    title_->setObjectName(QStringLiteral("settingTitle"));
    description_->setObjectName(QStringLiteral("settingDescription"));
    title_->setWordWrap(true);
    description_->setWordWrap(true);
    theme::setTextLook(title_, {.role = theme::TextRole::TitleSmall,
                                .size = Metrics::titleSize,
                                .weight = 500,
                                .color = theme::TextColor::OnSurface});
    theme::setTextLook(description_, {.role = theme::TextRole::BodySmall,
                                      .color = theme::TextColor::OnSurfaceVariant});
    // The control must not be null; the row becomes its parent and so deletes it.
    control_->setParent(this);
    // Assistive tools read the control by the row's words unless it has its own.
    if (control_->accessibleName().isEmpty())
        control_->setAccessibleName(title);
    // Read before the description is set below, while it still tells whether the control brought
    // its own. setDescription() relies on it to leave such a description alone.
    describesControl_ = control_->accessibleDescription().isEmpty();
    if (describesControl_)
        control_->setAccessibleDescription(description);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    arrange();
}

void SettingRow::setDescription(const QString &text) {
    description_->setText(text);
    if (describesControl_)
        control_->setAccessibleDescription(text);
    // Asks the parent layout to measure again; arrange() then places the new text at once, even if
    // the row's size stays the same and no resize event follows.
    updateGeometry();
    arrange();
}

SettingRow::Placement SettingRow::place(int width) const {
    // A size hint may be smaller than an explicitly set minimum size, so the larger of the two
    // counts.
    const QSize controlHint = control_->sizeHint().expandedTo(control_->minimumSize());
    const bool controlFills = control_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    Placement p{};
    // A control 52 wide needs 200 + 16 + 52 = 268: at 268 the row stays on one line, at 267 it
    // stacks.
    p.stacked = width < Metrics::minTextWidth + Metrics::gap + controlHint.width();

    const int textWidth = p.stacked ? width : qMax(1, width - Metrics::gap - controlHint.width());
    const int titleHeight = title_->heightForWidth(textWidth);
    const int descriptionHeight =
        description_->text().isEmpty() ? 0 : description_->heightForWidth(textWidth);
    // Without a description the gap is dropped too, so the title alone is centred.
    const int textHeight =
        titleHeight + (descriptionHeight > 0 ? Metrics::descriptionGap : 0) + descriptionHeight;

    if (p.stacked) {
        const int controlWidth = controlFills ? width : qMin(width, controlHint.width());
        int y = Metrics::padding;
        p.title = QRect(0, y, width, titleHeight);
        y += titleHeight + Metrics::descriptionGap;
        p.description = QRect(0, y, width, descriptionHeight);
        // With a title of 20, a description of 30 and a control of 32, the text takes 53, the
        // control starts at 14 + 53 + 10 = 77 and the row is 123 high.
        y = Metrics::padding + textHeight + Metrics::stackedGap;
        p.control = QRect(0, y, controlWidth, controlHint.height());
        p.height = y + controlHint.height() + Metrics::padding;
        return p;
    }
    // The taller side sets the height and the other is centred against it. The same sizes give
    // inner 53, the control at 14 + 10 = 24 and a height of 81.
    const int inner = qMax(textHeight, controlHint.height());
    const int textTop = Metrics::padding + (inner - textHeight) / 2;
    p.title = QRect(0, textTop, textWidth, titleHeight);
    p.description =
        QRect(0, textTop + titleHeight + Metrics::descriptionGap, textWidth, descriptionHeight);
    p.control =
        QRect(width - controlHint.width(), Metrics::padding + (inner - controlHint.height()) / 2,
              controlHint.width(), controlHint.height());
    p.height = inner + 2 * Metrics::padding;
    return p;
}

void SettingRow::arrange() {
    const Placement p = place(width());
    stacked_ = p.stacked;
    title_->setGeometry(p.title);
    description_->setGeometry(p.description);
    control_->setGeometry(p.control);
}

int SettingRow::heightForWidth(int width) const {
    return place(width).height;
}

QSize SettingRow::sizeHint() const {
    // Exactly the narrowest width that place() still keeps on one line.
    const int width = Metrics::minTextWidth + Metrics::gap +
                      control_->sizeHint().expandedTo(control_->minimumSize()).width();
    return QSize(width, heightForWidth(width));
}

QSize SettingRow::minimumSizeHint() const {
    // 120 is less than the 216 that text and gap alone need on one line, so at that width the
    // height is the stacked one.
    const int width = qMax(control_->minimumSizeHint().width(), 120);
    return QSize(width, heightForWidth(width));
}

void SettingRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool SettingRow::event(QEvent *event) {
    // A label or the control changed its size (new text size, new text): measure again.
    if (event->type() == QEvent::LayoutRequest) {
        // Qt posts this event to the parent of a child that calls updateGeometry(). With no layout
        // to answer it, the row does so itself.
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

} // namespace velka::desktop
