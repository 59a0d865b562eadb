// Dictation as a doctor speaks: the real program gets final results of a
// medical note with pauses between them and types each into a program that
// reads its key events on its GUI thread. Parts, each chosen by name (all by
// default):
//   paced   results one every few seconds (--apart, 4 s by default) into a Qt
//           text field and a GTK 3 text view (both answer pings), Tk's text
//           widget and xterm (they answer none) and a Chromium textarea, on us
//           and us,ru;
//   pause   two results, a pause of over a minute (--pause, 70 s by default),
//           then one more, into Tk, xterm, GTK and Chromium on us;
//   layout  one long result on us with the layout set changed in mid-text,
//           half a second after it was sent (--change-after): setxkbmap us,ru;
//           into Chromium also ru,us, into Tk and xterm also de. A browser's
//           page answers only between the keys it works through: the change
//           goes by the clock, not by what the page shows.
// Prints, for each result, the time from its sending to its last character in
// the window (or how much of it had come when the next one was sent), and for
// each row the characters lost and wrong, and how many characters the program
// said may have been read under the new map. Chromium runs under openbox.
// --program keeps the rows of one program (Qt, Tk, GTK, xterm, Chromium);
// --binary runs another build of the program. Needs the headless services:
//   bash -c 'source scripts/headless-services.sh; build/bench/PausedResultsBenchmark [paced|pause|layout]... [--results N] [--apart seconds] [--pause seconds] [--change-after ms] [--program name] [--binary path]'

#include "BenchClient.h"
#include "ChromiumPage.h"
#include "FakeServerSet.h"
#include "ResultFormatter.h"
#include "TextReceiver.h"
#include "TypingText.h"
#include "WindowManagerSession.h"
#include "XTestKeyboard.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <vector>

namespace {
constexpr int textMode = 2;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A program to type into: one of TextReceiver's, or a Chromium page under a window manager.
class Target
{
public:
    static constexpr int Chromium = -1;

    explicit Target(int kind)
        : kind(kind)
    {
    }
    static QString name(int kind)
    {
        return kind == Chromium ? QStringLiteral("Chromium") : TextReceiver::name(TextReceiver::Kind(kind));
    }
    static bool isAvailable(int kind)
    {
        return kind == Chromium ? !ChromiumPage::browser().isEmpty() : TextReceiver::isAvailable(TextReceiver::Kind(kind));
    }
    bool start(QString* error)
    {
        if (kind == Chromium) {
            windowManager.reset(new WindowManagerSession);
            page.reset(new ChromiumPage);
            return windowManager->start(error) && page->start(false, error);
        }
        receiver.reset(new TextReceiver(TextReceiver::Kind(kind), {}));
        return receiver->start(error);
    }
    unsigned long window() const { return page ? page->window() : receiver->window(); }
    // What the window holds; *changedMs: when it last changed (ms since the epoch), 0 when the program cannot tell.
    QString text(qint64* changedMs)
    {
        *changedMs = 0;
        return page ? page->text(changedMs) : receiver->text();
    }
    bool isBrowser() const { return kind == Chromium; }

private:
    const int kind;
    std::unique_ptr<TextReceiver> receiver;
    std::unique_ptr<WindowManagerSession> windowManager;
    std::unique_ptr<ChromiumPage> page;
};

// What the window holds, polled, and when it last changed (ms since the epoch).
class Watch
{
public:
    explicit Watch(Target& target)
        : target(target)
    {
    }
    void poll()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(target.isBrowser() ? 20 : 5);
        qint64 pageChanged = 0;
        const QString current = target.text(&pageChanged);
        if (!current.isNull() && current != received) {
            received = current;
            changedMs = pageChanged > 0 ? pageChanged : now();
        }
    }
    void until(qint64 atMs)
    {
        while (now() < atMs)
            poll();
    }
    // Until the window holds `size` characters and nothing came for quietMs, or nothing came for giveUpMs.
    void untilDone(int size, int quietMs, int giveUpMs)
    {
        const auto quietFor = [this](int ms) { return now() - std::max(changedMs, startedMs) >= ms; };
        startedMs = now();
        while (!(received.size() >= size && quietFor(quietMs)) && !quietFor(giveUpMs))
            poll();
    }

    QString received;
    qint64 changedMs = 0;

private:
    Target& target;
    qint64 startedMs = 0;
};

// The real program against the fakes, dictating into the focused window.
// Made first: it points this process's TMPDIR, which the programs started
// after it inherit, at a folder of its own.
class Dictation
{
public:
    explicit Dictation(const QString& binary)
        : client(home.path(), binary)
    {
        servers.writeClientSettings(FakeServerSet::clientSettingsFile(home.path()), true);
    }
    bool start(XTestKeyboard& keyboard, QString* error)
    {
        if (client.start().readyMs < 0) {
            *error = QStringLiteral("The program did not get ready");
            return false;
        }
        BenchClient::settle(1000);
        keyboard.doubleTap("Control_L");
        if (!QTest::qWaitFor([this] { return servers.recognition()->lastRequestedMode() == textMode; }, 10000)) {
            *error = QStringLiteral("The double Ctrl did not start dictation");
            return false;
        }
        BenchClient::settle(500);
        return true;
    }
    void send(const QString& text) { servers.recognition()->sendResult(text, true); }
    // Characters the program said may have been read under a new keyboard map.
    int toldMisread() const
    {
        int told = 0;
        static const QRegularExpression line(QStringLiteral("map changed while (\\d+) characters"));
        auto it = line.globalMatch(QString::fromUtf8(client.output()));
        while (it.hasNext())
            told += it.next().captured(1).toInt();
        return told;
    }

private:
    QTemporaryDir home;
    FakeServerSet servers;
    BenchClient client;
};

// A medical note's result, numbered.
QString result(int number, int length)
{
    return QStringLiteral("«%1» ").arg(number) + TypingText::mixed(length - 4);
}

QString rowName(int kind, const QString& layout)
{
    return QStringLiteral("%1 %2").arg(Target::name(kind), -9).arg(layout, -6);
}

void printLoss(QTextStream& out, const QString& sent, const QString& received)
{
    const int matched = TypingText::matchedCharacters(sent, received);
    out << QStringLiteral(" | lost %1 wrong %2").arg(sent.size() - matched).arg(received.size() - matched);
}

struct Options
{
    QString binary;
    QString program;
    int results = 6;
    int apartMs = 4000;
    int pauseMs = 70000;
    int changeAfterMs = 500;
};

// The receiver on the layout, focused, and the program dictating into it; false, said, when they did not start.
bool startRow(QTextStream& out, XTestKeyboard& keyboard, Dictation& dictation, Target& target, const QString& layout)
{
    QString error;
    if (!keyboard.setLayout(layout) || !target.start(&error)) {
        out << " did not start: " << error << Qt::endl;
        return false;
    }
    keyboard.focus(target.window());
    if (!dictation.start(keyboard, &error)) {
        out << ' ' << error << Qt::endl;
        return false;
    }
    return true;
}

void endRow(XTestKeyboard& keyboard)
{
    keyboard.doubleTap("Control_L");
    BenchClient::settle(500);
}

// Results sent gapsMs apart (one gap fewer than results); each timed to its last character.
void typePaced(QTextStream& out, XTestKeyboard& keyboard, const Options& options, int kind, const QString& layout,
               const QVector<int>& gapsMs, int lastWaitMs)
{
    out << rowName(kind, layout) << ':';
    out.flush();
    Dictation dictation(options.binary);
    Target target(kind);
    if (!startRow(out, keyboard, dictation, target, layout))
        return;
    Watch watch(target);
    watch.poll();
    const int startSize = watch.received.size();
    // What the program types: results joined as prose.
    ResultFormatter formatter;
    formatter.reset(true);
    QString sent;
    for (int number = 1; number <= gapsMs.size() + 1; ++number) {
        const QString spoken = result(number, 560);
        const QString text = formatter.formatText(spoken, true);
        sent += text;
        const int before = watch.received.size();
        const qint64 sentMs = now();
        dictation.send(spoken);
        if (number <= gapsMs.size())
            watch.until(sentMs + gapsMs[number - 1]);
        else
            watch.untilDone(startSize + sent.size(), 1000, lastWaitMs);
        const int arrived = watch.received.size() - before;
        if (arrived >= text.size())
            out << ' ' << watch.changedMs - sentMs;
        else
            out << QStringLiteral(" (%1 of %2)").arg(arrived).arg(text.size());
        out.flush();
    }
    printLoss(out, sent, watch.received.mid(startSize));
    out << Qt::endl;
    endRow(keyboard);
}

// One long result on `from`, the layout set changed to `to` in mid-text.
void typeAcrossLayoutChange(QTextStream& out, XTestKeyboard& keyboard, const Options& options, int kind, const QString& from,
                            const QString& to)
{
    out << QStringLiteral("%1 %2 -> %3").arg(Target::name(kind), -9).arg(from).arg(to, -6) << ':';
    out.flush();
    Dictation dictation(options.binary);
    Target target(kind);
    if (!startRow(out, keyboard, dictation, target, from))
        return;
    Watch watch(target);
    const QString sentText = result(1, 3000);
    ResultFormatter formatter;
    formatter.reset(true);
    const QString text = formatter.formatText(sentText, true);
    const qint64 sentMs = now();
    dictation.send(sentText);
    BenchClient::settle(options.changeAfterMs);
    keyboard.setLayout(to);
    watch.untilDone(text.size(), 2000, 90000);
    out << QStringLiteral(" last character after %1 ms").arg(watch.changedMs - sentMs);
    printLoss(out, text, watch.received);
    out << QStringLiteral(", told %1 maybe misread").arg(dictation.toldMisread()) << Qt::endl;
    endRow(keyboard);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Options options;
    const auto option = [&args](const char* name) {
        const int at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size())
            return QString();
        const QString value = args.at(at + 1);
        args.erase(args.begin() + at, args.begin() + at + 2);
        return value;
    };
    options.binary = option("--binary");
    options.program = option("--program");
    if (const QString results = option("--results"); !results.isEmpty())
        options.results = std::max(2, results.toInt());
    if (const QString apart = option("--apart"); !apart.isEmpty())
        options.apartMs = int(apart.toDouble() * 1000);
    if (const QString pause = option("--pause"); !pause.isEmpty())
        options.pauseMs = int(pause.toDouble() * 1000);
    if (const QString change = option("--change-after"); !change.isEmpty())
        options.changeAfterMs = change.toInt();
    const auto wanted = [&args](const char* part) { return args.isEmpty() || args.contains(QLatin1String(part)); };
    const auto runs = [&options](int kind) {
        return Target::isAvailable(kind) && (options.program.isEmpty() || options.program == Target::name(kind));
    };

    QTextStream out(stdout);
    XTestKeyboard keyboard;
    if (!keyboard.isOpen()) {
        out << "No X display (run under scripts/headless-services.sh)" << Qt::endl;
        return 1;
    }
    const QString us = QStringLiteral("us");
    const QString usRu = QStringLiteral("us,ru");
    if (wanted("paced")) {
        out << options.results << " results of 560 characters, " << options.apartMs / 1000.0
            << " s apart; ms from a result's sending to its last character" << Qt::endl;
        const std::vector<std::pair<int, QString>> rows{
            {TextReceiver::Qt, us},       {TextReceiver::Qt, usRu},     {TextReceiver::Tk, us},
            {TextReceiver::Tk, usRu},     {TextReceiver::Xterm, us},    {TextReceiver::Xterm, usRu},
            {TextReceiver::Gtk, us},      {TextReceiver::Gtk, usRu},    {Target::Chromium, us},
            {Target::Chromium, usRu},
        };
        for (const auto& [kind, layout] : rows) {
            if (runs(kind))
                typePaced(out, keyboard, options, kind, layout, QVector<int>(options.results - 1, options.apartMs), 15000);
        }
    }
    if (wanted("pause")) {
        out << "Two results 4 s apart, then one more after " << options.pauseMs / 1000.0 << " s; ms as above" << Qt::endl;
        for (const int kind : {int(TextReceiver::Tk), int(TextReceiver::Xterm), int(TextReceiver::Gtk), Target::Chromium}) {
            if (runs(kind))
                typePaced(out, keyboard, options, kind, us, {4000, options.pauseMs}, 90000);
        }
    }
    if (wanted("layout")) {
        out << "A result of 3000 characters, the layout set changed " << options.changeAfterMs << " ms after it was sent" << Qt::endl;
        const std::vector<std::pair<int, QString>> rows{
            {Target::Chromium, usRu}, {Target::Chromium, QStringLiteral("ru,us")}, {TextReceiver::Tk, usRu},
            {TextReceiver::Xterm, usRu}, {TextReceiver::Gtk, usRu}, {TextReceiver::Tk, QStringLiteral("de")},
            {TextReceiver::Xterm, QStringLiteral("de")},
        };
        for (const auto& [kind, to] : rows) {
            if (runs(kind))
                typeAcrossLayoutChange(out, keyboard, options, kind, us, to);
        }
    }
    keyboard.restoreLayout();
    return 0;
}
