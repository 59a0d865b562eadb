// Dictation as a doctor speaks: the real program gets final results of a
// medical note one every few seconds (4 s by default) and types each into a
// program that reads its key events on its GUI thread: a Qt text field (it
// answers pings) on us and on us,ru, and Tk's text widget (it answers none).
// Prints, for each result, the time from its sending to its last character in
// the window, and the characters lost or wrong. --binary runs another build of
// the program. Needs the headless services:
//   bash -c 'source scripts/headless-services.sh; build/bench/PausedResultsBenchmark [results [seconds-apart]] [--binary path]'

#include "BenchClient.h"
#include "FakeServerSet.h"
#include "TextReceiver.h"
#include "TypingText.h"
#include "XTestKeyboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

namespace {
constexpr int textMode = 2;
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
    const int results = args.isEmpty() ? 6 : std::max(1, args.at(0).toInt());
    const int apartMs = args.size() > 1 ? args.at(1).toInt() * 1000 : 4000;
    QTextStream out(stdout);
    XTestKeyboard keyboard;
    if (!keyboard.isOpen()) {
        out << "No X display (run under scripts/headless-services.sh)" << Qt::endl;
        return 1;
    }
    const struct
    {
        TextReceiver::Kind kind;
        const char* layout;
    } rows[] = {{TextReceiver::Qt, "us"}, {TextReceiver::Qt, "us,ru"}, {TextReceiver::Tk, "us"}};
    out << results << " results of 560 characters, " << apartMs / 1000 << " s apart; ms from a result to its last character\n";
    for (const auto& row : rows) {
        if (!TextReceiver::isAvailable(row.kind) || !keyboard.setLayout(QString::fromLatin1(row.layout)))
            continue;
        QTemporaryDir home;
        FakeServerSet servers;
        servers.writeClientSettings(FakeServerSet::clientSettingsFile(home.path()), true);
        FakeRecognitionServer* recognition = servers.recognition();
        TextReceiver receiver(row.kind, {});
        QString error;
        if (!receiver.start(&error)) {
            out << error << Qt::endl;
            continue;
        }
        keyboard.focus(receiver.window());
        BenchClient client(home.path(), binary);
        if (client.start().readyMs < 0) {
            out << "The program did not get ready" << Qt::endl;
            return 1;
        }
        BenchClient::settle(1000);
        keyboard.doubleTap("Control_L");
        if (!QTest::qWaitFor([&] { return recognition->lastRequestedMode() == textMode; }, 10000)) {
            out << "The double Ctrl did not start dictation" << Qt::endl;
            return 1;
        }
        BenchClient::settle(500);
        out << QStringLiteral("%1 %2:").arg(TextReceiver::name(row.kind), -6).arg(QLatin1String(row.layout), -6);
        QString expected;
        for (int result = 1; result <= results; ++result) {
            // The program starts each result with a capital and puts a blank between them.
            const QString text = QStringLiteral("«%1» ").arg(result) + TypingText::mixed(556);
            QElapsedTimer sent;
            sent.start();
            recognition->sendResult(text, true);
            QString received;
            qint64 last = -1;
            const int before = expected.size();
            while (sent.elapsed() < apartMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const QString now = receiver.text();
                if (now.size() != received.size()) {
                    received = now;
                    last = sent.elapsed();
                }
                QThread::msleep(5);
            }
            expected = received;
            out << ' ' << (received.size() - before >= text.size() - 1 ? QString::number(last) : QStringLiteral("(%1 of %2)").arg(received.size() - before).arg(text.size()));
            out.flush();
        }
        out << Qt::endl;
        keyboard.doubleTap("Control_L");
        BenchClient::settle(500);
    }
    keyboard.restoreLayout();
    return 0;
}
