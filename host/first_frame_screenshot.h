#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace velka::host {

// Writes a PNG of the window once it is on the screen and has drawn, then quits the application
// (exit code 0 when the file was written, 2 otherwise). Used by the demo's --screenshot.
class FirstFrameScreenshot : public QObject {
    Q_OBJECT
public:
    FirstFrameScreenshot(QWidget *window, QString path);

private:
    void capture();

    QWidget *window_;
    QString path_;
};

} // namespace velka::host
