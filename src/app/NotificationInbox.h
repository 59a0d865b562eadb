#pragma once

#include "UserNotification.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>

// The server's user notifications on their way to the GUI thread. A server
// may send them as fast as it likes, and a user reads a few a minute: at most
// MaxWaiting wait, a stop or disconnect outweighs a message, a repeat of one
// waiting is merged, the rest are dropped and counted in the log. What waits
// is handed on together, at most every MinGapMs, so that the GUI thread does
// what can be seen and hears hotkeys and clicks in between. Lives in the GUI
// thread; pushed from any.
class NotificationInbox : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxWaiting = 4;
    static constexpr int MinGapMs = 100;
    static constexpr int SummaryPeriodMs = 10000;

    using Handler = std::function<void(const UserNotification&)>;

    explicit NotificationInbox(Handler handler, QObject* parent = nullptr);
    ~NotificationInbox() override;

public slots:
    // Any thread.
    void push(const UserNotification& notification);

private:
    void deliver();
    void logDropped();

    const Handler handler;
    QMutex mutex;
    // Under the mutex.
    QList<UserNotification> waiting;
    qint64 dropped = 0;
    bool scheduled = false;
    // GUI thread only.
    QElapsedTimer sinceDelivery;
    QTimer gapTimer;
    QTimer summaryTimer;
    qint64 droppedUnlogged = 0;
};
