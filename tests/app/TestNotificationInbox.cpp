#include "NotificationInbox.h"

#include <QtTest>

namespace {
UserNotification notice(const QString& message, NotificationAction action = NotificationActionShow)
{
    UserNotification n;
    n.setMessage(message);
    n.setAction(action);
    return n;
}
} // namespace

class TestNotificationInbox : public QObject
{
    Q_OBJECT

private slots:
    // A burst from the server: a few wait, repeats are merged, a stop or a
    // disconnect outweighs a message, the rest are counted in one line, and
    // what comes next waits for the GUI thread's pace.
    void burstKeepsTheActions()
    {
        QStringList handed;
        QElapsedTimer sinceFirst;
        NotificationInbox inbox([&](const UserNotification& n) {
            if (handed.isEmpty())
                sinceFirst.start();
            handed << n.message();
        });
        for (int i = 0; i < 1000; ++i)
            inbox.push(notice(QString::number(i % 10)));
        inbox.push(notice(QStringLiteral("стоп"), NotificationActionStopRecognition));
        inbox.push(notice(QStringLiteral("ещё стоп"), NotificationActionStopRecognition));
        inbox.push(notice(QStringLiteral("отключение"), NotificationActionDisconnect));
        QTest::ignoreMessage(QtWarningMsg, "Server notifications: 999 dropped, more came than can be shown");
        QTRY_COMPARE(handed, (QStringList{"0", "1", "отключение", "стоп"}));

        inbox.push(notice(QStringLiteral("после")));
        QTRY_COMPARE(handed.size(), 5);
        QVERIFY(sinceFirst.elapsed() >= NotificationInbox::MinGapMs);
    }
};

QTEST_GUILESS_MAIN(TestNotificationInbox)
#include "TestNotificationInbox.moc"
