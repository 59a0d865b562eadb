/*
 * Buffers server notifications pushed from any thread and hands them to the handler on the GUI
 * thread in batches. push records a notification under the mutex and, if no delivery is pending,
 * queues one call to deliver. deliver waits out MinGapMs since the last batch through gapTimer,
 * then swaps out the waiting list and drop count under the same mutex and calls the handler
 * outside it. Drops pass from dropped, guarded by the mutex, to droppedUnlogged, kept on the GUI
 * thread, and summaryTimer limits the warning to one line per SummaryPeriodMs while dropping goes
 * on.
 */
#include "NotificationInbox.h"

#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {
// Compares action, type, title and message only; two notifications that differ in their force flag
// alone count as repeats.
bool same(const UserNotification& a, const UserNotification& b)
{
    return a.action() == b.action() && a.type() == b.type() && a.title() == b.title() && a.message() == b.message();
}
} // namespace

NotificationInbox::NotificationInbox(Handler handler, QObject* parent)
    : QObject(parent)
    , handler(std::move(handler))
{
    gapTimer.setSingleShot(true);
    connect(&gapTimer, &QTimer::timeout, this, &NotificationInbox::deliver);
    summaryTimer.setSingleShot(true);
    summaryTimer.setInterval(SummaryPeriodMs);
    connect(&summaryTimer, &QTimer::timeout, this, [this] {
        if (droppedUnlogged > 0)
            logDropped();
    });
}

NotificationInbox::~NotificationInbox() = default;

void NotificationInbox::push(const UserNotification& notification)
{
    QMutexLocker lock(&mutex);
    const auto isIt = [&notification](const UserNotification& n) { return same(n, notification); };
    const auto hasItsAction = [&notification](const UserNotification& n) { return n.action() == notification.action(); };
    if (std::any_of(waiting.cbegin(), waiting.cend(), isIt)) {
        ++dropped;
    } else if (waiting.size() < MaxWaiting) {
        waiting.append(notification);
    } else {
        // Example: four waiting messages and a stop arrives; the stop replaces the newest message,
        // and a second stop then finds one with its action and is only counted.
        ++dropped;
        // A stop or a disconnect is never lost behind messages; one of each is enough.
        const auto message = std::find_if(waiting.rbegin(), waiting.rend(), [](const UserNotification& n) {
            return n.action() == NotificationActionShow;
        });
        if (notification.action() != NotificationActionShow && message != waiting.rend()
            && std::none_of(waiting.cbegin(), waiting.cend(), hasItsAction))
            *message = notification;
    }
    if (scheduled)
        return;
    scheduled = true;
    // Queued to this object's thread, so deliver runs on the GUI thread even when push is called
    // from another.
    QMetaObject::invokeMethod(this, &NotificationInbox::deliver, Qt::QueuedConnection);
}

void NotificationInbox::deliver()
{
    // Pushes meanwhile find the delivery still scheduled and post nothing.
    if (sinceDelivery.isValid() && sinceDelivery.elapsed() < MinGapMs) {
        // Delivered 30 ms ago: gapTimer fires in 70 ms and calls deliver again, and scheduled
        // stays true meanwhile.
        gapTimer.start(int(MinGapMs - sinceDelivery.elapsed()));
        return;
    }
    QList<UserNotification> batch;
    {
        QMutexLocker lock(&mutex);
        batch.swap(waiting);
        droppedUnlogged += std::exchange(dropped, 0);
        scheduled = false;
    }
    sinceDelivery.start();
    // One line when dropping begins, then one for each period it goes on.
    if (droppedUnlogged > 0 && !summaryTimer.isActive())
        logDropped();
    for (const UserNotification& notification : std::as_const(batch))
        handler(notification);
}

void NotificationInbox::logDropped()
{
    qWarning().noquote() << QStringLiteral("Server notifications: %1 dropped, more came than can be shown")
                                .arg(std::exchange(droppedUnlogged, 0));
    summaryTimer.start();
}
