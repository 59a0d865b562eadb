#include "BatchPlanner.h"

#include <algorithm>

namespace {
constexpr int needsLending = -2;
} // namespace

BatchPlanner::BatchPlanner(const KeyTable& keys, const LentKeys& lent)
    : keys(keys)
    , lent(lent)
{
}

int BatchPlanner::strokeFor(uint character, qint64 nowUs, Stroke* stroke)
{
    stroke->key = keys.keyFor(character);
    if (stroke->key.mapped)
        return 0;
    if (stroke->key.keysym == 0 || lent.isEmpty()) {
        stroke->skip = true;
        return 0;
    }
    const int index = lent.holding(stroke->key.keysym);
    if (index < 0)
        return needsLending;
    const LentKeys::Slot& holder = lent.slot(index);
    if (holder.readyAtUs > nowUs)
        return LentKeys::waitMs(holder.readyAtUs - nowUs);
    stroke->key.keycode = holder.keycode;
    stroke->key.state = lent.levelState(holder.level);
    stroke->slot = index;
    return 0;
}

int BatchPlanner::paceWait(const ReceiverProgress& receiver, qint64 nowUs) const
{
    if (receiver.canPing() && receiver.lastKeySent() - receiver.readUpTo(nowUs) >= MaxUnreadKeys)
        return LentKeys::AnswerPollMs;
    if (const qint64 paced = receiver.paceWaitUs(nowUs))
        return LentKeys::waitMs(paced);
    return 0;
}

// More characters without a key than all the lent keys hold at once.
bool BatchPlanner::wordOutgrowsLentKeys(const TextWriter::Typing& typing, int from, int to) const
{
    QVector<unsigned long> keysyms;
    for (int i = from; i < to; ++i) {
        const KeyTable::Key key = keys.keyFor(typing.characters[i]);
        if (!key.mapped && key.keysym != 0 && !keysyms.contains(key.keysym))
            keysyms << key.keysym;
    }
    return keysyms.size() > lent.size();
}

QVector<unsigned long> BatchPlanner::keysymsNeeded(const TextWriter::Typing& typing) const
{
    QVector<unsigned long> needed;
    const int stop = std::min(typing.end, typing.next + LookAhead);
    for (int i = typing.next; i < stop && needed.size() < lent.size(); ++i) {
        const KeyTable::Key key = keys.keyFor(typing.characters[i]);
        if (!key.mapped && key.keysym != 0 && !needed.contains(key.keysym))
            needed << key.keysym;
    }
    return needed;
}

int BatchPlanner::plan(const TextWriter::Typing& typing, const ReceiverProgress& receiver, qint64 nowUs, const Lend& lend,
                       Batch* batch)
{
    if (const int wait = paceWait(receiver, nowUs))
        return wait;
    const int most = oneAtATime ? 1 : BatchKeys;
    int at = typing.next;
    for (int lendings = 0; at < typing.end && batch->strokes.size() < most;) {
        const int wordEnd = oneAtATime ? at + 1 : typing.wordEnd(at);
        QVector<Stroke> word;
        int wait = 0;
        int i = at;
        for (; i < wordEnd; ++i) {
            Stroke stroke;
            if ((wait = strokeFor(typing.characters[i], nowUs, &stroke)) != 0)
                break;
            word << stroke;
        }
        if (wait == 0) {
            batch->strokes += word;
            at = wordEnd;
            continue;
        }
        // The words whose keys are ready go now, the next one after.
        if (!batch->strokes.isEmpty())
            break;
        // A word goes whole; only one wider than the lent keys goes in parts.
        const bool inParts = !word.isEmpty() && wordOutgrowsLentKeys(typing, at, wordEnd);
        if (wait == needsLending && !inParts && lendings++ == 0)
            wait = lend();
        if (wait == 0)
            continue;
        if (wait == NoSpareKey) {
            Stroke skipped;
            skipped.key = keys.keyFor(typing.characters[i]);
            skipped.skip = true;
            batch->strokes = word << skipped;
            at = i + 1;
            break;
        }
        if (!inParts)
            return wait == needsLending ? LentKeys::AnswerPollMs : wait;
        batch->strokes = word;
        at = i;
        break;
    }
    batch->end = at;
    return 0;
}
