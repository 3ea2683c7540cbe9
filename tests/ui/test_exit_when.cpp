// A run that ends by itself, on the real root as the host starts it: --exit-when-settled quits
// on the turn after the first frame painted once the sign-in screen has settled.

#include "main_desktop.h"
#include "method_channel.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Whether the content area was marked settled at each paint within it that reached the screen.
class SettledPaints : public QObject {
public:
    explicit SettledPaints(QWidget *content) : content_(content) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int settled = 0;
    int unsettled = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != content_ && !content_->isAncestorOf(widget))
            return false;
        (content_->property(velka::channel::kScreenSettledProperty).toBool() ? settled
                                                                             : unsettled)++;
        return false;
    }

private:
    QWidget *content_;
};

} // namespace

class ExitWhenTest : public QObject {
    Q_OBJECT

    QTemporaryDir preferences_;

private slots:
    void initTestCase() {
        QVERIFY(preferences_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_.path());
    }

    void settledSignInScreenEndsTheRun() {
        QWidget window;
        window.resize(960, 540);
        auto *content = new QWidget(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        QCOMPARE(velka::app::main(content, {QStringLiteral("--exit-when-settled")}), 0);
        SettledPaints paints(content);
        // Far beyond a start on any machine, and short of the option's own minute.
        QTimer::singleShot(30000, [] { QCoreApplication::exit(7); });
        window.show();

        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(content->property(velka::channel::kScreenSettledProperty).toBool());
        QVERIFY(paints.settled >= 1);
        auto *tagline = window.findChild<QLabel *>(QStringLiteral("gateTagline"));
        QVERIFY(tagline != nullptr && tagline->isVisible());
    }
};

QTEST_MAIN(ExitWhenTest)
#include "test_exit_when.moc"
