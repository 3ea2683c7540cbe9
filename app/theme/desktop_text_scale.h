#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace velka::providers {
class CardSettings;
}

namespace velka::theme {

// Applies the text size to everything below one widget (the root, and with it every dialog and
// panel opened over it): the factor is the platform's own text scale times the chosen step.
class DesktopTextScale : public QObject {
    Q_OBJECT

public:
    DesktopTextScale(QWidget *child, providers::CardSettings *settings);
    ~DesktopTextScale() override;

    static DesktopTextScale *of(const QWidget *widget);
    // The factor for widget; 1 where no text scale applies.
    static qreal factorOf(const QWidget *widget);

    [[nodiscard]] qreal factor() const;
    [[nodiscard]] qreal ambientFactor() const { return ambient_; }
    // The platform's accessibility text scale; read from the system, set directly by tests.
    void setAmbientFactor(qreal factor);

    // Windows' "Text size" setting as a factor (1 to 2.25); 1 where the system has none.
    static qreal platformAmbientFactor();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QPointer<QWidget> child_;
    QPointer<providers::CardSettings> settings_;
    qreal ambient_ = 1.0;
    qreal applied_ = 0.0;
};

} // namespace velka::theme
