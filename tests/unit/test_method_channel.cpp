/*
 * Runs calls over a method channel within one process: a handler is set under a channel name,
 * MethodChannel invokes a method on it, and the reply reaches a callback once the event loop runs.
 * The tests share one channel name, so the handler is cleared after each of them. They follow
 * value types through the trip, tell the kinds of reply apart, and try damaged messages and a
 * caller that is deleted early.
 */
#include "method_channel.h"

#include <QSignalSpy>
#include <QTest>

using namespace velka::channel;

class MethodChannelTest : public QObject {
    Q_OBJECT

    // Calls and waits for the one reply; counts every reply that arrives.
    ChannelReply call(const QString &method, const QVariant &argument, int *replies) {
        MethodChannel channel(QString::fromLatin1(kWindowChannel));
        ChannelReply last;
        channel.invokeMethod(method, argument, this, [&](const ChannelReply &reply) {
            last = reply;
            ++*replies;
        });
        // QTRY_COMPARE leaves its function with a bare return on failure, which does not compile
        // where a value must be returned. The lambda gives it a void function, so after a timeout
        // the test is marked failed but call() still goes on.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(*replies, 1, 2000); }();
        // Lets the event loop run a little longer, so that a second reply would still be counted.
        QTest::qWait(20);
        return last;
    }

private slots:
    void cleanup() { setHandler(QString::fromLatin1(kWindowChannel), {}); }

    void valuesKeepTheirTypes_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("32-bit integer") << QVariant(qint32(800));
        QTest::newRow("real 800.0") << QVariant(800.0);
        QTest::newRow("64-bit integer") << QVariant(qint64(1) << 40);
        QTest::newRow("string") << QVariant(QStringLiteral("벨카"));
        QTest::newRow("null") << QVariant();
        QTest::newRow("list") << QVariant(QVariantList{1, 2.5, QStringLiteral("x")});
    }
    void valuesKeepTheirTypes() {
        QFETCH(QVariant, value);
        QVariant seen;
        // The handler records the argument and sends it back, so one call checks both directions.
        setHandler(QString::fromLatin1(kWindowChannel),
                   [&](const QString &, const QVariant &argument) {
                       seen = argument;
                       return ChannelReply::success(argument);
                   });
        int replies = 0;
        const ChannelReply reply = call(QStringLiteral("echo"), value, &replies);
        QCOMPARE(replies, 1);
        QCOMPARE(reply.kind, ChannelReply::Kind::Success);
        // Types are compared separately because QVariant's == treats the integer 800 and the real
        // 800.0 as equal.
        QCOMPARE(seen.metaType(), value.metaType());
        QCOMPARE(seen, value);
        QCOMPARE(reply.value.metaType(), value.metaType());
        QCOMPARE(reply.value, value);
    }

    void outcomesAreDistinct() {
        int replies = 0;
        QCOMPARE(call("fit", 1, &replies).kind, ChannelReply::Kind::NoHandler);

        setHandler(
            QString::fromLatin1(kWindowChannel), [](const QString &method, const QVariant &) {
                if (method == QLatin1String("fit"))
                    return ChannelReply::error("bad_size", "Invalid size", QVariantList{1, 2});
                return ChannelReply::notImplemented();
            });
        // call() waits for the count to be 1, so a count left from the previous call would end the
        // wait before the new reply arrives.
        replies = 0;
        const ChannelReply error = call("fit", 800.0, &replies);
        QCOMPARE(error.kind, ChannelReply::Kind::Error);
        QCOMPARE(error.code, QStringLiteral("bad_size"));
        QCOMPARE(error.details, QVariant(QVariantList{1, 2}));
        replies = 0;
        QCOMPARE(call("other", {}, &replies).kind, ChannelReply::Kind::NotImplemented);
    }

    void garbageFromTheServerIsAnError() {
        // A binary handler returns raw bytes without encodeReply, so the caller's decoding has to
        // cope with them.
        setBinaryHandler(QString::fromLatin1(kWindowChannel),
                         [](const QByteArray &) { return QByteArray("\x01\x02garbage"); });
        int replies = 0;
        const ChannelReply reply = call("compact", {}, &replies);
        QCOMPARE(reply.kind, ChannelReply::Kind::Error);
        QCOMPARE(reply.code, QStringLiteral("bad_reply"));
    }

    void decodersRejectTruncatedMessages() {
        const QByteArray callBytes = encodeCall("fit", QVariantList{800, 600});
        QString method;
        QVariant argument;
        QVERIFY(decodeCall(callBytes, &method, &argument));
        QVERIFY(!decodeCall(callBytes.left(callBytes.size() - 1), &method, &argument));
        const QByteArray replyBytes = encodeReply(ChannelReply::error("c", "m"));
        QVERIFY(decodeReply(replyBytes).has_value());
        QVERIFY(!decodeReply(replyBytes.left(replyBytes.size() - 2)).has_value());
        // A complete call message must not pass for a reply either.
        QVERIFY(!decodeReply(callBytes).has_value());
    }

    void callStillDeliveredButNoReplyAfterTheCallerIsGone() {
        int calls = 0;
        setHandler(QString::fromLatin1(kWindowChannel), [&](const QString &, const QVariant &) {
            ++calls;
            return ChannelReply::success();
        });
        int replies = 0;
        auto *caller = new QObject;
        // The channel object is a temporary that is gone after this statement, yet the call must
        // still reach the handler.
        MethodChannel(QString::fromLatin1(kWindowChannel))
            .invokeMethod("compact", {}, caller, [&](const ChannelReply &) { ++replies; });
        // Deleted before the event loop has run, so the reply finds its context object gone and
        // the callback must be dropped.
        delete caller;
        QTest::qWait(50);
        QCOMPARE(calls, 1);
        QCOMPARE(replies, 0);
    }
};

QTEST_GUILESS_MAIN(MethodChannelTest)
#include "test_method_channel.moc"
