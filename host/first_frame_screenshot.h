#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace velka::host {

// Writes a PNG of the window once it is on the screen and has drawn, then quits the application
// (exit code 0 when the file was written, 2 otherwise). Used by the demo's --screenshot.
class FirstFrameScreenshot : public QObject {
    Q_OBJECT
public:
    // settled tells whether the window has reached its place; the picture waits for it.
    FirstFrameScreenshot(QWidget *window, QString path, std::function<bool()> settled);

private:
    void capture();

    QWidget *window_;
    QString path_;
    std::function<bool()> settled_;
};

} // namespace velka::host
