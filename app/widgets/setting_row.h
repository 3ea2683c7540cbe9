#pragma once

#include <QWidget>

class QLabel;

namespace velka::desktop {

// One setting: its title over a description at the left and its control at the right, both
// vertically centred; where the width cannot hold both, the control moves below the text.
// An unnamed control takes the title and description as its accessible name and description.
class SettingRow : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int padding = 14;       // above and below
        static constexpr int gap = 16;           // between text and control on one line
        static constexpr int stackedGap = 10;    // between text and the control below it
        static constexpr int descriptionGap = 3; // between title and description
        static constexpr int minTextWidth = 200; // narrower than this, the control moves down
        static constexpr qreal titleSize = 14.5;
    };

    SettingRow(const QString &title, const QString &description, QWidget *control,
               QWidget *parent = nullptr);

    [[nodiscard]] QLabel *titleLabel() const { return title_; }
    [[nodiscard]] QLabel *descriptionLabel() const { return description_; }
    [[nodiscard]] QWidget *control() const { return control_; }
    [[nodiscard]] bool isStacked() const { return stacked_; }

    void setDescription(const QString &text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Placement {
        bool stacked;
        QRect title, description, control;
        int height;
    };
    [[nodiscard]] Placement place(int width) const;
    void arrange();

    QLabel *title_;
    QLabel *description_;
    QWidget *control_;
    bool stacked_ = false;
    bool describesControl_ = false; // the control's accessible description is the row's
};

} // namespace velka::desktop
