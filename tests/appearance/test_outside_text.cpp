// Outside text as the screens prepare it: one paragraph where one is shown, cut where a
// hostile length would be laid out for nothing, and tips that never read it as markup.
#include "theme/outside_text.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using velka::theme::kMaxShownLength;
using velka::theme::oneParagraph;
using velka::theme::plainToolTip;

namespace {

const QChar kEllipsis(0x2026);

} // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT

private slots:
    void oneParagraph_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString full(kMaxShownLength, u'가');
        QTest::newRow("ordinary") << QStringLiteral("삼성전자 [속보]  &")
                                  << QStringLiteral("삼성전자 [속보]  &");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line feed")
            << QStringLiteral("반도체\n장비") << QStringLiteral("반도체 장비");
        QTest::newRow("CR LF is one break")
            << QStringLiteral("반도체\r\n장비") << QStringLiteral("반도체 장비");
        QTest::newRow("LF CR is two") << QStringLiteral("a\n\rb") << QStringLiteral("a  b");
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a b");
        QTest::newRow("vertical tab and form feed")
            << QStringLiteral("a\vb\fc") << QStringLiteral("a b c");
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << QStringLiteral("a b");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a b c");
        QTest::newRow("tab stays") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("exactly the limit") << full << full;
        QTest::newRow("one over the limit") << full + u'나' << full + kEllipsis;
        QTest::newRow("hostile length")
            << QString(500'000, u'x') << QString(kMaxShownLength, u'x') + kEllipsis;
        QTest::newRow("break beyond the cut is gone")
            << full + QStringLiteral("\n") << full + kEllipsis;
        // An emoji across the limit is dropped whole, not halved.
        QTest::newRow("never half a character")
            << full.left(kMaxShownLength - 1) + QStringLiteral("\U0001F4C8끝")
            << full.left(kMaxShownLength - 1) + kEllipsis;
    }
    void oneParagraph() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(velka::theme::oneParagraph(text), shown);
    }

    // What a tip's label shows: the text as written, one line where it had one.
    void plainToolTip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("반도체") << QStringLiteral("반도체");
        QTest::newRow("bold") << QStringLiteral("<b>굵게</b>") << QStringLiteral("<b>굵게</b>");
        QTest::newRow("image") << QStringLiteral("<img src=\"file:///etc/hostname\">")
                               << QStringLiteral("<img src=\"file:///etc/hostname\">");
        QTest::newRow("entity") << QStringLiteral("&lt; &amp;") << QStringLiteral("&lt; &amp;");
        QTest::newRow("lines kept")
            << QStringLiteral("<i>로봇</i>\nHBM") << QStringLiteral("<i>로봇</i>\nHBM");
        // A blank line parts two paragraphs: both left to right.
        QTest::newRow("right-to-left first") << QStringLiteral("עדכון HBM\n\n\u200F반도체")
                                             << QStringLiteral("עדכון HBM\n\u200F반도체");
        QTest::newRow("hostile length")
            << QString(500'000, u'<') << QString(kMaxShownLength, u'<') + kEllipsis;
    }
    void plainToolTip() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString tip = velka::theme::plainToolTip(text);
        // A tip takes what might be rich text for rich text: so it must always be.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument document;
        document.setHtml(tip);
        QCOMPARE(document.toPlainText(), shown);
        // Laid out left to right, as every outside text is.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            QCOMPARE(block.textDirection(), Qt::LeftToRight);
    }
};

QTEST_MAIN(OutsideTextTest)
#include "test_outside_text.moc"
