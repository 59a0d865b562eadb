/*
 * Checks, without a display, how the batch planner splits a text into batches of strokes. Words go
 * whole. A word that needs a character only a lent key produces waits until the lend callback has
 * lent it and the key is ready. Sending is paced by the receiver's answers or, for a browser, by a
 * fixed rate after a burst. The focus rows feed FocusDecision, begun on top window 7, and vary the
 * keyboard grab, the focused window and whether focus is followed.
 */
#include "BatchPlanner.h"
#include "BrowserWindows.h"
#include "FocusDecision.h"

#include <QtTest>

namespace {
constexpr unsigned shift = 0x01;
constexpr unsigned long ya = 0x100044f;

// Keycode 8 free, 10 types a and A, 65 the space.
KeymapDescription keyboard()
{
    KeymapDescription map;
    // One key type with two levels, where Shift picks level 1.
    map.types << KeymapDescription::KeyType{2, shift, {{true, shift, 1}}};
    // Keycode 8 has no symbols and is the spare that the tables below lend; keycode 9 holds the
    // space.
    map.keys << KeymapDescription::Key{8, 0, {}} << KeymapDescription::Key{9, 0, {{0, {' '}}}}
             << KeymapDescription::Key{10, 0, {{0, {'a', 'A'}}}};
    return map;
}
} // namespace

// Which keys go next, and whether the focus lets them go, without a display.
class TestBatchPlanner : public QObject
{
    Q_OBJECT

private slots:
    void wholeWordsOnceTheirKeysAreLent();
    void paceOfTheReceiver();
    void focusVerdicts_data();
    void focusVerdicts();
};

// A word waits whole for its lent key, and goes with it; a character no key
// produces and no key can be lent for is skipped.
void TestBatchPlanner::wholeWordsOnceTheirKeysAreLent()
{
    KeyTable keys;
    LentKeys lent;
    keys.build(keyboard(), [](int keycode) { return keycode == 8; });
    lent.update(keyboard());
    BatchPlanner planner(keys, lent);
    // Indexes 0–1 are aa, 2 the space, 3–4 aя, 5 the space and 6 a; only я (ya) has no key.
    const TextWriter::Typing typing(1, QStringLiteral("aa aя a"));
    int lendings = 0;
    const auto lend = [&] {
        ++lendings;
        lent.lend(planner.keysymsNeeded(typing), {}, 0, 0);
        return 0;
    };
    // The words whose keys are ready go first.
    BatchPlanner::Batch batch;
    // Nothing is lent on the first pass, and the batch ends at 2, before the space that leads the
    // word needing я.
    QCOMPARE(planner.plan(typing, ReceiverProgress(5), 0, lend, &batch), 0);
    QCOMPARE(lendings, 0);
    QCOMPARE(batch.end, 2);
    TextWriter::Typing rest = typing;
    rest.next = batch.end;
    batch = {};
    // Resuming at 2, the lend runs once and the batch takes indexes 2 to 6, five strokes; the
    // third of them is я, on spare keycode 8 at the slot that holds it.
    QCOMPARE(planner.plan(rest, ReceiverProgress(5), 0, lend, &batch), 0);
    QCOMPARE(lendings, 1);
    QCOMPARE(batch.end, 7);
    QCOMPARE(batch.strokes.size(), 5);
    QCOMPARE(batch.strokes[2].key.keycode, quint8(8));
    QCOMPARE(batch.strokes[2].slot, lent.holding(ya));

    // Lent keys not ready yet (EnterDelay): the word waits, the one before goes.
    LentKeys late;
    late.update(keyboard());
    // Already held but ready only at 50000 µs, so a plan made at time 0 makes the word wait and
    // returns 50 ms.
    late.lend({ya}, {}, 0, 50000);
    BatchPlanner waiting(keys, late);
    batch = {};
    QCOMPARE(waiting.plan(rest, ReceiverProgress(5), 0, lend, &batch), 50);
    QVERIFY(batch.strokes.isEmpty());

    batch = {};
    // With no spare key to lend, € becomes a single skipped stroke and the batch ends right after
    // it.
    QCOMPARE(planner.plan(TextWriter::Typing(1, QStringLiteral("€a")), ReceiverProgress(5), 0,
                          [] { return BatchPlanner::NoSpareKey; }, &batch),
             0);
    QVERIFY(batch.strokes.size() == 1 && batch.strokes[0].skip);
    QCOMPARE(batch.end, 1);
}

// A window that answers gets at most so many keys ahead of its answers; a
// browser's, whose answers do not show its page, a steady pace after a burst.
void TestBatchPlanner::paceOfTheReceiver()
{
    KeyTable keys;
    LentKeys lent;
    // No keycode counts as spare, and the lend callback is left empty because a sits on keycode
    // 10.
    keys.build(keyboard(), [](int) { return false; });
    BatchPlanner planner(keys, lent);
    const TextWriter::Typing typing(1, QStringLiteral("a"));
    const qint64 now = 10000000;
    ReceiverProgress answering(5);
    ReceiverProgress page(5, ReceiverProgress::AssumedReadAfterUs, ReceiverProgress::PagePace);
    // MaxUnreadKeys keys sent at now with no answer use up the window's allowance, so plan waits
    // one answer poll; the pong for ping 1 then lets typing go on at once.
    for (quint64 key = 1; key <= BatchPlanner::MaxUnreadKeys; ++key)
        answering.keySent(key, now, false);
    BatchPlanner::Batch batch;
    QCOMPARE(planner.plan(typing, answering, now, {}, &batch), LentKeys::AnswerPollMs);
    answering.pingSent(1, now);
    answering.pongReceived(1);
    QCOMPARE(planner.plan(typing, answering, now, {}, &batch), 0);

    const int beyondBurst = 100;
    for (int key = 1; key <= ReceiverProgress::PageBurst + beyondBurst; ++key)
        page.keySent(key, now, false);
    // All keys are sent at the same instant, so the 100 past PageBurst are spread at
    // PageKeysPerSecond and the wait is 100 × 1000 / rate ms. Once now has moved on by that many
    // ms (×1000 for µs), plan returns 0.
    const int pageWait = planner.plan(typing, page, now, {}, &batch);
    QCOMPARE(pageWait, beyondBurst * 1000 / ReceiverProgress::PageKeysPerSecond);
    QCOMPARE(planner.plan(typing, page, now + pageWait * 1000, {}, &batch), 0);
    QVERIFY(BrowserWindows::isBrowser(QStringLiteral("tmp_page.html"), QStringLiteral("Chromium")));
    QVERIFY(!BrowserWindows::isBrowser(QStringLiteral("wish"), QStringLiteral("Tk")));
}

void TestBatchPlanner::focusVerdicts_data()
{
    using V = FocusDecision::Verdict;
    QTest::addColumn<bool>("grabbed");
    QTest::addColumn<unsigned long>("focusTop");
    QTest::addColumn<bool>("ownWindow");
    QTest::addColumn<bool>("ownPopup");
    QTest::addColumn<bool>("followsFocus");
    QTest::addColumn<int>("verdict");
    QTest::newRow("the window has it") << false << 7ul << false << false << true << int(V::Type);
    QTest::newRow("a grab holds the keyboard") << true << 7ul << false << false << true << int(V::Pause);
    QTest::newRow("a menu of this program") << false << 7ul << false << true << true << int(V::Pause);
    QTest::newRow("a window of this program") << false << 9ul << true << false << true << int(V::Pause);
    QTest::newRow("another program") << false << 9ul << false << false << true << int(V::Stop);
    QTest::newRow("nothing focused") << false << 0ul << false << false << true << int(V::Stop);
    // With focus-following off, another program's focus still gives Type.
    QTest::newRow("another program, in the background") << false << 9ul << false << false << false << int(V::Type);
}

void TestBatchPlanner::focusVerdicts()
{
    QFETCH(bool, grabbed);
    QFETCH(unsigned long, focusTop);
    QFETCH(bool, ownWindow);
    QFETCH(bool, ownPopup);
    QFETCH(bool, followsFocus);
    QFETCH(int, verdict);
    FocusDecision decision;
    decision.begin(7);
    decision.setKeyboardGrabbed(grabbed);
    // decide gets the focused top window and whether it is this program's window or popup, and the
    // verdict is compared as an int.
    QCOMPARE(int(decision.decide({focusTop, ownWindow, ownPopup}, followsFocus)), verdict);
}

QTEST_APPLESS_MAIN(TestBatchPlanner)
#include "TestBatchPlanner.moc"
