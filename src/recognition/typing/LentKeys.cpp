/*
 * Keeps the spare keycode levels (slots) that the writer lends to keysyms no key produces, and
 * decides which of them may take a new keysym. update rebuilds the slots from a keymap and carries
 * over those earlier-lent keycodes whose levels still hold what was put there, together with their
 * use history. lend and undo change slot keysyms, and used records the last key typed with a slot
 * and the window it went to. msUntilFree and its siblings ask ReceiverProgress whether that key
 * has been read. contents and takeBackAll turn the slots into keycode-to-keysym lists for the
 * writer to put on the map.
 */
#include "LentKeys.h"

#include <algorithm>

namespace {
constexpr unsigned shiftMask = 0x01;
constexpr unsigned mod3Mask = 0x20;
constexpr unsigned mod5Mask = 0x80;

// A key type of four levels picked by Shift and one more modifier that no
// program takes for a shortcut (Mod3 or Mod5): a spare keycode of that type
// holds four characters. -1 when the map has none.
int findFourLevelType(const KeymapDescription& map, unsigned* thirdLevelMask)
{
    // Only a type with exactly four levels qualifies, and its modifiers apart from Shift must be
    // exactly one of Mod3 or Mod5, never both.
    for (int index = 0; index < map.types.size(); ++index) {
        const KeymapDescription::KeyType& type = map.types[index];
        if (type.levels != 4)
            continue;
        const unsigned other = type.modifiers & ~shiftMask;
        if (other != mod5Mask && other != mod3Mask)
            continue;
        // The type must map Shift to level 1, the other modifier to level 2 and both to level 3;
        // level 0 is what no entry matches.
        int reached = 0;
        for (const KeymapDescription::TypeEntry& entry : type.entries) {
            if (!entry.active)
                continue;
            if ((entry.modifiers == shiftMask && entry.level == 1) || (entry.modifiers == other && entry.level == 2)
                || (entry.modifiers == (shiftMask | other) && entry.level == 3))
                ++reached;
        }
        if (reached == 3) {
            *thirdLevelMask = other;
            return index;
        }
    }
    return -1;
}

// The keysyms of a keycode's first group, when it has one group only.
QVector<unsigned long> singleGroupKeysyms(const KeymapDescription& map, int keycode)
{
    const KeymapDescription::Key* key = map.key(keycode);
    if (!key || key->groups.size() != 1)
        return {};
    return key->groups[0].keysyms;
}
} // namespace

void LentKeys::update(const KeymapDescription& map)
{
    // levelThreeMask is written only when a type is found; with two levels, levelState never tests
    // bit 1, so a stale mask is never used.
    fourLevelType = findFourLevelType(map, &levelThreeMask);
    const int levels = fourLevelType >= 0 ? 4 : 2;
    QVector<Slot> found;
    QVector<quint8> kept;
    // A previously lent keycode is checked once, through its first non-empty slot, and kept only
    // if the map's single group still shows every keysym lent on it at its level; all of its slots
    // are then copied, with lastUse and readyAtUs.
    for (const Slot& slot : qAsConst(spare)) {
        if (slot.keysym == 0 || kept.contains(slot.keycode))
            continue;
        const QVector<unsigned long> held = singleGroupKeysyms(map, slot.keycode);
        // value() answers 0 past the group's end, so a lent level that the map no longer has fails
        // the check. Example: slots level 0 'é' and level 1 empty, map group [é] → kept.
        const bool holds = std::all_of(spare.cbegin(), spare.cend(), [&](const Slot& sibling) {
            return sibling.keycode != slot.keycode || sibling.keysym == 0 || held.value(sibling.level) == sibling.keysym;
        });
        if (!holds)
            continue;
        kept << slot.keycode;
        for (const Slot& sibling : qAsConst(spare)) {
            if (sibling.keycode == slot.keycode)
                found << sibling;
        }
    }
    // XKB's modifier map is the core one: a keycode on it is a modifier key.
    for (const KeymapDescription::Key& key : map.keys) {
        // A kept keycode has a group holding its lent keysym, so it is skipped here and never gets
        // slots twice.
        if (!key.groups.isEmpty() || key.modifiers != 0)
            continue;
        // New slots start empty with no last use, so they are free at once.
        for (int level = 0; level < levels; ++level) {
            Slot slot;
            slot.keycode = static_cast<quint8>(key.keycode);
            slot.level = static_cast<quint8>(level);
            // Nothing of what it held is left on it: no key a window may still
            // hold decodes as what it gets next, and nothing is waited for.
            found << slot;
        }
    }
    // Slots of keycodes the map took back are dropped here with their history.
    spare = found;
}

bool LentKeys::isSpareKeycode(int keycode) const
{
    return std::any_of(spare.cbegin(), spare.cend(), [keycode](const Slot& slot) { return slot.keycode == keycode; });
}

unsigned LentKeys::levelState(int level) const
{
    // Bit 0 of the level adds Shift and bit 1 the third-level modifier. Example with Mod3: level 3
    // → 0x01 | 0x20 = 0x21.
    return ((level & 1) ? shiftMask : 0) | ((level & 2) ? levelThreeMask : 0);
}

int LentKeys::holding(unsigned long keysym) const
{
    for (int i = 0; i < spare.size(); ++i) {
        if (spare[i].keysym == keysym)
            return i;
    }
    return -1;
}

bool LentKeys::anyLent() const
{
    return std::any_of(spare.cbegin(), spare.cend(), [](const Slot& slot) { return slot.keysym != 0; });
}

void LentKeys::used(int index, quint64 key, unsigned long window)
{
    // The key number is the writer's, compared later with ReceiverProgress::readUpTo for the same
    // window.
    spare[index].lastUse = key;
    spare[index].lastUseWindow = window;
}

LentKeys::Lending LentKeys::lend(const QVector<unsigned long>& needed, const Receivers& receivers, qint64 nowUs,
                                 qint64 readyAtUs)
{
    Lending lending;
    QVector<unsigned long> missing;
    for (unsigned long keysym : needed) {
        if (holding(keysym) < 0)
            missing << keysym;
    }
    if (missing.isEmpty())
        return lending;
    QVector<int> candidates;
    for (int i = 0; i < spare.size(); ++i) {
        // Slots already holding any needed keysym are never candidates, so lending cannot evict a
        // character the same text needs.
        if (!needed.contains(spare[i].keysym))
            candidates << i;
    }
    // Empty slots sort first (false < true), then held slots by oldest lastUse; ties keep slot
    // order. Example: A empty lastUse 5, B 'x' lastUse 2, C 'y' lastUse 9 → A, B, C.
    std::stable_sort(candidates.begin(), candidates.end(), [this](int a, int b) {
        return std::make_pair(spare[a].keysym != 0, spare[a].lastUse) < std::make_pair(spare[b].keysym != 0, spare[b].lastUse);
    });
    int wait = 0;
    for (int candidate : qAsConst(candidates)) {
        if (lending.taken.size() == missing.size())
            break;
        // Busy candidates only lower the wait to the smallest positive delay among them.
        const int untilFree = msUntilFree(spare[candidate], receivers, nowUs);
        if (untilFree == 0)
            lending.taken << candidate;
        else
            wait = wait == 0 ? untilFree : std::min(wait, untilFree);
    }
    if (lending.taken.isEmpty()) {
        // At least 1 ms, also when there were no candidates at all, so a wait is never 0.
        lending.waitMs = std::max(wait, 1);
        return lending;
    }
    // taken[i] gets missing[i], so with fewer free slots the keysyms the text needs first are
    // placed; before keeps the old keysyms for undo, and keycodes lists each keycode once.
    for (int i = 0; i < lending.taken.size(); ++i) {
        Slot& slot = spare[lending.taken[i]];
        lending.before << slot.keysym;
        if (!lending.keycodes.contains(slot.keycode))
            lending.keycodes << slot.keycode;
        slot.keysym = missing[i];
        slot.readyAtUs = readyAtUs;
    }
    return lending;
}

void LentKeys::undo(const Lending& lending)
{
    for (int i = 0; i < lending.taken.size(); ++i)
        spare[lending.taken[i]].keysym = lending.before[i];
}

LentKeys::Contents LentKeys::contents(const QVector<quint8>& keycodes) const
{
    Contents contents;
    // Every asked keycode appears even with nothing on it, so a cleared keycode yields an empty
    // list.
    for (quint8 keycode : keycodes)
        contents.insert(keycode, {});
    for (const Slot& slot : spare) {
        auto it = contents.find(slot.keycode);
        if (it == contents.end() || slot.keysym == 0)
            continue;
        // Resizing pads lower levels with 0 (NoSymbol). Example: only level 2 holds 'ß' → [0, 0,
        // ß].
        if (it->size() <= slot.level)
            it->resize(slot.level + 1);
        (*it)[slot.level] = slot.keysym;
    }
    return contents;
}

LentKeys::Contents LentKeys::takeBackAll()
{
    QVector<quint8> lent;
    for (Slot& slot : spare) {
        // Slots are reset before contents runs, so each returned keycode maps to an empty list.
        if (slot.keysym != 0 && !lent.contains(slot.keycode))
            lent << slot.keycode;
        // Given back once read (or at the end): what it typed is no one's concern now.
        slot = Slot{slot.keycode, slot.level};
    }
    return contents(lent);
}

int LentKeys::msUntilFree(const Slot& slot, const Receivers& receivers, qint64 nowUs) const
{
    // A slot never typed with is free.
    if (slot.lastUse == 0)
        return 0;
    const auto it = receivers.constFind(slot.lastUseWindow);
    // A window missing from receivers counts as done; otherwise the slot is free once that window
    // has read its last key.
    if (it == receivers.cend() || it->readUpTo(nowUs) >= slot.lastUse)
        return 0;
    const int assumed = waitMs(it->assumedReadAtUs(slot.lastUse) - nowUs);
    // A pinging window is checked again after at most AnswerPollMs, since an answer may free the
    // slot long before the assumed time.
    return it->canPing() ? std::min(AnswerPollMs, assumed) : assumed;
}

int LentKeys::msUntilAllFree(const Receivers& receivers, qint64 nowUs) const
{
    int wait = 0;
    for (const Slot& slot : spare) {
        if (slot.keysym != 0)
            wait = std::max(wait, msUntilFree(slot, receivers, nowUs));
    }
    return wait;
}

int LentKeys::msUntilAllLikelyRead(const Receivers& receivers, qint64 nowUs) const
{
    int wait = 0;
    for (const Slot& slot : spare) {
        const auto it = receivers.constFind(slot.lastUseWindow);
        // Empty, never-used slots, unknown windows and keys likely read already add no wait.
        if (slot.keysym == 0 || slot.lastUse == 0 || it == receivers.cend() || it->likelyReadUpTo(nowUs) >= slot.lastUse)
            continue;
        const int until = waitMs(it->likelyReadAtUs(slot.lastUse) - nowUs);
        wait = std::max(wait, it->canPing() ? std::min(AnswerPollMs, until) : until);
    }
    return wait;
}

QVector<quint8> LentKeys::stillHolding(const KeymapDescription& map, const Contents& left)
{
    QVector<quint8> back;
    for (auto it = left.cbegin(); it != left.cend(); ++it) {
        const QVector<unsigned long> held = singleGroupKeysyms(map, it.key());
        // Ours only when the single group holds at least one keysym and every non-zero one is
        // named by the record. Example: record [é, É], map [é, 0] → ours; map [a] → not.
        const bool ours = std::any_of(held.cbegin(), held.cend(), [](unsigned long k) { return k != 0; })
            && std::all_of(held.cbegin(), held.cend(), [&it](unsigned long k) { return k == 0 || it.value().contains(k); });
        if (ours)
            back << it.key();
    }
    return back;
}

int LentKeys::waitMs(qint64 us)
{
    // Rounds up to whole milliseconds: 1500 µs → 2 ms; zero or negative → 1.
    return static_cast<int>(std::max<qint64>(1, (us + 999) / 1000));
}
