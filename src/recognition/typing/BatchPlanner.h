#pragma once

#include "KeyTable.h"
#include "LentKeys.h"
#include "ReceiverProgress.h"
#include "TextWriter.h"

#include <QVector>

#include <functional>

// Which keys go next: whole words (so that the focus cannot leave in the
// middle of one) whose keys are ready, as many as go in one batch, at the
// receiver's pace; or how long until they may go. A character no key
// produces goes on a lent key once that holds it and is ready. Lives in the
// GUI thread, owned by the writer, which sends the batch.
class BatchPlanner
{
public:
    struct Stroke
    {
        KeyTable::Key key;
        // The lent key it is typed with, -1 for none.
        int slot = -1;
        // Not typed: no key can produce it.
        bool skip = false;
    };
    // Keys for whole words, and where in the text they end.
    struct Batch
    {
        QVector<Stroke> strokes;
        int end = 0;
    };
    // Lends keys for what the text needs next: 0 when it did, else how many
    // milliseconds until keys may be free, or NoSpareKey when none can be had.
    using Lend = std::function<int()>;
    static constexpr int NoSpareKey = -1;

    // Keys sent in one go while the server serves the writer alone.
    static constexpr int BatchKeys = 32;
    // A window that answers pings is never more than this many keys behind: typing
    // goes at its pace, and a stop is seen there soon after it is made.
    static constexpr quint64 MaxUnreadKeys = 400;
    // How far ahead a text is read for the characters the next lent keys must hold.
    static constexpr int LookAhead = 4096;

    BatchPlanner(const KeyTable& keys, const LentKeys& lent);

    // With SymbolDelay, a key at a time.
    void setOneKeyAtATime(bool one) { oneAtATime = one; }
    // The batch, or how long to wait (ms) with the batch empty. Lends at most once.
    int plan(const TextWriter::Typing& typing, const ReceiverProgress& receiver, qint64 nowUs, const Lend& lend, Batch* batch);
    // The keysyms the text needs next on lent keys, in the order it needs them,
    // as many as there are keys to lend.
    QVector<unsigned long> keysymsNeeded(const TextWriter::Typing& typing) const;

private:
    // 0 when the stroke is ready, else how long to wait, or needsLending.
    int strokeFor(uint character, qint64 nowUs, Stroke* stroke);
    int paceWait(const ReceiverProgress& receiver, qint64 nowUs) const;
    bool wordOutgrowsLentKeys(const TextWriter::Typing& typing, int from, int to) const;

    const KeyTable& keys;
    const LentKeys& lent;
    bool oneAtATime = false;
};
