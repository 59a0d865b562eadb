#include "NotificationInbox.h"

#include <QtTest>

class TestNotificationInbox : public QObject
{
    Q_OBJECT

private slots:
    // A burst from the server: a few wait, repeats are merged, a stop or a
    // disconnect outweighs a message, and the rest are counted in one line.
    void burstKeepsTheActions()
    {
        QStringList handed;
        NotificationInbox inbox([&handed](const UserNotification& n) { handed << n.message(); });
        const auto push = [&inbox](const QString& message, NotificationAction action) {
            UserNotification n;
            n.setMessage(message);
            n.setAction(action);
            inbox.push(n);
        };
        for (int i = 0; i < 1000; ++i)
            push(QString::number(i % 10), NotificationActionShow);
        push(QStringLiteral("стоп"), NotificationActionStopRecognition);
        push(QStringLiteral("ещё стоп"), NotificationActionStopRecognition);
        push(QStringLiteral("отключение"), NotificationActionDisconnect);
        QTest::ignoreMessage(QtWarningMsg, "Server notifications: 999 dropped, more came than can be shown");
        QTRY_COMPARE(handed, (QStringList{"0", "1", "отключение", "стоп"}));
    }
};

QTEST_GUILESS_MAIN(TestNotificationInbox)
#include "TestNotificationInbox.moc"
