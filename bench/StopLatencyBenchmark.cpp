// Measures how soon the real program honours a stop while it types a long
// result on a keyboard with no Cyrillic keys (layout us: every Cyrillic letter
// goes through a spare keycode). A double Ctrl starts dictation, the fake
// server sends one final result of 20000 characters (long enough to be still
// typing into a window that keeps up), and once typing has begun
// another double Ctrl stops dictation (or, with "sigterm", SIGTERM ends the
// program). Prints the time from the user's first Ctrl of that stop (the
// program types on until the second) to the last character typed, the
// characters typed, how many mode requests (toggles) it caused or when the
// program ended, and whether the keyboard map is as it was. With "chromium"
// the text goes into a textarea of a Chromium window under openbox, with
// "chromium-busy" into one whose page sets its title at every input event;
// the last character is the page's last change. --binary runs another build
// of the program. Needs the headless services:
//   bash -c 'source scripts/headless-services.sh; build/bench/StopLatencyBenchmark [give-up-seconds] [sigterm|chromium|chromium-busy] [--binary path]'

#include "BenchClient.h"
#include "ChromiumPage.h"
#include "FakeServerSet.h"
#include "KeyRecorderWindow.h"
#include "TypingText.h"
#include "WindowManagerSession.h"
#include "XTestKeyboard.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace {
constexpr int textMode = 2;
constexpr int modeRequest = 1;

void doubleCtrl(XTestKeyboard& keyboard)
{
    keyboard.tap("Control_L");
    QThread::msleep(60);
    keyboard.tap("Control_L");
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString binary;
    if (const int at = args.indexOf(QStringLiteral("--binary")); at >= 0 && at + 1 < args.size()) {
        binary = args.at(at + 1);
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    const int giveUpSeconds = !args.isEmpty() ? std::max(1, args.at(0).toInt()) : 120;
    const QString mode = args.value(1);
    const bool bySignal = mode == QLatin1String("sigterm");
    const bool inBrowser = mode.startsWith(QLatin1String("chromium"));
    QTextStream out(stdout);

    QTemporaryDir home;
    FakeServerSet servers;
    servers.writeClientSettings(FakeServerSet::clientSettingsFile(home.path()), true);
    FakeRecognitionServer* recognition = servers.recognition();

    XTestKeyboard keyboard;
    if (!keyboard.isOpen() || !keyboard.setLayout(QStringLiteral("us"))) {
        out << "No X display or setxkbmap failed (run under scripts/headless-services.sh)" << Qt::endl;
        return 1;
    }
    KeyRecorderWindow recorder(QRect(100, 100, 600, 300));
    WindowManagerSession windowManager;
    ChromiumPage page;
    QString error;
    if (inBrowser && (!windowManager.start(&error) || !page.start(mode == QLatin1String("chromium-busy"), &error))) {
        out << error << Qt::endl;
        return 1;
    }
    keyboard.focus(inBrowser ? page.window() : recorder.windowId());
    // Characters the receiving document holds; in the browser, when it last changed.
    qint64 pageChangedMs = 0;
    const auto typed = [&] { return inBrowser ? page.length(&pageChangedMs) : recorder.text().size(); };
    const QVector<unsigned long> map = keyboard.keyboardMap();

    BenchClient client(home.path(), binary);
    if (client.start().readyMs < 0) {
        out << "The program did not get ready:\n" << client.output() << Qt::endl;
        return 1;
    }
    BenchClient::settle(1000);
    doubleCtrl(keyboard);
    if (!QTest::qWaitFor([&] { return recognition->lastRequestedMode() == textMode; }, 10000)) {
        out << "The double Ctrl did not start dictation" << Qt::endl;
        return 1;
    }
    BenchClient::settle(500);

    const QString text = TypingText::mixed(20000);
    const int requestsBefore = recognition->messagesOfType(modeRequest).size();
    recognition->sendResult(text, true);
    // A browser's page answers only between the keys it works through: the stop comes a second and a half after the result.
    if (inBrowser)
        BenchClient::settle(1500);
    else if (!QTest::qWaitFor([&] { return typed() >= 100; }, 30000)) {
        out << "The result was not typed:\n" << client.output() << Qt::endl;
        return 1;
    }
    // The characters as they arrive, timed from the stop's first Ctrl.
    QElapsedTimer sinceStop;
    int seen = inBrowser ? 0 : typed();
    qint64 lastCharacter = 0;
    const auto watch = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(inBrowser ? 20 : 2);
        const int now = typed();
        if (now != seen) {
            seen = now;
            lastCharacter = sinceStop.elapsed();
        }
    };
    const int typedBefore = seen;
    int typedAtSecond = seen;
    const qint64 stopMs = QDateTime::currentMSecsSinceEpoch();
    sinceStop.start();
    if (bySignal) {
        client.terminate();
    } else {
        keyboard.tap("Control_L");
        // A busy page answers late: asked now, it would hold the second Ctrl back.
        while (sinceStop.elapsed() < 60)
            inBrowser ? QThread::msleep(1) : watch();
        keyboard.tap("Control_L");
        typedAtSecond = typed();
    }
    // Typing has ended once nothing arrives for a second.
    qint64 ended = -1;
    const auto waiting = [&] {
        return sinceStop.elapsed() - lastCharacter < 1000 || (bySignal && ended < 0);
    };
    while (waiting() && sinceStop.elapsed() < giveUpSeconds * 1000) {
        watch();
        if (ended < 0 && client.hasEnded())
            ended = sinceStop.elapsed();
    }
    const bool gaveUp = sinceStop.elapsed() >= giveUpSeconds * 1000;
    // The page's own clock is finer than the polls through its debugging port.
    if (inBrowser && typed() >= 0 && pageChangedMs > stopMs)
        lastCharacter = pageChangedMs - stopMs;
    BenchClient::settle(1000);
    const int toggles = recognition->messagesOfType(modeRequest).size() - requestsBefore;

    const QString stop = bySignal ? QStringLiteral("SIGTERM") : QStringLiteral("double Ctrl");
    out << "Stop by " << stop << " during a " << text.size() << "-character result on layout us (EnterDelay 50)"
        << (inBrowser ? " into " + mode : QString()) << "\n"
        << (bySignal ? "  typed when the signal came:        " : "  typed at the first Ctrl:           ") << typedBefore << "\n"
        << "  typed in all:                      " << typed() << "\n"
        << (bySignal ? "  signal to last character:          " : "  first Ctrl to last character:      ");
    if (gaveUp)
        out << "more than " << giveUpSeconds << " s (still typing, given up)\n";
    else
        out << lastCharacter << " ms\n";
    if (bySignal) {
        out << "  stop to the end of the program:    " << ended << " ms\n";
    } else {
        out << "  typed between the two Ctrl taps:   " << typedAtSecond - typedBefore << "\n"
            << "  mode requests after it (toggles):  " << toggles << "\n";
    }
    out << "  keyboard map as before:            " << (keyboard.keyboardMap() == map ? "yes" : "no") << Qt::endl;
    return 0;
}
