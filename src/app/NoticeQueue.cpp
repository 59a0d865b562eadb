/*
 * Shows tray notices one at a time. post drops a notice whose title and text match the one shown,
 * waiting or set aside; it shows a notice at once when possible, lets a higher rank displace the
 * current one, and otherwise files it by rank. A single-shot timer ends each display, and showNext
 * then picks the first waiting notice that mayShow allows. Nothing is shown before open().
 * setMonitorShown and setMenuShown set hold reasons; the notices a hold moves aside come back in
 * their order once no reason holds.
 */
#include "NoticeQueue.h"

#include <QtDebug>

#include <algorithm>

namespace {
// A flood of server notices must not grow the queue without bound.
const int MaxWaiting = 16;

// A higher number is more urgent; waiting stays sorted by it, highest first, and icons not listed
// rank 0.
int rank(QSystemTrayIcon::MessageIcon icon)
{
    switch (icon) {
    case QSystemTrayIcon::Critical:
        return 3;
    case QSystemTrayIcon::Warning:
        return 2;
    case QSystemTrayIcon::Information:
        return 1;
    default:
        return 0;
    }
}

// Notices are judged the same by title and text only, so a repeat with another icon is still
// dropped.
bool same(const NoticeQueue::Notice& a, const NoticeQueue::Notice& b)
{
    return a.title == b.title && a.text == b.text;
}
} // namespace

NoticeQueue::NoticeQueue(int displayTime, QObject* parent)
    : QObject(parent)
    , displayTime(displayTime)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &NoticeQueue::showNext);
}

NoticeQueue::~NoticeQueue() = default;

void NoticeQueue::post(const Notice& notice)
{
    const auto isNotice = [&notice](const Notice& n) { return same(n, notice); };
    if ((current && same(*current, notice)) || std::any_of(waiting.cbegin(), waiting.cend(), isNotice)
        || std::any_of(setAside.cbegin(), setAside.cend(), isNotice))
        return;
    if (opened && !current && mayShow(notice)) {
        display(notice);
        return;
    }
    // Example: a Warning (rank 2) is up and a Critical (rank 3) is posted; the warning goes back
    // ahead of the other warnings and the critical shows.
    if (opened && current && mayShow(notice)
        && (rank(notice.icon) > rank(current->icon) || (monitorShown && notice.duringDictation))) {
        putBack(*current);
        display(notice);
        return;
    }
    enqueue(notice);
}

void NoticeQueue::open()
{
    opened = true;
    if (!current)
        showNext();
}

void NoticeQueue::dismissCurrent()
{
    if (!current)
        return;
    timer.stop();
    showNext();
}

void NoticeQueue::setMonitorShown(bool shown)
{
    setHeld(&monitorShown, shown);
}

void NoticeQueue::setMenuShown(bool shown)
{
    setHeld(&menuShown, shown);
}

void NoticeQueue::setHeld(bool* reason, bool held)
{
    const bool wasHeld = isHeld();
    *reason = held;
    // Only the first reason to hold moves waiting aside; later reasons only look at the current
    // notice.
    if (held) {
        // What was up or waiting comes once nothing holds it, in the same order;
        // a notice shown over the monitor goes too when the menu opens.
        if (current && !mayShow(*current)) {
            timer.stop();
            setAside << *current;
            current.reset();
            emit hide();
        }
        if (!wasHeld) {
            setAside << waiting;
            waiting.clear();
        }
        return;
    }
    if (!isHeld()) {
        // Going backwards, with each one put ahead of its equals, leaves the set-aside notices in
        // their former order.
        for (auto it = setAside.crbegin(); it != setAside.crend(); ++it)
            putBack(*it);
        setAside.clear();
    }
    if (opened && !current)
        showNext();
}

void NoticeQueue::display(const Notice& notice)
{
    current = notice;
    timer.start(displayTime);
    emit show(notice.title, notice.text, notice.icon, displayTime);
}

void NoticeQueue::showNext()
{
    current.reset();
    // Notices that mayShow rejects stay waiting; when none passes, nothing shows until open or
    // setHeld calls this again.
    const auto next = std::find_if(waiting.begin(), waiting.end(), [this](const Notice& n) { return mayShow(n); });
    if (next == waiting.end())
        return;
    const Notice notice = *next;
    waiting.erase(next);
    display(notice);
}

void NoticeQueue::enqueue(const Notice& notice)
{
    const int r = rank(notice.icon);
    // Inserting before the first lower rank puts a new notice after its equals, so notices of
    // equal rank show in the order they came.
    const auto at = std::find_if(waiting.begin(), waiting.end(), [r](const Notice& n) { return rank(n.icon) < r; });
    waiting.insert(at, notice);
    // Example: a 17th notice removes the last one, which is the lowest rank and the newest in it,
    // and that can be the notice just added.
    if (waiting.size() > MaxWaiting) {
        waiting.removeLast();
        QString more;
        if (overflowLog.pass(&more))
            qWarning().noquote() << QStringLiteral("Too many notices waiting: the least important is not shown%1")
                                        .arg(more.isEmpty() ? QString() : QLatin1Char(' ') + more);
    }
}

void NoticeQueue::putBack(const Notice& notice)
{
    const int r = rank(notice.icon);
    // Using <= puts the notice ahead of its equals, so a displaced or set-aside notice shows
    // before those that came after it.
    const auto at = std::find_if(waiting.begin(), waiting.end(), [r](const Notice& n) { return rank(n.icon) <= r; });
    waiting.insert(at, notice);
}
