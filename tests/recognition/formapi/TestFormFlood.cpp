#include "AsrManager.h"
#include "ChildProcess.h"
#include "ConnectionManager.h"
#include "FakeRecognitionServer.h"
#include "LoopbackConnection.h"
#include "TestHome.h"
#include "WebSocketClient.h"
#include "WebSocketProxyServer.h"
#include "WebSocketProxyServerSession.h"
#include "WebSocketWorker.h"
#include "XHotKeyManager.h"
#include "XTestKeyboard.h"

#include <QtTest>

#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <atomic>
#include <functional>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The desktop's default; the client may not raise it (main sets the hard limit too).
constexpr rlim_t descriptorLimit = 1024;
// What the recognition server reads of the client's link each second.
constexpr qint64 serverReadsPerSecond = 4 * 1024 * 1024;
// The longest a relayed message waits for it: the most the client lets wait, and a message on its way.
constexpr int relayDrainMs
    = int((WebSocketProxyServerSession::MaxRelayBacklogBytes + WebSocketServer::MaxMessageSize) * 1000 / serverReadsPerSecond);

#if defined(__SANITIZE_ADDRESS__)
// Freed memory sits in the sanitizer's quarantine: resident size says nothing there.
constexpr bool residentSizeTells = false;
#else
constexpr bool residentSizeTells = true;
#endif

struct Footprint
{
    int descriptors = 0;
    int threads = 0;
    qint64 residentMb = 0;

    static Footprint now()
    {
        malloc_trim(0);
        Footprint footprint;
        footprint.descriptors = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot).size());
        footprint.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly))
            footprint.residentMb = statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024);
        return footprint;
    }
    QByteArray text() const
    {
        return QStringLiteral("%1 descriptors, %2 threads, %3 MB resident").arg(descriptors).arg(threads).arg(residentMb).toLatin1();
    }
};

// CPU time of this (the GUI) thread, in milliseconds.
qint64 threadCpuMs()
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(long(syscall(SYS_gettid))));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// Stands between the client and the recognition server in a thread of its own
// and passes the client's bytes on at serverReadsPerSecond, as a busy server reads.
class SlowReader : public QObject
{
public:
    explicit SlowReader(quint16 target)
        : target(target)
    {
        listener.listen(QHostAddress::LocalHost);
        connect(&listener, &QTcpServer::newConnection, this, &SlowReader::accept);
        connect(&tick, &QTimer::timeout, this, &SlowReader::pass);
        tick.start(tickMs);
        moveToThread(&thread);
        thread.start();
    }
    ~SlowReader() override
    {
        QMetaObject::invokeMethod(this, [this] {
            listener.close();
            qDeleteAll(listener.findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly));
            tick.stop();
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    quint16 port() const { return listener.serverPort(); }

private:
    static constexpr int tickMs = 20;

    void accept()
    {
        while (QTcpSocket* client = listener.nextPendingConnection()) {
            // What waits here stays in the kernel, where a server's unread bytes are.
            client->setReadBufferSize(64 * 1024);
            auto* server = new QTcpSocket(client);
            connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            server->connectToHost(QHostAddress::LocalHost, target);
        }
    }
    void pass()
    {
        for (QTcpSocket* client : listener.findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
            auto* server = client->findChild<QTcpSocket*>();
            if (server && server->state() == QAbstractSocket::ConnectedState)
                server->write(client->read(serverReadsPerSecond * tickMs / 1000));
        }
    }

    const quint16 target;
    QThread thread;
    QTcpServer listener{this};
    QTimer tick{this};
};

// The most the process used while a flood ran, how long the GUI thread (this
// one) left a 10 ms timer waiting at worst, and the CPU it used meanwhile.
struct Peaks
{
    Footprint most;
    qint64 longestStallMs = 0;
    qint64 relayBacklog = 0;
    qint64 guiCpuMs = 0;
    qint64 wallMs = 0;
};

// Lines logged while a flood runs, the form server's and all; passed on as usual.
QtMessageHandler previousHandler = nullptr;
std::atomic<int> formServerLines{0};
std::atomic<int> allLines{0};

void countFormServerLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "WebSocketServer") == 0)
        ++formServerLines;
    if (type != QtDebugMsg)
        ++allLines;
    previousHandler(type, context, message);
}
} // namespace

// The form servers as the program runs them (the link to a fake recognition
// server that reads slowly, with its heartbeat; the form WebSocket server in
// its own thread) against a local program or page that floods them from a
// process of its own, at the desktop's limit of 1024 descriptors. During each
// flood the client's footprint stays bounded, the GUI thread (this one) stays
// free and every real form is served; after it the footprint comes back and
// the link never dropped. The fake server has a thread of its own, so that
// what it does is not counted as the GUI thread's.
class TestFormFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flood_data();
    void flood();
    void valuesForAFormThatDoesNotRead();
    void sessionsUnderOriginsOfTheirOwn();
    void tinyMessagesLeaveDictationAndTheGuiResponsive();
    void foreignHostIsRefused();
    void unfinishedFrameHoldsNoOne();
    void formThatWaitedForAPlaceIsServed();
    void pageThatKeepsConnectingIsHeldOff();

private:
    quint16 formPort() const { return link->worker()->webSocketProxyServer()->serverPort(); }
    // A form that connects and describes itself to the server.
    bool formServed(int timeoutMs);
    // A raw socket through its WebSocket handshake, answered with 101.
    bool upgraded(QTcpSocket* socket);
    // Runs the flooding program for `seconds` while `during` runs here once after a second.
    QString runPeer(const QStringList& arguments, int seconds, const std::function<void()>& during, Peaks* peaks);
    void expectGuiFree(const Peaks& peaks);
    void expectFootprintBack();
    void tinyMessageFlood();
    // Runs `work` in the fake server's thread and waits for it.
    template <typename Work>
    void onServer(Work work)
    {
        QMetaObject::invokeMethod(serverHome, work, Qt::BlockingQueuedConnection);
    }

    QThread serverThread;
    QObject* serverHome = nullptr;
    std::unique_ptr<SlowReader> slowReader;
    std::unique_ptr<LoopbackConnection> link;
    FakeRecognitionServer* server = nullptr;
    QMutex describedMutex;
    // The keys of the forms whose metadata reached the server.
    QSet<QString> describedForms;
    // Focused-element messages (form code 5) that reached the server: the tiny flood's.
    std::atomic<int> elementMessages{0};
    Footprint start;
    int formsServed = 0;
};

void TestFormFlood::initTestCase()
{
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    QCOMPARE(limit.rlim_max, descriptorLimit);
    LoopbackConnection::useQuietHome();
    link = std::make_unique<LoopbackConnection>();
    serverHome = new QObject;
    serverHome->moveToThread(&serverThread);
    serverThread.start();
    quint16 serverPort = 0;
    onServer([&] {
        server = new FakeRecognitionServer;
        if (server->listen())
            serverPort = server->port();
        // Noted in the server's thread: asking it would make this one wait while it reads a large message.
        connect(server, &FakeRecognitionServer::messageReceived, server, [this](const FakeRecognitionServer::Message& message) {
            if (message.type == 105)
                ++elementMessages;
            if (message.type != 106)
                return;
            QMutexLocker lock(&describedMutex);
            describedForms.insert(message.data.toObject().value(QStringLiteral("Key")).toString());
        });
    });
    QVERIFY(serverPort != 0);
    slowReader = std::make_unique<SlowReader>(serverPort);
    link->offerServers({link->entry(QStringLiteral("A"), slowReader->port())});
    link->build(200);
    link->wireDictation();
    link->start();
    QVERIFY(link->waitForState(ConnectionManager::Ready));
    // Pings every half second; unanswered for 8 s, the link is dropped.
    link->addHeartbeat(500, TestHome::scaled(8000));
    QTRY_VERIFY_WITH_TIMEOUT(link->worker()->webSocketProxyServer()->isListening(), TestHome::scaled(5000));
    QVERIFY(formServed(TestHome::scaled(5000)));
    QTRY_VERIFY_WITH_TIMEOUT(!link->worker()->webSocketProxyServer()->currentSession(), TestHome::scaled(5000));
    start = Footprint::now();
    qInfo("At the start: %s", start.text().constData());
}

void TestFormFlood::cleanupTestCase()
{
    link.reset();
    slowReader.reset();
    onServer([this] {
        delete server;
        delete serverHome;
    });
    serverThread.quit();
    serverThread.wait();
}

bool TestFormFlood::upgraded(QTcpSocket* socket)
{
    socket->connectToHost(QHostAddress::LocalHost, formPort());
    if (!socket->waitForConnected(TestHome::scaled(3000)))
        return false;
    socket->write(QStringLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                      .arg(formPort())
                      .toLatin1());
    return QTest::qWaitFor([socket] { return socket->bytesAvailable() > 0; }, TestHome::scaled(5000))
        && socket->readAll().startsWith("HTTP/1.1 101");
}

bool TestFormFlood::formServed(int timeoutMs)
{
    const QString key = QStringLiteral("form-%1").arg(++formsServed);
    const auto described = [&] {
        QMutexLocker lock(&describedMutex);
        return describedForms.contains(key);
    };
    // A page that floods gets a form now and then, and the newest form replaces
    // the one before: a page connects again when that happens to it.
    for (int connection = 0; connection < 3; ++connection) {
        QWebSocket form;
        const auto closed = [&form] { return form.state() == QAbstractSocket::UnconnectedState; };
        form.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(formPort())));
        const bool connected
            = QTest::qWaitFor([&] { return form.state() == QAbstractSocket::ConnectedState || closed(); }, timeoutMs)
            && !closed();
        if (connected) {
            form.sendTextMessage(QStringLiteral(R"({"MessageType":6,"Data":{"Key":"%1","Mode":0}})").arg(key));
            const bool answered = QTest::qWaitFor([&] { return described() || closed(); }, timeoutMs);
            // A newer form may replace this one while its message still waits
            // behind the flood's for the slow server: it reaches it all the same.
            if (answered && (described() || QTest::qWaitFor(described, TestHome::scaled(relayDrainMs))))
                return true;
        }
        // Closed by the server after its 101 (seen, or told by a clean close): another form took its place.
        // A head cut at its deadline (a form server thread slowed by the flood and the sanitizers) is tried
        // again, as a page does; a form still connected but unanswered is not.
        const bool replaced = closed();
        qWarning("%s %s; the form is %s (%s)", qPrintable(key), connected ? "did not reach the server" : "did not connect",
                 replaced ? "replaced" : closed() ? "closed" : "still connected",
                 qPrintable(form.errorString()));
        if (!replaced)
            return false;
    }
    return false;
}

QString TestFormFlood::runPeer(const QStringList& arguments, int seconds, const std::function<void()>& during, Peaks* peaks)
{
    ChildProcess peer;
    peer.collectOutput();
    QStringList all = arguments;
    all.insert(1, QString::number(formPort()));
    all.insert(2, QString::number(seconds));
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setInterval(10);
    int ticks = 0;
    qint64 probeCpuMs = 0;
    connect(&probe, &QTimer::timeout, this, [&] {
        peaks->longestStallMs = qMax(peaks->longestStallMs, sinceTick.restart());
        peaks->relayBacklog = qMax(peaks->relayBacklog, link->worker()->wsClient()->relayBacklog());
        // A look at /proc now and then: it costs more than the probe measures,
        // and its time is the test's, not the client's.
        if (++ticks % 10 == 0) {
            const qint64 before = threadCpuMs();
            const Footprint now = Footprint::now();
            probeCpuMs += threadCpuMs() - before;
            peaks->most.descriptors = qMax(peaks->most.descriptors, now.descriptors);
            peaks->most.threads = qMax(peaks->most.threads, now.threads);
            peaks->most.residentMb = qMax(peaks->most.residentMb, now.residentMb);
            sinceTick.restart();
        }
    });
    peer.start(QStringLiteral(FORM_FLOOD_PEER), all);
    if (!peer.waitForStarted(TestHome::scaled(5000)))
        return QString();
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadCpuMs();
    sinceTick.start();
    probe.start();
    QTest::qWait(1000);
    if (during)
        during();
    const bool ended = peer.waitToEnd(TestHome::scaled(seconds * 1000 + 10000));
    probe.stop();
    peaks->guiCpuMs = threadCpuMs() - cpu - probeCpuMs;
    peaks->wallMs = wall.elapsed();
    qInfo("%s: %s; at most %s, GUI thread stalled %lld ms at most and used %lld ms of CPU in %lld ms, "
          "%lld bytes waited for the link at most",
          qPrintable(arguments.first()), qPrintable(peer.output().trimmed()), peaks->most.text().constData(),
          peaks->longestStallMs, peaks->guiCpuMs, peaks->wallMs, peaks->relayBacklog);
    return ended ? peer.output() : QString();
}

void TestFormFlood::expectGuiFree(const Peaks& peaks)
{
    // The flood costs the GUI thread a small share of a core and never holds it:
    // with the form server's work in it, stalls of 2 to 4 s were seen under load.
    // The half second a click may take is the menu's, in the tiny-message case;
    // here the margin is for the machine's load.
    QVERIFY2(peaks.longestStallMs <= TestHome::scaled(1000), qPrintable(QString::number(peaks.longestStallMs)));
    QVERIFY2(peaks.guiCpuMs * 4 <= peaks.wallMs * TestHome::scaled(1000) / 1000, qPrintable(QString::number(peaks.guiCpuMs)));
}

void TestFormFlood::expectFootprintBack()
{
    // What the fake server keeps of large messages is not the client's.
    onServer([this] { server->clearReceived(); });
    // Connections a flooding program left in the kernel's queue are still taken
    // and dropped for a moment after it ended: back means back for a while.
    const int steadyMs = TestHome::scaled(1000);
    QElapsedTimer steady;
    Footprint last;
    const auto back = [&] {
        last = Footprint::now();
        if (last.descriptors > start.descriptors + 2 || last.threads > start.threads
            || (residentSizeTells && last.residentMb > start.residentMb + 48)) {
            steady.invalidate();
            return false;
        }
        if (!steady.isValid())
            steady.start();
        return steady.hasExpired(steadyMs);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(back(), last.text().constData(), TestHome::scaled(30000));
    // The link never dropped: the heartbeat's pings did not wait behind form data.
    QCOMPARE(link->states().count(ConnectionManager::Ready), 1);
}

void TestFormFlood::flood_data()
{
    QTest::addColumn<QStringList>("peer");
    QTest::addColumn<int>("seconds");
    // Above the start; the form servers hold their share whatever comes.
    QTest::addColumn<int>("extraDescriptors");
    QTest::addColumn<int>("extraResidentMb");

    // A thousand heads of 70 KB without their end: each is refused at 64 KB.
    QTest::newRow("70 KB heads") << QStringList{"heads", "1000"} << 6
                                 << WebSocketServer::MaxPendingHandshakes + 20 << 64;
    // Two hundred heads a byte every two seconds: a real form still finds a place.
    QTest::newRow("dripping heads") << QStringList{"drip", "200"} << 8
                                    << WebSocketServer::MaxPendingHandshakes + 20 << 32;
    // Pings never read: the answers waiting for it are capped.
    QTest::newRow("pings") << QStringList{"pings"} << 10 << 20 << 64;
    // 4 MB messages, connecting again whenever closed, to a server that reads 4 MB a second.
    QTest::newRow("4 MB messages") << QStringList{"big"} << 8 << 20 << 160;
}

void TestFormFlood::flood()
{
    QFETCH(QStringList, peer);
    QFETCH(int, seconds);
    QFETCH(int, extraDescriptors);
    QFETCH(int, extraResidentMb);
    Peaks peaks;
    int served = 0;
    const QString output = runPeer(peer, seconds, [&] {
        // The pinging form is cut off by itself, before a new form would replace it.
        if (peer.first() == QLatin1String("pings"))
            QTRY_VERIFY_WITH_TIMEOUT(!link->worker()->webSocketProxyServer()->currentSession(), TestHome::scaled(6000));
        // One after another, as a user reloads a form.
        for (int i = 0; i < 10; ++i)
            served += formServed(TestHome::scaled(10000)) ? 1 : 0;
    }, &peaks);
    QVERIFY2(!output.isEmpty(), "the flooding program did not end by itself");
    QVERIFY2(served == 10, qPrintable(QStringLiteral("%1 of 10 forms served").arg(served)));
    expectGuiFree(peaks);
    QVERIFY2(peaks.most.descriptors <= start.descriptors + extraDescriptors, peaks.most.text().constData());
    QVERIFY2(!residentSizeTells || peaks.most.residentMb <= start.residentMb + extraResidentMb, peaks.most.text().constData());
    QVERIFY(peaks.relayBacklog <= WebSocketProxyServerSession::MaxRelayBacklogBytes + 4 * 1024 * 1024 + 1024);
    if (peer.first() == QLatin1String("heads"))
        QVERIFY2(!output.contains(QLatin1String(" 0 closed by the server")), qPrintable(output));
    expectFootprintBack();
}

void TestFormFlood::valuesForAFormThatDoesNotRead()
{
    QTRY_VERIFY_WITH_TIMEOUT([this] {
        bool connected = false;
        onServer([&] { connected = server->hasClient(); });
        return connected;
    }(), TestHome::scaled(5000));
    QTcpSocket form;
    QVERIFY(upgraded(&form));
    QTRY_VERIFY_WITH_TIMEOUT(link->worker()->webSocketProxyServer()->currentSession(), TestHome::scaled(5000));
    // From here it reads nothing: what the client sends it stays with the client.
    form.setReadBufferSize(1024);

    const QString value(1024 * 1024, QLatin1Char('z'));
    const QDeadlineTimer limit(TestHome::scaled(30000));
    for (int values = 0; values < 300 && link->worker()->webSocketProxyServer()->currentSession() && !limit.hasExpired();) {
        bool failed = false;
        // Type 3 values are passed on as they are. The server sends as fast as the
        // client reads: what it heaps up in its own socket would hold back its
        // answers to the client's pings.
        onServer([&] {
            if (server->unsentBytes() > 2 * 1024 * 1024)
                return;
            failed = !server->sendMessage(201, QJsonObject{{"Type", 3}, {"Value", value}});
            ++values;
        });
        QVERIFY(!failed);
        QTest::qWait(5);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!link->worker()->webSocketProxyServer()->currentSession(), TestHome::scaled(10000));
    QVERIFY(formServed(TestHome::scaled(5000)));
    expectFootprintBack();
}

// A local program opens one session after another, each under an Origin of
// its own, and neither reads nor closes them: what the client keeps of the
// sessions each new one ends is bounded, its log summarises them, and a form
// is served after.
void TestFormFlood::sessionsUnderOriginsOfTheirOwn()
{
    Peaks peaks;
    formServerLines = 0;
    allLines = 0;
    previousHandler = qInstallMessageHandler(countFormServerLines);
    const QString output = runPeer({"origins", "4"}, 8, nullptr, &peaks);
    qInstallMessageHandler(previousHandler);
    QVERIFY2(!output.isEmpty(), "the flooding program did not end by itself");
    // A few lines for each kind, the rest counted in them: the dictation
    // stopped for each session ended too.
    QVERIFY2(formServerLines < 300, qPrintable(QString::number(formServerLines)));
    QVERIFY2(allLines < 600, qPrintable(QString::number(allLines)));
    const int opened = QRegularExpression(QStringLiteral("sent (\\d+) messages")).match(output).captured(1).toInt();
    QVERIFY2(opened > 2 * WebSocketServer::MaxLingeringSockets, qPrintable(output));
    const int held = WebSocketServer::MaxPendingHandshakes + WebSocketServer::MaxClosingSockets
        + WebSocketServer::MaxLingeringSockets + 20;
    QVERIFY2(peaks.most.descriptors <= start.descriptors + held, peaks.most.text().constData());
    expectGuiFree(peaks);
    QVERIFY(formServed(TestHome::scaled(5000)));
    expectFootprintBack();
}

// A page sends tiny messages as fast as it can and connects again when closed.
// Dictation started by a double Ctrl meanwhile starts within a second, and the
// tray menu opens at once.
void TestFormFlood::tinyMessagesLeaveDictationAndTheGuiResponsive()
{
    tinyMessageFlood();
    if (QTest::currentTestFailed())
        return;
    // With the key listener's thread and X connections gone.
    expectFootprintBack();
}

void TestFormFlood::tinyMessageFlood()
{
    XTestKeyboard keyboard;
    QVERIFY2(keyboard.isOpen(), "this test needs an X display");
    XHotKeyManager hotkeys;
    QTRY_VERIFY_WITH_TIMEOUT(hotkeys.IsInitialized(), TestHome::scaled(5000));
    AsrManager* asr = link->worker()->asrManager();
    connect(&hotkeys, &HotKeyManager::activated, asr, [asr](int hotkeyClass) {
        if (hotkeyClass == int(HotkeyClass::Toggle))
            asr->changeRecognition();
    });
    // The server confirms whatever is asked at once, as a real one would.
    FakeRecognitionServer* fake = server;
    const QMetaObject::Connection confirming = connect(
        server, &FakeRecognitionServer::messageReceived, server, [fake](const FakeRecognitionServer::Message& message) {
            if (message.type != 1)
                return;
            const bool starts = message.data.toObject().value(QStringLiteral("Type")).toInt(2) != 0;
            fake->sendModeChanged(RecognitionModeNamespace::Text, starts ? Starting : Stopping);
            fake->sendModeChanged(RecognitionModeNamespace::Text, starts ? Started : Stopped);
        });
    QMenu menu;
    for (const char* entry : {"Включить распознавание", "Монитор", "Настройки", "Выход"})
        menu.addAction(QString::fromUtf8(entry));

    qint64 dictationMs = -1;
    qint64 slowestMenuMs = 0;
    qint64 guiCpuMs = 0;
    qint64 floodMs = 0;
    Peaks peaks;
    formServerLines = 0;
    const int elementsBefore = elementMessages;
    previousHandler = qInstallMessageHandler(countFormServerLines);
    const QString output = runPeer({"tiny"}, 8, [&] {
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuMs();
        for (int i = 0; i < 5; ++i) {
            // As a click on the tray icon arrives: an event behind whatever waits in the queue.
            QElapsedTimer shown;
            shown.start();
            QTimer::singleShot(0, &menu, [&menu] { menu.popup(QPoint(100, 100)); });
            QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), TestHome::scaled(5000));
            slowestMenuMs = qMax(slowestMenuMs, shown.elapsed());
            menu.hide();
            QTest::qWait(200);
        }
        QVERIFY(formServed(TestHome::scaled(5000)));
        QElapsedTimer sinceKeys;
        // Both presses in one request: a test thread held up between them by the load is no user's double Ctrl.
        keyboard.doubleTap("Control_L");
        sinceKeys.start();
        if (QTest::qWaitFor([asr] { return asr->currentState() == Started; }, TestHome::scaled(5000)))
            dictationMs = sinceKeys.elapsed();
        QTest::qWait(1000);
        guiCpuMs = threadCpuMs() - cpu;
        floodMs = wall.elapsed();
    }, &peaks);
    qInstallMessageHandler(previousHandler);
    QVERIFY2(!output.isEmpty(), "the flooding program did not end by itself");
    const int relayed = elementMessages - elementsBefore;
    qInfo("Tiny messages: dictation started %lld ms after the double Ctrl; the menu opened in %lld ms at most; "
          "the GUI thread used %lld ms of CPU in %lld ms; the form server logged %d lines; %d messages reached the server",
          dictationMs, slowestMenuMs, guiCpuMs, floodMs, formServerLines.load(), relayed);
    // Repeated lines are summarised, whatever the page does.
    QVERIFY(formServerLines < 300);
    // A page that sends faster than a form is closed: what it sent reaches the
    // server by the hundred, not by the hundred thousand.
    QVERIFY2(relayed <= (WebSocketServer::MaxOpeningBurst + 8 * WebSocketServer::MaxOpeningsPerSecond)
                 * (WebSocketProxyServerSession::MaxMessageBurst + WebSocketProxyServerSession::MaxMessagesPerSecond),
             qPrintable(QString::number(relayed)));
    QVERIFY(dictationMs >= 0);
    QVERIFY(dictationMs <= TestHome::scaled(1000));
    QVERIFY(slowestMenuMs <= TestHome::scaled(500));
    // A small share of one core, the flooding page's handshakes included.
    QVERIFY2(guiCpuMs * 4 <= floodMs * TestHome::scaled(1000) / 1000, qPrintable(QString::number(guiCpuMs)));
    asr->changeRecognition();
    QTRY_COMPARE_WITH_TIMEOUT(asr->currentState(), Stopped, TestHome::scaled(5000));
    disconnect(confirming);
}

// DNS rebinding: a page of another site that resolves to 127.0.0.1 names its own host.
void TestFormFlood::foreignHostIsRefused()
{
    QTcpSocket page;
    page.connectToHost(QHostAddress::LocalHost, formPort());
    QVERIFY(page.waitForConnected(TestHome::scaled(3000)));
    page.write("GET / HTTP/1.1\r\nHost: evil.example:33999\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(page.state() == QAbstractSocket::UnconnectedState || page.bytesAvailable() > 0,
                             TestHome::scaled(5000));
    QVERIFY(page.readAll().startsWith("HTTP/1.1 403"));
    QVERIFY(!link->worker()->webSocketProxyServer()->currentSession());
}

// A peer that sends the first bytes of a frame and stops: Qt waits for the
// rest, and neither the GUI thread nor the next form waits with it.
void TestFormFlood::unfinishedFrameHoldsNoOne()
{
    QTcpSocket page;
    QVERIFY(upgraded(&page));
    // A masked text frame of 200 bytes, of which only the head arrives.
    page.write(QByteArray::fromHex("81fe00c8"));
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { longestStallMs = qMax(longestStallMs, sinceTick.restart()); });
    sinceTick.start();
    probe.start(10);
    // The real form replaces it at once.
    QVERIFY(formServed(TestHome::scaled(2000)));
    QTest::qWait(500);
    QVERIFY2(longestStallMs <= TestHome::scaled(500), qPrintable(QString::number(longestStallMs)));
}

// Every place is taken by a connection that has not sent its head yet: a form
// that connects then waits for one, its head already read, and is served as
// soon as a silent one is dropped to make room.
void TestFormFlood::formThatWaitedForAPlaceIsServed()
{
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < WebSocketServer::MaxPendingHandshakes; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, formPort());
        QVERIFY(silent.back()->waitForConnected(TestHome::scaled(3000)));
    }
    WebSocketProxyServer* formServer = link->worker()->webSocketProxyServer();
    const auto pending = [formServer] {
        int count = 0;
        QMetaObject::invokeMethod(formServer, [&] { count = formServer->pendingHandshakes(); }, Qt::BlockingQueuedConnection);
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(pending(), WebSocketServer::MaxPendingHandshakes, TestHome::scaled(5000));
    QVERIFY(formServed(TestHome::scaled(5000)));
}

// The newest form replaces the one before: a page that connects again whenever
// it is closed would take the place of the form in use over and over.
void TestFormFlood::pageThatKeepsConnectingIsHeldOff()
{
    int opened = 0;
    for (int i = 0; i < 30; ++i) {
        QWebSocket page(QStringLiteral("http://again.example"));
        page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(formPort())));
        const auto answered = [&page] {
            return page.state() == QAbstractSocket::ConnectedState || page.state() == QAbstractSocket::UnconnectedState;
        };
        QVERIFY(QTest::qWaitFor(answered, TestHome::scaled(5000)));
        opened += page.state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    // The burst, and what came back while the loop ran.
    QVERIFY2(opened >= WebSocketServer::MaxOpeningBurst && opened < 30, qPrintable(QString::number(opened)));
    QVERIFY(formServed(TestHome::scaled(5000)));
}

// The client runs at the desktop's descriptor limit, which it cannot raise.
int main(int argc, char** argv)
{
    // Buffers of a megabyte and more go back to the system when freed, not to a
    // heap that keeps them: what stays resident then is what the client holds.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const rlimit limit{descriptorLimit, descriptorLimit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        perror("setrlimit");
        return 1;
    }
    QApplication app(argc, argv);
    TestFormFlood test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFormFlood.moc"
