/*
 * Runs a separate program with a window that a test types into, and reads back what that window
 * received. start() builds the command line from the kind and the pace, launches it through
 * ChildProcess in an X11 environment, and learns the window id. For xterm the id comes from a file
 * that its shell writes. For the other kinds it comes from a "WINDOW " line on the child's output,
 * and the id is then raised to the root's child that holds it. text() sends the child a "text"
 * command and decodes the hex "TEXT " answer, or for xterm reads the file that cat fills. The
 * destructor ends the child, and endGroup is the last resort when it outlives the wait.
 */
#include "TextReceiver.h"

#include "ChildProcess.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xlib.h>

namespace {
// The program's window that the window manager would give the focus to: the
// child of the root that holds the reported one (Tk reports an inner window).
unsigned long topLevel(unsigned long window)
{
    // Opens a connection of its own just for the walk; without a display the reported window is
    // returned unchanged.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return window;
    Window current = window;
    // Climbs parent by parent and stops once the parent is the root or none, so the window reached
    // is the root's child. The 32-step bound ends the loop on any tree deeper than that, returning
    // the window reached by then.
    for (int depth = 0; depth < 32; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // If the query fails, for instance because the window has gone, the loop stops and the
        // window reached so far is returned.
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            break;
        // Only the parent and the root matter here, so the list of children is freed at once.
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            break;
        current = parent;
    }
    XCloseDisplay(display);
    return current;
}

// A python3 that has GTK 3's bindings (a python of one's own may have none); empty for none.
QString gtkPython()
{
    const QString probe = QStringLiteral("import gi; gi.require_version('Gtk', '3.0')");
    // The system python3 is tried first, then the first python3 on PATH. A candidate counts only
    // when importing gi and requiring GTK 3.0 exits with 0, and an empty PATH result is skipped.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!python.isEmpty() && ChildProcess::execute(python, {QStringLiteral("-c"), probe}) == 0)
            return python;
    }
    return QString();
}
} // namespace

// Nothing runs until start(); kind and pace stay fixed for the receiver's life.
TextReceiver::TextReceiver(Kind kind, const Pace& pace)
    : kind(kind)
    , pace(pace)
{
}

TextReceiver::~TextReceiver()
{
    // process is set only by start(), so a receiver that was never started has nothing to end.
    if (process) {
        // xterm reads no commands, and ends when asked.
        if (kind == Xterm)
            process->terminate();
        else
            process->closeWriteChannel();
        // Waits up to a TestHome-scaled five seconds for the child to exit after being asked, and
        // calls endGroup on it only if it is still running.
        if (!process->waitToEnd(TestHome::scaled(5000)))
            process->endGroup();
    }
}

// Tk, GTK and xterm depend on what is installed; every other kind is reported as available.
bool TextReceiver::isAvailable(Kind kind)
{
    switch (kind) {
    case Tk:
        return !QStandardPaths::findExecutable(QStringLiteral("wish")).isEmpty();
    case Gtk:
        return !gtkPython().isEmpty();
    case Xterm:
        return !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty();
    default:
        return true;
    }
}

QString TextReceiver::name(Kind kind)
{
    switch (kind) {
    case Xlib:
        return QStringLiteral("Xlib");
    case XlibAnsweringPings:
        return QStringLiteral("Xlib answering pings");
    case Qt:
        return QStringLiteral("Qt");
    case Tk:
        return QStringLiteral("Tk");
    case Gtk:
        return QStringLiteral("GTK");
    case Xterm:
        return QStringLiteral("xterm");
    }
    // Reached only for a value outside the enum.
    return QString();
}

bool TextReceiver::start(QString* error)
{
    QString program;
    QStringList arguments;
    // Prefix for the pace options: the helpers take them as "--key-cost-us" and the like, and Tk
    // takes them without the dash.
    QString dash = QStringLiteral("--");
    switch (kind) {
    case Xlib:
    case XlibAnsweringPings:
        program = QStringLiteral(SCRIVORA_TEXT_RECEIVER_XLIB);
        if (kind == XlibAnsweringPings)
            arguments << QStringLiteral("--ping");
        break;
    case Qt:
        program = QStringLiteral(SCRIVORA_TEXT_RECEIVER_QT);
        break;
    case Tk:
        program = QStringLiteral("wish");
        arguments << QStringLiteral(SCRIVORA_TEXT_RECEIVER_TCL);
        dash.clear(); // Tk takes options that begin with a dash for its own
        break;
    case Gtk:
        program = gtkPython();
        arguments << QStringLiteral(SCRIVORA_TEXT_RECEIVER_GTK);
        break;
    case Xterm:
        // Without allowSendEvents xterm drops keys sent to it. Its shell passes
        // every byte on at once, unechoed, into a file the test reads.
        program = QStringLiteral("xterm");
        // -u8 runs xterm in UTF-8 mode with a fixed font and geometry. The shell after -e first
        // writes $WINDOWID to the window file. It then switches off canonical mode and echo and
        // replaces itself with cat writing into the text file.
        arguments << QStringLiteral("-xrm") << QStringLiteral("XTerm*allowSendEvents: true") << QStringLiteral("-u8")
                  << QStringLiteral("-fa") << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("-geometry")
                  << QStringLiteral("80x24+20+20") << QStringLiteral("-e") << QStringLiteral("/bin/sh") << QStringLiteral("-c")
                  << QStringLiteral("echo \"$WINDOWID\" > '%1'; stty -icanon -echo; exec cat > '%2'")
                         .arg(xtermFile("window"), xtermFile("text"));
        break;
    }
    // Pace options are appended only when set, after the kind's own arguments. For example,
    // keyCostUs 300 adds "--key-cost-us 300", or "key-cost-us 300" for Tk, whose dash is cleared.
    if (pace.keyCostUs > 0)
        arguments << dash + QStringLiteral("key-cost-us") << QString::number(pace.keyCostUs);
    // pauseMs is passed only together with a non-zero pauseAfter.
    if (pace.pauseAfter > 0)
        arguments << dash + QStringLiteral("pause-after") << QString::number(pace.pauseAfter) << dash + QStringLiteral("pause-ms")
                  << QString::number(pace.pauseMs);
    // A fresh ChildProcess replaces any left from an earlier start().
    process.reset(new ChildProcess);
    // Tests run Qt offscreen; this one is a real X client.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // GTK is held to its X11 backend and the accessibility bridge is kept off. LC_ALL is C.UTF-8
    // so that text goes in and out as UTF-8.
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process->setProcessEnvironment(environment);
    // The child's stderr goes to the test's own output, while stdout stays readable for the WINDOW
    // and TEXT lines.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    // error is written only on failure, and must then point at a string.
    if (!process->waitForStarted(TestHome::scaled(10000))) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
        return false;
    }
    if (kind == Xterm) {
        QFile file(xtermFile("window"));
        // Waits until the window file holds more than one byte, that is, more than a bare line
        // end. If the wait runs out or the file cannot be opened, windowId stays 0.
        if (QTest::qWaitFor([this] { return QFileInfo(xtermFile("window")).size() > 1; }, TestHome::scaled(20000))
            && file.open(QIODevice::ReadOnly))
            windowId = file.readAll().trimmed().toULong();
    } else {
        // A missing line or a non-numeric id gives 0 through toULong, which counts as no window.
        windowId = readLine("WINDOW ", TestHome::scaled(20000)).toULong();
    }
    if (windowId != 0)
        windowId = topLevel(windowId);
    // windowId 0 is the single failure sign, whether no line came, the file stayed empty, or the
    // id did not parse.
    if (windowId == 0)
        *error = QStringLiteral("%1 showed no window").arg(name(kind));
    return windowId != 0;
}

QString TextReceiver::text()
{
    // The text that has reached cat's file so far; a null string when the file cannot be opened.
    if (kind == Xterm) {
        QFile file(xtermFile("text"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The other programs answer the "text" command with "TEXT " followed by the UTF-8 bytes in
    // hex; for example "TEXT 4142" decodes to "AB".
    process->write("text\n");
    const QString hex = readLine("TEXT ", TestHome::scaled(20000));
    // Only a null result, from readLine giving up, is treated as no answer; anything else is
    // decoded from hex.
    return hex.isNull() ? QString() : QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

QString TextReceiver::readLine(const QByteArray& prefix, int msecs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    // Keeps reading until the deadline passes or the child is no longer running, waiting in 50 ms
    // steps when no whole line is buffered. Lines without the prefix are read and dropped, so
    // other output before the answer does not end the wait.
    while (timer.elapsed() < msecs && process->state() == QProcess::Running) {
        if (!process->canReadLine()) {
            process->waitForReadyRead(50);
            continue;
        }
        // Only the line end goes: an empty text is "TEXT " and nothing after it.
        line = process->readLine();
        // Both line-end bytes are removed, so "TEXT 41\r\n" leaves "41" after the prefix.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(prefix))
            return QString::fromLatin1(line.mid(prefix.size()));
    }
    return QString();
}

QString TextReceiver::xtermFile(const char* name) const
{
    // Each receiver has its own temporary folder, so two xterm receivers never share the window or
    // text file.
    return files.filePath(QLatin1String(name));
}
