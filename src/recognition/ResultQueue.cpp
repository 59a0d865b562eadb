/*
 * Carries link results, mode reports and flushes from any thread to the GUI thread. push() and
 * pushFlush() append under the mutex and call wake(), which queues at most one deliver() call at a
 * time. deliver() runs on the GUI thread and takes one item at a time under the lock, then hands
 * it to the handlers with the lock released. A partial waits for gapTimer while the gap since the
 * last partial is too short, and a turn that has run too long queues the next one. takeResults()
 * and dropUnflushedPartials() prune what is still waiting when dictation stops.
 */
#include "ResultQueue.h"

#include <QMutexLocker>

#include <algorithm>
#include <iterator>
#include <utility>

ResultQueue::ResultQueue(Handlers handlers, QObject* parent)
    : QObject(parent)
    , handlers(std::move(handlers))
{
    // Single-shot because deliver() restarts the timer with the exact time still left for each
    // partial that waits.
    gapTimer.setSingleShot(true);
    connect(&gapTimer, &QTimer::timeout, this, &ResultQueue::deliver);
}

ResultQueue::~ResultQueue() = default;

bool ResultQueue::isPlainPartial(const Item& item)
{
    // Only a non-final result without a command is ever replaced by a newer one or held back by
    // the gap; finals, commands, mode reports and flushes never are.
    const auto* result = std::get_if<TextResult>(&item);
    return result && !result->isFinal() && result->commandId().isEmpty();
}

void ResultQueue::pushResult(const TextResult& result)
{
    push(result);
}

void ResultQueue::pushMode(const RecognitionModeInfo& info)
{
    push(info);
}

bool ResultQueue::pushFlush()
{
    QMutexLocker lock(&mutex);
    // Nothing is queued, so the caller handles the pending partial itself at once.
    if (items.empty())
        return false;
    items.emplace_back(Flush());
    wake();
    return true;
}

void ResultQueue::push(Item item)
{
    QMutexLocker lock(&mutex);
    // A newer result takes the place of the partial before it, also past the
    // mode reports between them (never past a flush, which types the partial).
    if (std::holds_alternative<TextResult>(item)) {
        const auto isMode = [](const Item& queued) { return std::holds_alternative<RecognitionModeInfo>(queued); };
        // Walks back over trailing mode reports and stops at the first other item. For example,
        // with [partial A, mode M] waiting, pushing B erases A and leaves [M, B]. A flush stops
        // the walk, so a partial before a flush stays.
        const auto before = std::find_if_not(items.rbegin(), items.rend(), isMode);
        if (before != items.rend() && isPlainPartial(*before))
            items.erase(std::next(before).base());
    }
    items.push_back(std::move(item));
    wake();
}

void ResultQueue::wake()
{
    if (wakeup == Wakeup::Posted)
        return;
    // The gap timer hands on the partial that waits first, and what came behind it.
    if (wakeup == Wakeup::Timed && isPlainPartial(items.front()))
        return;
    wakeup = Wakeup::Posted;
    QMetaObject::invokeMethod(this, &ResultQueue::deliver, Qt::QueuedConnection);
}

std::vector<TextResult> ResultQueue::takeResults()
{
    QMutexLocker lock(&mutex);
    std::vector<TextResult> taken;
    std::deque<Item> kept;
    for (Item& item : items) {
        if (auto* result = std::get_if<TextResult>(&item))
            taken.push_back(std::move(*result));
        else
            kept.push_back(std::move(item));
    }
    items.swap(kept);
    return taken;
}

void ResultQueue::dropUnflushedPartials()
{
    QMutexLocker lock(&mutex);
    // With no flush, rend().base() is begin(), so every plain partial is dropped. Otherwise only
    // those after the last flush are dropped.
    const auto flush = std::find_if(items.rbegin(), items.rend(),
                                    [](const Item& item) { return std::holds_alternative<Flush>(item); });
    items.erase(std::remove_if(flush.base(), items.end(), isPlainPartial), items.end());
}

bool ResultQueue::isEmpty() const
{
    QMutexLocker lock(&mutex);
    return items.empty();
}

void ResultQueue::deliver()
{
    QElapsedTimer turn;
    turn.start();
    {
        // What is pushed from here on posts again, once.
        QMutexLocker lock(&mutex);
        // Cleared before the loop, so that a push made by a handler below can post again.
        wakeup = Wakeup::None;
    }
    for (;;) {
        Item item;
        {
            QMutexLocker lock(&mutex);
            if (items.empty())
                return;
            const bool partial = isPlainPartial(items.front());
            // sincePartial is invalid until the first partial is handed on, so the first one
            // passes. If the last partial was 20 ms ago, the timer is set for 30 ms. Nothing
            // behind the partial is handed on before it.
            if (partial && sincePartial.isValid() && sincePartial.elapsed() < MinPartialGapMs) {
                wakeup = Wakeup::Timed;
                gapTimer.start(int(MinPartialGapMs - sincePartial.elapsed()));
                return;
            }
            // The queued call lets the event loop run input and painting before the rest is handed
            // on.
            if (turn.elapsed() >= TurnBudgetMs) {
                wake();
                return;
            }
            // The item is moved out under the lock and handled after it is released. A handler
            // that calls takeResults() would otherwise lock this non-recursive mutex twice.
            item = std::move(items.front());
            items.pop_front();
            if (partial)
                sincePartial.start();
        }
        handle(item);
    }
}

void ResultQueue::handle(const Item& item)
{
    if (const auto* result = std::get_if<TextResult>(&item)) {
        if (handlers.result)
            handlers.result(*result);
    } else if (const auto* info = std::get_if<RecognitionModeInfo>(&item)) {
        if (handlers.mode)
            handlers.mode(*info);
    } else if (handlers.flush) {
        handlers.flush();
    }
}
