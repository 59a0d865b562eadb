#pragma once

#include "BatchPlanner.h"
#include "FocusDecision.h"
#include "KeyTable.h"
#include "LentKeys.h"
#include "LentKeysRecord.h"
#include "LogLineThrottle.h"
#include "ReceiverProgress.h"
#include "TextWriter.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <memory>

struct _XDisplay;
struct _XkbMapNotifyEvent;

// Types into X11 windows with key events sent straight to the target window,
// lending the keyboard's spare keycodes to characters that no key produces,
// and plays key chords through XTest. The X side of it: which key types a
// character is KeyTable's, which keycode to lend LentKeys', how far each
// window has read ReceiverProgress', which words go next BatchPlanner's, and
// whether the focus lets them go FocusDecision's. Keys go a few words at a
// time while the server holds still and only while the window has the focus
// (a program may read keys only then). Without a display every operation
// answers false or 0. Lives in the GUI thread.
class XTextWriter : public TextWriter
{
public:
    using XKey = KeyTable::Key;

    XTextWriter();
    ~XTextWriter() override;

    bool writeText(unsigned long window, QString text) override;
    bool writeKey(unsigned long window, const HotKeyInfo& hotkey) override;
    unsigned long getFocusedWindow() override;
    bool getWindowRect(unsigned long window, QRect* rect) override;
    int typeSome(Typing& typing) override;
    int finishTyping() override;
    int releaseBorrowed(int maxWaitMs) override;
    bool hasSpareKeys() const override { return !lent.isEmpty(); }
    bool readEvents() override;
    int takeKeysMaybeMisread() override;

    bool isOpen() const { return display != nullptr; }
    // The key that types a character; keysym 0 when X has no keysym for it.
    XKey wchar2key(quint32 character) const { return keyTable.keyFor(character); }
    // Keys the writer may lend to characters (each level of each spare keycode).
    int spareKeyCount() const { return lent.size(); }

    // Lent keys are kept this long after the last key typed, for the next text.
    static constexpr int KeepLentMs = 1000;
    // For tests, which cannot sit out a minute: how long lent keys are kept
    // after the last key, and when keys no answer covers count as read.
    void setKeepLentMs(int ms) { keepLentMs = ms; }
    void setAssumedReadAfterMs(int ms) { assumedReadAfterUs = qint64(ms) * 1000; }

private:
    KeymapDescription readKeymap() const;
    void buildKeyTable();
    enum Seen { MapChanged = 1, Answered = 2, FocusChanged = 4, ForeignMapChange = 8 };
    // What came: Seen flags.
    int drainEvents();
    // Keys a window reads after another program changed the map are decoded with the new one.
    void mapChanged(bool foreign);
    bool isOwnChange(const _XkbMapNotifyEvent& event) const;
    // Sleeps until the time passed or an event came on the connection.
    void waitForEvents(int ms);
    void watchFocusOf(unsigned long window);
    void giveBackWhatEndedCopiesLeft();
    bool beginTyping(Typing& typing);
    void endTyping(const Typing& typing);
    // Types the batch if the focus lets it; answers how long to wait before the next.
    int sendBatch(Typing& typing, ReceiverProgress& receiver, const BatchPlanner::Batch& batch);
    void skipCharacter(Typing& typing, const BatchPlanner::Stroke& stroke);
    // Nothing could be sent: whether the text waits on, pauses or ends for the focus.
    void waitWithFocus(Typing& typing);
    void noteVerdict(Typing& typing, FocusDecision::Verdict verdict);
    FocusDecision::Verdict focusVerdict(const Typing& typing, unsigned long focus);
    unsigned long focusTopLevel(unsigned long focus);
    unsigned long topLevelOf(unsigned long window);
    bool ownPopupShown() const;
    bool isOwnWindow(unsigned long window) const;
    // 0 when keys were lent, else how long to wait; NoSpareKey when the map could not be changed.
    int lendKeysFor(const Typing& typing);
    // Puts the keysyms on the keycodes in one request (an empty list clears one).
    bool writeKeycodes(const LentKeys::Contents& contents);
    bool recordBeforeChange(const LentKeys::Contents& contents);
    void giveBack();
    ReceiverProgress& receiverOf(unsigned long window);
    unsigned long findPingWindow(unsigned long window);
    bool isBrowser(unsigned long window);
    void ping(ReceiverProgress& receiver);
    void pingUnread(qint64 now);
    void listenForPongs(bool listen);
    void keySent(unsigned long window, ReceiverProgress& receiver, int slot);
    void sendKey(unsigned long window, const XKey& key, bool press);
    qint64 nowUs() const { return clock.nsecsElapsed() / 1000; }

    _XDisplay* display = nullptr;
    KeyTable keyTable;
    LentKeys lent;
    BatchPlanner planner{keyTable, lent};
    FocusDecision focusDecision;
    unsigned long symbolDelay = 0;
    unsigned long enterDelay = 0;
    int keepLentMs = KeepLentMs;
    qint64 assumedReadAfterUs = ReceiverProgress::AssumedReadAfterUs;
    int xkbEventType = -1;
    bool hasXTest = false;
    unsigned long wmProtocolsAtom = 0;
    unsigned long pingAtom = 0;
    bool listeningForPongs = false;
    quint32 lastPingId = 0;
    QElapsedTimer clock;
    LentKeys::Receivers receivers;
    quint64 keysSent = 0;
    qint64 lastKeyUs = 0;
    unsigned long typingRoot = 0;
    // The window whose grabs are watched, and the focus seen last.
    unsigned long watchedWindow = 0;
    unsigned long lastFocus = 0;
    unsigned long lastFocusTop = 0;
    bool noSpareKeyLogged = false;
    int keysMaybeMisread = 0;
    quint64 keysCountedAtRisk = 0;
    // The keycodes this writer changed since the map changes were last read.
    int ownChangeFirst = 256;
    int ownChangeLast = -1;
    LogLineThrottle noWindowLog{20, 10000};
    std::unique_ptr<LentKeysRecord> record;
    // Everything the record says may be on each lent keycode.
    LentKeys::Contents recorded;
};
