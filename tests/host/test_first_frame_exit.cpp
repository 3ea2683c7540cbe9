#include "first_frame_exit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace velka::host;

namespace {

class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

enum class Before { Nothing, ContentGrabbed, OtherWindowShown, ContentHiddenInShownWindow };

} // namespace

// The application quits with 0 on the turn after the content painted into a window on the
// screen, and only then; a paint that is no frame of that window does not count.
class FirstFrameExitTest : public QObject {
    Q_OBJECT

private slots:
    void quitsAfterTheContentsFirstFrame_data() {
        QTest::addColumn<Before>("before");
        QTest::newRow("shown at once") << Before::Nothing;
        QTest::newRow("content grabbed before the window is shown") << Before::ContentGrabbed;
        QTest::newRow("another window shown") << Before::OtherWindowShown;
        QTest::newRow("window shown with the content hidden") << Before::ContentHiddenInShownWindow;
    }

    void quitsAfterTheContentsFirstFrame() {
        QFETCH(Before, before);
        QWidget window;
        window.resize(320, 200);
        auto *layout = new QVBoxLayout(&window);
        auto *content = new QWidget(&window);
        layout->addWidget(content);
        auto *painted = new PaintCounter(content);
        (new QVBoxLayout(content))->addWidget(painted);
        QWidget other;
        other.resize(320, 200);

        FirstFrameExit exit(content);
        switch (before) {
        case Before::Nothing:
            break;
        case Before::ContentGrabbed:
            QVERIFY(!content->grab().isNull());
            QVERIFY(painted->paints > 0);
            break;
        case Before::OtherWindowShown:
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            QCoreApplication::processEvents();
            break;
        case Before::ContentHiddenInShownWindow:
            content->hide();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            QCOMPARE(painted->paints, 0);
            break;
        }
        QVERIFY(!exit.seen());

        // No turn of the loop between here and exec: the exit must come from inside it.
        painted->paints = 0;
        content->show();
        window.show();
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(exit.seen());
        QVERIFY(painted->paints > 0);
    }
};

QTEST_MAIN(FirstFrameExitTest)
#include "test_first_frame_exit.moc"
