/*
 * Tracks per window how far the numbered keys sent to it have been read. keySent adds a Sent entry
 * with an assumed and a likely read time to a deque ordered by key and time; pings cover every key
 * sent so far, and an answer raises knownRead. readUpTo and the other read queries binary-search
 * that deque, and forgetRead drops entries and lent keys at or below knownRead. For windows with a
 * pace, nextKeyDueUs throttles sending after an initial burst.
 */
#include "ReceiverProgress.h"

#include <algorithm>
#include <iterator>

namespace {
// A receiver that lets this many pings go unanswered is slow or stuck: more would only queue up.
constexpr size_t maxOutstandingPings = 32;
} // namespace

// A window that answers pings gets no pace; one that does not gets UnansweredPace.
ReceiverProgress::ReceiverProgress(unsigned long pingWindow, qint64 assumedReadAfterUs)
    : ReceiverProgress(pingWindow, assumedReadAfterUs, pingWindow != 0 ? Pace{} : UnansweredPace)
{
}

ReceiverProgress::ReceiverProgress(unsigned long pingWindow, qint64 assumedReadAfterUs, Pace pace)
    : pinged(pingWindow)
    , readAfterUs(assumedReadAfterUs)
    , pace(pace)
{
}

void ReceiverProgress::keySent(quint64 key, qint64 nowUs, bool lent)
{
    if (pace.keysPerSecond > 0) {
        const qint64 interval = 1000000 / pace.keysPerSecond;
        // nextKeyDueUs may lag now by at most burst intervals. Example: 2000 keys/s → 500 µs
        // interval; after idling, about 200 keys go before paceWaitUs exceeds 0.
        nextKeyDueUs = std::max(nextKeyDueUs, nowUs - pace.burst * interval) + interval;
    }
    lastSent = key;
    lastSentAtUs = nowUs;
    // Each key moves the slow reader 4000 µs (250 keys/s) past the later of its own time and now,
    // so a long text piles up delay.
    slowReaderAtUs = std::max(slowReaderAtUs, nowUs) + 1000000 / AssumedReadKeysPerSecond;
    const qint64 readAtUs = std::max(nowUs + readAfterUs, slowReaderAtUs);
    const Sent entry{readAtUs, key, slowReaderAtUs + LiveReaderGraceUs};
    // An entry read within 1 ms of the last one replaces it; keys and times only grow, so the
    // later key covers the earlier. Trimming runs only when an entry is added.
    if (!sent.empty() && readAtUs - sent.back().readAtUs < 1000) {
        sent.back() = entry;
    } else {
        forgetRead(nowUs);
        sent.push_back(entry);
    }
    if (lent)
        lentKeys.push_back(key);
}

qint64 ReceiverProgress::paceWaitUs(qint64 nowUs) const
{
    return pace.keysPerSecond > 0 ? std::max<qint64>(0, nextKeyDueUs - nowUs) : 0;
}

bool ReceiverProgress::wantsPing(qint64 nowUs) const
{
    if (!canPing() || pings.size() >= maxOutstandingPings)
        return false;
    // Ping when keys went out since the last ping, or keys remain unread and the last ping is at
    // least PingAgainAfterUs old.
    return pingedUpTo < lastSent || (knownRead < lastSent && nowUs - lastPingUs >= PingAgainAfterUs);
}

void ReceiverProgress::pingSent(quint32 id, qint64 nowUs)
{
    pings.push_back({id, lastSent});
    pingedUpTo = lastSent;
    lastPingUs = nowUs;
}

void ReceiverProgress::pongReceived(quint32 id)
{
    // Answers come in order; an unknown id (an answer to someone else) changes nothing.
    const auto answered = std::find_if(pings.cbegin(), pings.cend(), [id](const Ping& ping) { return ping.id == id; });
    if (answered == pings.cend())
        return;
    knownRead = std::max(knownRead, answered->key);
    // Answers come in order, so pings up to the answered one are settled and removed.
    pings.erase(pings.cbegin(), answered + 1);
}

// Entries go in the order sent, so both their keys and their times grow: a
// minute of keys is searched, not walked.
quint64 ReceiverProgress::readUpTo(qint64 nowUs) const
{
    const auto due = std::upper_bound(sent.cbegin(), sent.cend(), nowUs,
                                      [](qint64 now, const Sent& entry) { return now < entry.readAtUs; });
    // upper_bound finds the first entry not yet due; the entry before it is the last one due.
    // Example: entries (10 s, key 5), (20 s, key 9), now 15 s → 5.
    return due == sent.cbegin() ? knownRead : std::max(knownRead, std::prev(due)->key);
}

qint64 ReceiverProgress::assumedReadAtUs(quint64 key) const
{
    if (key <= knownRead)
        return 0;
    // Entries are merged, so the first entry with a key not below the wanted one gives its read
    // time; past the last entry the time is estimated from the last key sent.
    const auto holding = std::lower_bound(sent.cbegin(), sent.cend(), key,
                                          [](const Sent& entry, quint64 wanted) { return entry.key < wanted; });
    if (holding != sent.cend())
        return holding->readAtUs;
    return std::max(lastSentAtUs + readAfterUs, slowReaderAtUs);
}

void ReceiverProgress::forgetRead(qint64 nowUs)
{
    // readUpTo never answers less than knownRead, so knownRead only grows.
    knownRead = readUpTo(nowUs);
    while (!sent.empty() && sent.front().key <= knownRead)
        sent.pop_front();
    while (!lentKeys.empty() && lentKeys.front() <= knownRead)
        lentKeys.pop_front();
}

int ReceiverProgress::unreadLentKeys(qint64 nowUs)
{
    forgetRead(nowUs);
    return static_cast<int>(lentKeys.size());
}

quint64 ReceiverProgress::likelyReadUpTo(qint64 nowUs) const
{
    // An answer proves it; a program that answers and is live answers soon.
    if (canPing())
        return readUpTo(nowUs);
    const auto due = std::upper_bound(sent.cbegin(), sent.cend(), nowUs,
                                      [](qint64 now, const Sent& entry) { return now < entry.likelyReadAtUs; });
    return due == sent.cbegin() ? readUpTo(nowUs) : std::max(readUpTo(nowUs), std::prev(due)->key);
}

qint64 ReceiverProgress::likelyReadAtUs(quint64 key) const
{
    if (canPing() || key <= knownRead)
        return canPing() ? assumedReadAtUs(key) : 0;
    const auto holding = std::lower_bound(sent.cbegin(), sent.cend(), key,
                                          [](const Sent& entry, quint64 wanted) { return entry.key < wanted; });
    // Past the last entry, the slow reader's time plus the grace period is used.
    return holding != sent.cend() ? holding->likelyReadAtUs : slowReaderAtUs + LiveReaderGraceUs;
}

int ReceiverProgress::likelyUnreadLentKeys(qint64 nowUs)
{
    forgetRead(nowUs);
    const quint64 read = likelyReadUpTo(nowUs);
    // After forgetRead, lentKeys holds only keys above knownRead; those past the likely point are
    // counted.
    return static_cast<int>(std::count_if(lentKeys.cbegin(), lentKeys.cend(), [read](quint64 key) { return key > read; }));
}
