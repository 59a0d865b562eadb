// Measures the real program against a recognition server gone wrong: a relay
// in front of the fake server floods the link with pings, partial or final
// results, synthesised sound or messages large but legal; or the balancer and
// the REST port answer with an endless reply, a very long theme list or a list
// of servers that all refuse the link. Meanwhile this program looks at the client's
// descriptors, threads and resident memory (before, at the peak, and once the
// flood is over), opens its tray menu and stops dictation with a double Ctrl
// now and then, and counts what the client logged. The client runs at the
// desktop's limit of 1024 descriptors. Needs the headless services (X display
// with a tray host, sound server):
//   bash -c 'source scripts/headless-services.sh; build/bench/LinkFloodBenchmark <attack> [reconnects]'
// Attacks: pings, pings-unread, ping-bursts, partials, partials-paced, sound, finals, finals-paced,
// notifications, final-words, themes, balancer-endless, rest-themes, dead-servers. With reconnects,
// the server drops the link that many times before the flood (the client walks its one server
// again after its 30 s wait each time).
// A window of this program has the keyboard focus unless LINK_FLOOD_NO_WINDOW is set;
// with LINK_FLOOD_DICTATE the client dictates during every attack.
// LINK_FLOOD_BINARY names another build of the program to measure; LINK_FLOOD_LOG a file for its whole log.

#include "BalancerReply.h"
#include "BenchClient.h"
#include "FakeServerSet.h"
#include "FloodingRelay.h"
#include "KeyRecorderWindow.h"
#include "X11Windows.h"
#include "XTestKeyboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <limits>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int ModeRequest = 1;
constexpr int TextMode = 2;

struct Footprint
{
    int descriptors = 0;
    int threads = 0;
    long residentMb = 0;
    long peakMb = 0;

    // From here the process's high-water mark counts anew.
    static void resetPeak(qint64 pid)
    {
        QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
    }

    static Footprint of(qint64 pid)
    {
        Footprint footprint;
        const QString folder = QStringLiteral("/proc/%1").arg(pid);
        footprint.descriptors = QDir(folder + QStringLiteral("/fd")).entryList(QDir::System | QDir::NoDotAndDotDot).size();
        footprint.threads = QDir(folder + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        QFile status(folder + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    footprint.residentMb = line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
                // Catches a peak shorter than the sampling period.
                if (line.startsWith("VmHWM:"))
                    footprint.peakMb = line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
            }
        }
        return footprint;
    }
    void takeMost(const Footprint& other)
    {
        descriptors = std::max(descriptors, other.descriptors);
        threads = std::max(threads, other.threads);
        residentMb = std::max({residentMb, other.residentMb, other.peakMb});
    }
    QString text() const
    {
        return QStringLiteral("%1 descriptors, %2 threads, %3 MB").arg(descriptors).arg(threads).arg(residentMb);
    }
};

// Built by hand: a million of them must come faster than the client can read them.
QByteArray resultFrame(qint64 index, bool isFinal)
{
    return FloodingRelay::textFrame(QByteArray(R"({"Data":{"IsFinal":)") + (isFinal ? "true" : "false")
                                    + R"(,"Text":"пациент жалоб )" + QByteArray::number(index) + R"("},"MessageType":3})");
}

QByteArray notificationFrame(qint64 index)
{
    return FloodingRelay::textFrame(R"({"Data":{"Action":0,"Message":"Сервер перегружен, очередь )"
                                    + QByteArray::number(index) + R"(","Type":2},"MessageType":5})");
}

// The processor time the process has used, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis, from the state (field 3) on.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QByteArray envelope(int type, const QJsonObject& data)
{
    return QJsonDocument(QJsonObject{{"MessageType", type}, {"Data", data}}).toJson(QJsonDocument::Compact);
}

// Where the hostile replies of the balancer send the client.
struct Scene
{
    FakeServerSet& servers;
    quint16 linkPort;
    // Two, so that each try stores another server address, as with a list of distinct servers.
    quint16 refusingPorts[2];
};

QJsonObject serverEntry(const QString& id, quint16 port, quint16 restPort)
{
    QJsonObject entry = BalancerReply::server(id, 0.1);
    entry.insert(QStringLiteral("ConnectionString"), QStringLiteral("127.0.0.1;%1;%2").arg(port).arg(restPort));
    return entry;
}

struct Attack
{
    Attack() = default;
    Attack(FloodingRelay::Flood flood, int seconds, bool dictating, std::function<void(Scene&)> hostile = {},
           bool nextCycle = false)
        : flood(std::move(flood))
        , seconds(seconds)
        , dictating(dictating)
        , hostile(std::move(hostile))
        , nextCycle(nextCycle)
    {
    }

    FloodingRelay::Flood flood;
    int seconds = 0; // the flood is ended then, if it has not ended by itself
    bool dictating = false;
    // In place of the flood: the fake balancer's answers change, and the link
    // is dropped so that the client asks again at once.
    std::function<void(Scene&)> hostile;
    // The client meets the hostile answers only in its next cycle, as after
    // any failure (30 s later), and the attack is timed from its first try of
    // a refusing server; otherwise a dropped link sends it to the balancer at once.
    bool nextCycle = false;
};

QMap<QString, Attack> attacks()
{
    using Bytes = FloodingRelay::ClientBytes;
    const qint64 endless = std::numeric_limits<qint64>::max();
    const QByteArray ping = FloodingRelay::pingFrame(QByteArray(125, 'p'));
    const auto pings = [ping](qint64) { return ping; };
    const QByteArray sound = FloodingRelay::binaryFrame(QByteArray(15 * 1024 * 1024, '\x01'));
    QMap<QString, Attack> all;
    all.insert(QStringLiteral("pings"), {{pings, endless, 0, 0, Bytes::Dropped}, 13, false});
    all.insert(QStringLiteral("pings-unread"), {{pings, endless, 0, 0, Bytes::Unread}, 5, false});
    all.insert(QStringLiteral("ping-bursts"), {{pings, endless, 1000000, 1000, Bytes::Dropped}, 6, false});
    all.insert(QStringLiteral("partials"), {{[](qint64 i) { return resultFrame(i, false); }, 1000000, 0, 0, Bytes::Passed}, 120, true});
    all.insert(QStringLiteral("partials-paced"), {{[](qint64 i) { return resultFrame(i, false); }, 100000, 100, 10, Bytes::Passed}, 20, true});
    all.insert(QStringLiteral("sound"), {{[sound](qint64) { return sound; }, 40, 1, 500, Bytes::Passed}, 30, false});
    all.insert(QStringLiteral("finals"), {{[](qint64 i) { return resultFrame(i, true); }, 100000, 0, 0, Bytes::Passed}, 120, true});
    all.insert(QStringLiteral("notifications"), {{notificationFrame, 1000000, 0, 0, Bytes::Passed}, 120, true});
    all.insert(QStringLiteral("finals-paced"), {{[](qint64 i) { return resultFrame(i, true); }, 100000, 100, 10, Bytes::Passed}, 20, true});
    // Large but legal (under the link's 16 MB a message): one final with a
    // million words; a hundred thousand themes to choose from.
    all.insert(QStringLiteral("final-words"), {{[](qint64) {
        QByteArray words;
        words.reserve(14 * 1000000);
        for (int i = 0; i < 1000000; ++i)
            words += i == 0 ? "{\"Text\":\"a\"}" : ",{\"Text\":\"a\"}";
        return FloodingRelay::textFrame(R"({"Data":{"IsFinal":true,"Text":"пациент жалоб","Words":[)" + words + R"(]},"MessageType":3})");
    }, 1, 0, 0, Bytes::Passed}, 10, true});
    all.insert(QStringLiteral("themes"), {{[](qint64) {
        QJsonArray themes;
        for (int i = 0; i < 100000; ++i)
            themes.append(QJsonObject{{"Id", QStringLiteral("t%1").arg(i)}, {"ThemeId", QStringLiteral("t%1").arg(i)},
                                      {"Name", QStringLiteral("Тема %1").arg(i)}, {"ThemeVersion", "1"}});
        return FloodingRelay::textFrame(envelope(10, QJsonObject{{"ThemeInfos", themes}}));
    }, 1, 0, 0, Bytes::Passed}, 10, false});
    Attack endlessBalancer{{}, 20, false, [endless](Scene& scene) {
        FakeHttpResponse reply;
        reply.streamedSize = endless;
        reply.chunked = true;
        scene.servers.setServersReply(reply);
    }};
    all.insert(QStringLiteral("balancer-endless"), endlessBalancer);
    // The same server under a new name, so that the client connects again at once and asks for the themes.
    Attack restThemes{{}, 20, false, [](Scene& scene) {
        QJsonArray themes;
        for (int i = 0; i < 80000; ++i)
            themes.append(QJsonObject{{"Id", QStringLiteral("t%1").arg(i)}, {"Name", QStringLiteral("Тема %1").arg(i)},
                                      {"Version", "1"}, {"Description", QStringLiteral("Описание темы %1").arg(i)}});
        scene.servers.setThemes(themes);
        scene.servers.setServersReply(BalancerReply::list(
            {serverEntry(QStringLiteral("fake-2"), scene.linkPort, scene.servers.balancerPort())}));
    }};
    all.insert(QStringLiteral("rest-themes"), restThemes);
    Attack deadServers{{}, 120, false, [](Scene& scene) {
        QJsonArray entries;
        for (int i = 0; i < 10000; ++i)
            entries.append(serverEntry(QStringLiteral("dead-%1").arg(i), scene.refusingPorts[i % 2], scene.refusingPorts[i % 2]));
        scene.servers.setServersReply(BalancerReply::list(entries));
    }, true};
    all.insert(QStringLiteral("dead-servers"), deadServers);
    return all;
}

// Runs the event loop until `done` or `limitMs`; the time it took, -1 past the limit.
qint64 timeUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return timer.elapsed();
}

std::optional<X11Windows::Window> trayMenu(qint64 pid)
{
    return X11Windows::find([pid](const X11Windows::Window& w) {
        return w.instanceName == QLatin1String("scrivora") && w.viewable && w.topLevelClass == QLatin1String("Scrivora")
            && w.geometry.height() > 100 && (w.pid == 0 || w.pid == pid);
    });
}

// Opens the tray menu by a right click on the icon and closes it by a click beside it.
qint64 menuOpensIn(qint64 pid)
{
    const std::optional<X11Windows::Window> icon = X11Windows::trayIcon(QStringLiteral("scrivora"), pid);
    if (!icon)
        return -2;
    X11Windows::click(icon->geometry.center().x(), icon->geometry.center().y(), 3);
    const qint64 ms = timeUntil([pid] { return trayMenu(pid).has_value(); }, 300000);
    X11Windows::click(5, 1000, 1);
    timeUntil([pid] { return !trayMenu(pid).has_value(); }, 5000);
    return ms;
}

qint64 hotkeyReachesServerIn(XTestKeyboard& keyboard, FakeRecognitionServer* server)
{
    const int before = server->messagesOfType(ModeRequest).size();
    keyboard.doubleTap("Control_L");
    return timeUntil([&] { return server->messagesOfType(ModeRequest).size() > before; }, 300000);
}
} // namespace

int main(int argc, char** argv)
{
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        perror("setrlimit");
        return 1;
    }
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QMap<QString, Attack> all = attacks();
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!all.contains(name)) {
        out << "Usage: LinkFloodBenchmark " << all.keys().join(QLatin1Char('|')) << Qt::endl;
        return 2;
    }
    Attack attack = all.value(name);
    attack.dictating = attack.dictating || qEnvironmentVariableIsSet("LINK_FLOOD_DICTATE");
    const int reconnects = argc > 2 ? QByteArray(argv[2]).toInt() : 0;

    QTemporaryDir home;
    FakeServerSet servers;
    FloodingRelay relay(servers.recognitionPort());
    servers.offerRecognitionPort(relay.port());
    const QString settingsFile = FakeServerSet::clientSettingsFile(home.path());
    servers.writeClientSettings(settingsFile, true);
    if (attack.hostile && !attack.nextCycle) {
        // A dropped link sends the client to the balancer at once, not after the refresh interval.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ServersConnection/ServersListRefreshMinTimeout"), -1);
    }
    // Take each connection and drop it before the handshake: servers that are down, counted.
    QTcpServer refusing[2];
    int refused = 0;
    for (QTcpServer& server : refusing) {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [&refused, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++refused;
                socket->abort();
                socket->deleteLater();
            }
        });
    }
    Scene scene{servers, relay.port(), {refusing[0].serverPort(), refusing[1].serverPort()}};
    FakeRecognitionServer* recognition = servers.recognition();
    XTestKeyboard keyboard;
    if (!keyboard.isOpen()) {
        out << "No X display (run under scripts/headless-services.sh)" << Qt::endl;
        return 1;
    }
    // A window that takes what is typed, as on a desktop; without one every
    // final result is also a line of the writer's ("No window").
    std::unique_ptr<KeyRecorderWindow> recorder;
    if (!qEnvironmentVariableIsSet("LINK_FLOOD_NO_WINDOW")) {
        recorder = std::make_unique<KeyRecorderWindow>(QRect(100, 100, 600, 300));
        keyboard.focus(recorder->windowId());
    } else {
        keyboard.focusNone();
    }

    // Another build of the program may be named, to compare.
    BenchClient client(home.path(), qEnvironmentVariable("LINK_FLOOD_BINARY"));
    if (client.start().readyMs < 0) {
        out << "The program did not get ready:\n" << client.output() << Qt::endl;
        return 1;
    }
    BenchClient::settle(2000);
    for (int i = 0; i < reconnects; ++i) {
        const int connections = recognition->connectionCount();
        recognition->disconnectClient();
        const qint64 ms = timeUntil([&] { return recognition->connectionCount() > connections && recognition->hasClient(); },
                                    120000);
        if (ms < 0) {
            out << "The program did not connect again" << Qt::endl;
            return 1;
        }
        out << "reconnected after " << ms << " ms" << Qt::endl;
        BenchClient::settle(2000);
    }
    if (attack.dictating) {
        if (hotkeyReachesServerIn(keyboard, recognition) < 0 || recognition->lastRequestedMode() != TextMode) {
            out << "The double Ctrl did not start dictation" << Qt::endl;
            return 1;
        }
        BenchClient::settle(1000);
    }

    const qint64 pid = client.pid();
    Footprint::resetPeak(pid);
    const Footprint before = Footprint::of(pid);
    const int logBefore = client.output().size();
    int linesBefore = client.output().count('\n');
    Footprint most = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most.takeMost(Footprint::of(pid)); });
    sampler.start(100);

    QElapsedTimer clock;
    clock.start();
    double cpuBefore = cpuSeconds(pid);
    if (attack.hostile) {
        attack.hostile(scene);
        recognition->disconnectClient();
    } else {
        relay.flood(attack.flood);
    }
    if (attack.nextCycle) {
        timeUntil([&refused] { return refused > 0; }, 60000);
        clock.restart();
        cpuBefore = cpuSeconds(pid);
        linesBefore = client.output().count('\n');
    }
    const auto floodOver = [&] {
        return (!attack.hostile && !relay.isFlooding()) || clock.elapsed() > attack.seconds * 1000;
    };
    QStringList probes;
    const auto took = [](qint64 ms) { return ms < 0 ? QStringLiteral("not within 300 s") : QStringLiteral("%1 ms").arg(ms); };
    // Early, for floods that last two seconds; then every second while it lasts.
    timeUntil([] { return false; }, 300);
    for (int i = 0; i < 4 && !floodOver(); ++i) {
        const qint64 at = clock.elapsed();
        probes << QStringLiteral("menu at %1 ms: %2").arg(at).arg(took(menuOpensIn(pid)));
        if (i == 0 && attack.dictating && !floodOver()) {
            const qint64 stopAt = clock.elapsed();
            const qint64 ms = hotkeyReachesServerIn(keyboard, recognition);
            probes << QStringLiteral("stop at %1 ms: reached the server in %2").arg(stopAt).arg(took(ms));
        }
        timeUntil([] { return false; }, 1000);
    }
    timeUntil(floodOver, attack.seconds * 1000);
    relay.stop();
    const qint64 floodMs = clock.elapsed();
    const double cpuShare = (cpuSeconds(pid) - cpuBefore) * 1000.0 / double(floodMs);
    const int linesDuring = client.output().count('\n') - linesBefore;
    const int attempts = refused;
    servers.setServersReply(std::nullopt);
    const qint64 frames = relay.framesWritten();
    // What the client still does with the flood, then a quiet while.
    timeUntil([] { return false; }, 10000);
    sampler.stop();
    const Footprint after = Footprint::of(pid);

    const qint64 lastMenu = menuOpensIn(pid);
    const QByteArray log = client.output();

    out << name << ": " << frames << " frames in " << floodMs << " ms\n"
        << "  before: " << before.text() << "\n"
        << "  peak:   " << most.text() << "\n"
        << "  after:  " << after.text() << " (10 s after the flood)\n";
    for (const QString& probe : probes)
        out << "  " << probe << "\n";
    if (attack.hostile) {
        out << "  during the attack: " << QString::number(cpuShare * 100, 'f', 1) << " % of a core, "
            << QString::number(linesDuring * 60000.0 / double(floodMs), 'f', 0) << " log lines a minute, "
            << attempts << " connections to dead servers (" << QString::number(attempts * 1000.0 / double(floodMs), 'f', 1)
            << " a second)\n"
            << "  settings.ini: " << QFileInfo(settingsFile).size() << " bytes\n";
    }
    out << "  menu after the flood: " << lastMenu << " ms\n"
        << "  log: " << (log.size() - logBefore) / 1024 << " KB, " << log.count('\n') - linesBefore << " lines\n";
    // The lines logged most, by their text before the first digit.
    QMap<QByteArray, int> kinds;
    for (const QByteArray& line : log.mid(logBefore).split('\n')) {
        const int start = line.indexOf("] ");
        QByteArray kind = line.mid(start < 0 ? 0 : start + 2, 60);
        for (int i = 0; i < kind.size(); ++i) {
            if (kind.at(i) >= '0' && kind.at(i) <= '9') {
                kind.truncate(i);
                break;
            }
        }
        ++kinds[kind];
    }
    QList<QPair<int, QByteArray>> ranked;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        ranked.append({it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 0; i < std::min(5, int(ranked.size())); ++i)
        out << "    " << ranked.at(i).first << " x " << ranked.at(i).second << "\n";
    // The warnings, which say what the client did about the flood, and where its connection went.
    int shownLines = 0;
    for (const QByteArray& line : log.mid(logBefore).split('\n')) {
        if (!line.contains("WARNING") && !line.contains("stateChanged from") && !line.contains("close called"))
            continue;
        if (++shownLines > 20) {
            out << "    ...\n";
            break;
        }
        out << "    " << line.left(200) << "\n";
    }
    if (qEnvironmentVariableIsSet("LINK_FLOOD_LOG")) {
        QFile file(qEnvironmentVariable("LINK_FLOOD_LOG"));
        if (file.open(QIODevice::WriteOnly))
            file.write(log);
    }
    out.flush();
    // Its log goes to a pipe this process must keep reading, or it cannot end.
    client.terminate();
    if (timeUntil([&client] { return client.hasEnded(); }, 30000) < 0)
        ::kill(pid_t(pid), SIGKILL);
    timeUntil([&client] { return client.hasEnded(); }, 5000);
    return 0;
}
