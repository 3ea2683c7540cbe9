#pragma once

#include "desktop/update/update_installation.h"
#include "models/app_update.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velka::desktop {

class LinearProgressBar;
class OverlayRoute;

// Offers a found update and installs it: downloads and verifies the archive, unpacks it and
// hands over to the apply step, which ends the application. While busy it shows the progress
// and offers nothing; a failure brings the question back with a message under it.
class UpdateDialog : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        static constexpr int width = 340;
        static constexpr qreal radius = 28;
        static constexpr int padding = 24;
        static constexpr int titleGap = 16;    // under the title
        static constexpr int errorGap = 12;    // between the question and the error
        static constexpr int progressGap = 20; // between the text and the bar
        static constexpr int actionsGap = 24;  // above the actions
        static constexpr int actionSpacing = 8;
        static constexpr int margin = 24; // to the window's edges
    };

    static inline const QString kTitle = QStringLiteral("새 버전이 있습니다");
    static inline const QString kBusyText =
        QStringLiteral("업데이트 중입니다. 끝나면 앱이 다시 시작됩니다.");
    static inline const QString kReadOnlyText =
        QStringLiteral("앱 폴더에 쓸 수 없습니다. 설치 파일로 다시 설치해 주세요.");
    static inline const QString kFailedText =
        QStringLiteral("업데이트하지 못했습니다. 잠시 후 다시 시도해 주세요.");
    static inline const QString kLaterLabel = QStringLiteral("나중에");
    static inline const QString kUpdateLabel = QStringLiteral("업데이트");

    UpdateDialog(const models::AppUpdate &update, bool autoStart, UpdateInstallation installation,
                 QWidget *parent = nullptr);

    // Opens the dialog over the root that context lives in; neither a click outside nor Escape
    // closes it. None without a root.
    static OverlayRoute *open(QWidget *context, const models::AppUpdate &update, bool autoStart,
                              UpdateInstallation installation = UpdateInstallation::running());

    // The question for a version: its build number is not shown.
    static QString questionText(const QString &version);

    // Starts installing: checks the folder, downloads, records the attempt, applies.
    void start();

    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] std::optional<double> progress() const { return progress_; }
    [[nodiscard]] std::optional<QString> error() const { return error_; }

    [[nodiscard]] QLabel *messageLabel() const { return message_; }
    [[nodiscard]] QLabel *errorLabel() const { return errorLabel_; }
    [[nodiscard]] QPushButton *laterButton() const { return later_; }
    [[nodiscard]] QPushButton *updateButton() const { return update_; }
    [[nodiscard]] LinearProgressBar *progressBar() const { return bar_; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fail(const QString &message);
    void downloaded(const QString &workFolder);
    void sync();

    models::AppUpdate offer_;
    UpdateInstallation installation_;
    bool busy_ = false;
    std::optional<double> progress_ = 0.0;
    std::optional<QString> error_;

    QLabel *message_;
    QLabel *errorLabel_;
    QWidget *barBox_;
    LinearProgressBar *bar_;
    QWidget *actions_;
    QPushButton *later_;
    QPushButton *update_;
};

} // namespace velka::desktop
