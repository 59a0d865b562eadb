/*
 * Drives ConnectionManager end to end through LoopbackConnection, which supplies a fake balancer,
 * fake recognition servers, a driver thread and a worker. The tests check the sequence of
 * connection states, what each server receives, failover, retries, stops and TLS policy. Each test
 * gets a fresh link from init, which offers themes t1 and t2 with t1 selected and quiet connection
 * on; cleanup destroys the link. Most tests offer servers, call build and start, then wait on
 * states. The driver runs on its own thread, so the tests reach it through queued invocations and
 * wait with QTRY macros or waitForState.
 */
#include "ASRSettings.h"
#include "AsrManager.h"
#include "CachedServerSettings.h"
#include "ClientConnectionSettings.h"
#include "ConnectionHeartbeat.h"
#include "ConnectionManager.h"
#include "ConnectionManagerSettings.h"
#include "LoopbackConnection.h"
#include "RecordingDeviceManager.h"
#include "SelfSignedCertificate.h"
#include "ServersConnectionSource.h"
#include "SslSettings.h"
#include "SubService.h"
#include "TestHome.h"
#include "WebSocketWorker.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QMutex>

#include <algorithm>
#include <memory>

namespace {
using State = ConnectionManager::ConnectionState;

// Writes the quiet-connection flag and the selected theme and syncs both, so a driver built
// afterwards reads them. With quiet on, the state sequence skips 13 and runs 2, 3, 4, 8, 9, 14;
// with it off, 13 comes between 9 and 14.
void configure(bool quiet)
{
    ConnectionManagerSettings connection;
    connection.QuietConnectionEnabled = quiet;
    connection.sync();
    ASRSettings asr;
    asr.SelectedTheme = QStringLiteral("t1");
    asr.sync();
}

// Message types in the order the server received them, duplicates kept.
QList<int> typesReceived(const FakeRecognitionServer* server)
{
    QList<int> types;
    for (const FakeRecognitionServer::Message& message : server->textMessages())
        types.append(message.type);
    return types;
}

// True when every listed type arrived at least once, in any order and among any others.
bool received(const FakeRecognitionServer* server, std::initializer_list<int> types)
{
    const QList<int> got = typesReceived(server);
    return std::all_of(types.begin(), types.end(), [&got](int type) { return got.contains(type); });
}

// The Type field of the latest type 1 message, or the string "none" when no such message came, so
// that a null Type and no request at all compare differently.
QJsonValue lastModeRequest(const FakeRecognitionServer* server)
{
    const QList<FakeRecognitionServer::Message> requests = server->messagesOfType(1);
    return requests.isEmpty() ? QJsonValue(QStringLiteral("none")) : requests.last().data.toObject().value("Type");
}

// Every message logged from any thread while installed.
QMutex loggedMutex;
// Guarded by loggedMutex because the driver's and worker's threads log too.
QStringList logged;
void keepLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&loggedMutex);
    logged.append(message);
}
// Counts the log lines containing text, so a check can bound how often a message was repeated.
int linesWith(const QString& text)
{
    QMutexLocker lock(&loggedMutex);
    return int(std::count_if(logged.cbegin(), logged.cend(), [&text](const QString& line) { return line.contains(text); }));
}
} // namespace

class TestConnectionManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestHome::useApplicationIdentity();
    }

    // Every test starts from wiped settings and a new loopback link, and the theme list is offered
    // before any server is added.
    void init()
    {
        TestHome::wipe();
        configure(true);
        link = std::make_unique<LoopbackConnection>();
        link->offerThemes({QJsonObject{{"Id", "t1"}, {"Name", "Терапия"}}, QJsonObject{{"Id", "t2"}, {"Name", "Хирургия"}}});
    }

    void cleanup()
    {
        link.reset();
    }

    void connectsAndSendsEverything()
    {
        FakeRecognitionServer* server = link->addServer();
        connectTo(server);
        // No 13 appears here because quiet connection is on. The stored address is that of server
        // A, which was offered with the lower value.
        QCOMPARE(link->states(), (QList<int>{2, 3, 4, 8, 9, 14}));
        QCOMPARE(QString(ClientConnectionSettings().Ip), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(ClientConnectionSettings().Port), int(server->port()));

        // Each of these types must arrive; the theme message must carry the selected id t1, type
        // 13 must come exactly once, and no envelope may be malformed.
        QTRY_VERIFY_WITH_TIMEOUT(received(server, {13, 9, 11, 27, 23}), TestHome::scaled(5000));
        QCOMPARE(server->messagesOfType(9).first().data.toObject().value("Id"), QJsonValue("t1"));
        QCOMPARE(server->messagesOfType(13).size(), 1);
        QVERIFY(server->envelopeErrors().isEmpty());
        // The commands go before the word list.
        QVERIFY(typesReceived(server).indexOf(11) < typesReceived(server).indexOf(27));
        // isConnected is read from the worker's AsrManager, not from the state list, so it is
        // polled separately.
        QTRY_VERIFY_WITH_TIMEOUT(link->worker()->asrManager()->isConnected(), TestHome::scaled(5000));
    }

    void themeCheckHoldsUntilSuccess()
    {
        configure(false);
        FakeRecognitionServer* server = link->addServer();
        link->offerServers({link->entry("A", server->port())});
        link->build(200);
        // Counted in this thread: the request follows the state report from the driver's thread.
        QObject receiver;
        int asked = 0;
        // The receiver lives in this thread, so the lambda runs here and asked changes only while
        // QTRY spins the event loop.
        connect(link->driver(), &ConnectionManager::themeCheckRequested, &receiver, [&asked] { ++asked; });
        link->start();
        QVERIFY(link->waitForState(13));
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, TestHome::scaled(5000));
        // While the theme check is pending, no type 13 message has gone to the server.
        QVERIFY(!typesReceived(server).contains(13));

        // Queued because the driver lives on its own thread; only this success moves it on from 13
        // to 14.
        QMetaObject::invokeMethod(link->driver(), "onThemeCheckSuccess", Qt::QueuedConnection);
        QVERIFY(link->waitForState(14));
        QCOMPARE(link->states().mid(link->states().indexOf(9)), (QList<int>{9, 13, 14}));
        QTRY_VERIFY_WITH_TIMEOUT(received(server, {13, 9, 11, 27, 23}), TestHome::scaled(5000));
    }

    void failsOverToNextServer()
    {
        FakeRecognitionServer* good = link->addServer();
        // Entries are tried lowest value first. The malformed string and the port 70000, beyond
        // quint16, yield no connection attempt, the dead port yields one failed open, and good is
        // reached last.
        link->offerServers({LoopbackConnection::entryWithString("bad-string", "127.0.0.1;34000", 0.1),
                            LoopbackConnection::entryWithString("bad-port", "127.0.0.1;70000;80", 0.2),
                            link->entry("dead", LoopbackConnection::deadPort(), 0.3), link->entry("good", good->port(), 0.9)});
        link->build(200);
        link->start();
        QVERIFY(link->waitForState(14));
        QCOMPARE(int(ClientConnectionSettings().Port), int(good->port()));
        QCOMPARE(good->connectionCount(), 1);
        // One failed open in between: 3 -> 1 -> 3 -> 4.
        QCOMPARE(link->states(), (QList<int>{2, 3, 1, 3, 4, 8, 9, 14}));
    }

    void allServersFailThenRetry()
    {
        // An empty list counts as a failure to get servers and is reported in state 0 with this
        // message.
        link->offerServers({});
        link->build(200);
        link->start();
        QVERIFY(link->waitForState(0));
        QCOMPARE(link->stateMessages().last(), QStringLiteral("Не удалось получить список серверов"));

        // The retry starts a new cycle with a new balancer request.
        const quint16 dead = LoopbackConnection::deadPort();
        // Changing the offer after the failure proves the next cycle asks the balancer again,
        // because this dead entry is known only from a new request.
        link->offerServers({link->entry("dead", dead)});
        const QString refused =
            QStringLiteral("Не удалось подключиться к серверу: 127.0.0.1:%1 отказал в соединении").arg(dead);
        QTRY_VERIFY_WITH_TIMEOUT(link->stateMessages().contains(refused), TestHome::scaled(10000));
        waitForAsrState(Stopped);
        // The request count is read once the failed cycle has settled, so reaching 14 afterwards
        // needs at least one more request.
        const int requests = link->balancerRequests();

        FakeRecognitionServer* server = link->addServer();
        link->offerServers({link->entry("A", server->port())});
        QVERIFY(link->waitForState(14));
        QVERIFY(link->balancerRequests() > requests);
    }

    // A balancer that answers with an error: the failure says what it answered,
    // in the first cycle and after one that had a list of servers.
    void balancerErrorNamesItsCause_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        // The balancer's line break becomes a space in the cause, and DebugText does not appear in
        // it.
        QTest::newRow("its error text") << QByteArray(R"({"Error":{"Text":"Лицензия организации\nистекла",)"
                                                      R"("DebugText":"license 77 expired"},"Data":null})")
                                        << 200 << "127.0.0.1:%1 ответил: Лицензия организации истекла";
        QTest::newRow("an HTTP error") << QByteArray("{}") << 503 << "127.0.0.1:%1 ответил ошибкой HTTP 503";
    }
    void balancerErrorNamesItsCause()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, cause);
        // %1 becomes the balancer's port, which is known only once the link exists.
        const QString failure = QStringLiteral("Не удалось получить список серверов: ") + cause.arg(link->balancerPort());
        link->failServers(FakeHttpResponse::json(body, status, "Failed"));
        link->build(200);
        link->start();
        // The message at the index of the first Failed state must equal the expected failure
        // exactly.
        QVERIFY(link->waitForState(State::Failed, TestHome::scaled(10000)));
        QCOMPARE(link->stateMessages().value(link->states().indexOf(State::Failed)), failure);

        const quint16 dead = LoopbackConnection::deadPort();
        // A cycle with a list comes in between: the dead server is refused, then the balancer
        // fails again, and clearStates limits the last wait to what comes after it.
        link->offerServers({link->entry("dead", dead)});
        const QString refused =
            QStringLiteral("Не удалось подключиться к серверу: 127.0.0.1:%1 отказал в соединении").arg(dead);
        QTRY_VERIFY_WITH_TIMEOUT(link->stateMessages().contains(refused), TestHome::scaled(10000));
        link->failServers(FakeHttpResponse::json(body, status, "Failed"));
        link->clearStates();
        QTRY_VERIFY_WITH_TIMEOUT(link->stateMessages().contains(failure), TestHome::scaled(10000));
    }

    void stopEndsRetryWaitAtOnce()
    {
        link->offerServers({link->entry("dead", LoopbackConnection::deadPort())});
        // 60000 keeps the driver in its wait between attempts for far longer than the stop may
        // take.
        link->build(60000);
        link->start();
        QVERIFY(link->waitForState(0));
        // The driver's thread keeps handling events while it waits.
        QMetaObject::invokeMethod(link->driver(), "onThemeCheckSuccess", Qt::BlockingQueuedConnection);

        QElapsedTimer elapsed;
        elapsed.start();
        // Stop is called from this thread during that wait; it must return within a second and
        // leave the driver's thread ended.
        link->driverService()->Stop();
        QVERIFY2(elapsed.elapsed() < TestHome::scaled(1000), qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!link->driverService()->getThread()->isRunning());
    }

    // A balancer listing hundreds of dead servers: the best hundred are kept and
    // cached, tried a few at once and then at a slow pace, and not logged one by one.
    void manyDeadServersCostLittle()
    {
        const quint16 dead = LoopbackConnection::deadPort();
        QJsonArray servers;
        // Values run from 1.0 down to 0.701, so dead-299 ranks best and dead-200 is the hundredth.
        for (int i = 0; i < 300; ++i)
            servers.append(link->entry(QStringLiteral("dead-%1").arg(i), dead, 1.0 - i / 1000.0));
        link->offerServers(servers);
        link->build(60000);
        logged.clear();
        // The handler is installed only around this run, so only this test's log lines are
        // counted; the previous handler goes back once the driver has stopped.
        const QtMessageHandler previous = qInstallMessageHandler(keepLine);
        QElapsedTimer elapsed;
        elapsed.start();
        link->start();
        // Waiting for TriesAtOnce plus two disconnections makes sure the paced tries after the
        // first burst have begun.
        const int paced = int(ServersConnectionSource::TriesAtOnce) + 2;
        QTRY_VERIFY_WITH_TIMEOUT(link->states().count(State::Disconnected) >= paced, TestHome::scaled(10000));
        const int tries = link->states().count(State::Disconnected);
        const double seconds = elapsed.restart() / 1000.0;
        // A stop while the next try is held back ends the driver at once.
        link->driverService()->Stop();
        QVERIFY2(elapsed.elapsed() < TestHome::scaled(1000), qPrintable(QString::number(elapsed.elapsed())));
        qInstallMessageHandler(previous);
        // The bound is the first burst plus the per-second pace over the elapsed time, with one to
        // spare. For example, with TriesAtOnce 3 and TriesPerSecond 2 over 2.5 s, at most 9 tries
        // pass.
        QVERIFY2(tries <= ServersConnectionSource::TriesAtOnce + ServersConnectionSource::TriesPerSecond * seconds + 1,
                 qPrintable(QStringLiteral("%1 tries in %2 s").arg(tries).arg(seconds)));

        // The cache is stored as a JSON string holding a ServerList array in ranked order.
        const QJsonArray cached = QJsonDocument::fromJson(CachedServerSettings().ServersList.value().toString().toUtf8())
                                      .object()
                                      .value("ServerList")
                                      .toArray();
        QCOMPARE(cached.size(), 100);
        QCOMPARE(cached.first().toObject().value("ServerId"), QJsonValue("dead-299"));
        QCOMPARE(cached.last().toObject().value("ServerId"), QJsonValue("dead-200"));
        // The whole list is logged once by its size, and per-server status lines stay at three or
        // fewer.
        QCOMPARE(linesWith(QStringLiteral("300 servers")), 1);
        QVERIFY2(linesWith(QStringLiteral("Connection: server status")) <= 3, qPrintable(logged.join('\n').left(3000)));
    }

    // Cancelling while the balancer keeps the client waiting is heard at once.
    void stopEndsBalancerWaitAtOnce()
    {
        FakeHttpResponse silent;
        silent.silent = true;
        // The silent response never answers, so the driver is left waiting on its balancer
        // request.
        link->failServers(silent);
        link->build(60000);
        link->start();
        // The stop comes only after the balancer has the request, so it lands in the middle of the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(link->balancerRequests() > 0, TestHome::scaled(10000));

        QElapsedTimer elapsed;
        elapsed.start();
        link->driverService()->Stop();
        QVERIFY2(elapsed.elapsed() < TestHome::scaled(500), qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!link->driverService()->getThread()->isRunning());
    }

    void requestsQueuedWhileStoppedAreIgnoredAfterRestart()
    {
        FakeRecognitionServer* server = link->addServer();
        connectTo(server);
        // A heartbeat is added so that its timeout signal can be queued below.
        link->addHeartbeat(1000, 60000);
        link->driverService()->Stop();
        // The stop ends in state 1.
        QTRY_VERIFY_WITH_TIMEOUT(link->states().endsWith(1), TestHome::scaled(5000));

        // Handled only once the driver's thread runs again, after the stop
        // released the condition they check.
        emit link->heartbeat()->timeout();
        // These three calls are queued while the driver's thread is stopped; after Start they must
        // find nothing to act on.
        QMetaObject::invokeMethod(link->driver(), "onDisconnectRequested", Qt::QueuedConnection);
        QMetaObject::invokeMethod(link->driver(), "onThemeCheckSuccess", Qt::QueuedConnection);
        // The states are cleared before Start, so the compared list holds only the new cycle.
        link->clearStates();
        link->driverService()->Start();
        QVERIFY(link->waitForState(14));
        // flushDriver makes sure the queued calls have run before the states are compared, so a
        // late disconnect cannot slip past the check.
        flushDriver();
        QCOMPARE(link->states(), (QList<int>{2, 3, 4, 8, 9, 14}));
        QCOMPARE(link->driver()->getState(), 14);
        QVERIFY(server->hasClient());
    }

    void droppedLinkReconnectsAndResumesMode()
    {
        FakeRecognitionServer* server = link->addServer();
        FakeRecognitionServer* backup = connectTo(server);
        // The driver's disconnected signal must fire exactly once for the drop below.
        QSignalSpy dropped(link->driver(), &ConnectionManager::disconnected);
        QTRY_VERIFY_WITH_TIMEOUT(link->worker()->asrManager()->isConnected(), TestHome::scaled(5000));
        link->worker()->asrManager()->startRecognition();
        // The first mode request carries a null Type.
        QTRY_COMPARE_WITH_TIMEOUT(lastModeRequest(server), QJsonValue(QJsonValue::Null), TestHome::scaled(5000));
        // The server reports the started mode, which records the mode to resume.
        server->sendModeChanged(2, 1);
        waitForAsrState(Started);

        link->clearStates();
        server->disconnectClient();
        QVERIFY(link->waitForState(14));
        QCOMPARE(dropped.count(), 1);
        // A drop starts at 1 and goes straight to 3 without the balancer step 2, and the next
        // server is the backup B.
        QCOMPARE(link->states(), (QList<int>{1, 3, 4, 8, 9, 14}));
        // The next server gets everything again and the recorded mode, by number this time.
        QTRY_COMPARE_WITH_TIMEOUT(lastModeRequest(backup), QJsonValue(2), TestHome::scaled(5000));
        QTRY_VERIFY_WITH_TIMEOUT(received(backup, {13, 9, 11, 27, 23}), TestHome::scaled(5000));
        QCOMPARE(backup->connectionCount(), 1);
    }

    void heartbeatTimeoutDropsLink()
    {
        FakeRecognitionServer* server = link->addServer();
        FakeRecognitionServer* backup = connectTo(server);
        // Short heartbeat timings, so that a 1200 ms stall is well past them.
        link->addHeartbeat(20, 300);
        link->clearStates();

        // The server shares this thread: while it is held up, no pong comes back.
        QElapsedTimer held;
        held.start();
        // msleep rather than an event-processing wait, so this thread's events, the fake server's
        // included, are held up.
        while (held.elapsed() < 1200)
            QThread::msleep(10);
        QVERIFY(link->waitForState(1));
        QVERIFY(link->waitForState(14));
        QCOMPARE(backup->connectionCount(), 1);
    }

    void audioFollowsModeAndState()
    {
        FakeRecognitionServer* server = link->addServer();
        FakeRecognitionServer* backup = connectTo(server);
        AsrManager* asr = link->worker()->asrManager();
        RecordingDeviceManager* capture = link->capture();
        QTRY_VERIFY_WITH_TIMEOUT(asr->isConnected(), TestHome::scaled(5000));

        // Text requested but not yet started: nothing flows.
        asr->startRecognition();
        server->sendModeChanged(2, 0);
        waitForAsrState(Starting);
        // This buffer is emitted while mode 2 is starting; the later comparison shows it never
        // reaches the server.
        emit capture->SoundAvailable(QByteArray("starting"));
        // flushDriver lets the driver handle the buffer before the mode changes, so a dropped
        // buffer is really dropped and not just late.
        flushDriver();
        server->sendModeChanged(2, 1);
        waitForAsrState(Started);
        emit capture->SoundAvailable(QByteArray("started-1"));
        QVERIFY(server->waitForBinaryMessages(1));

        // Stopping dictation: the idle mode takes no audio.
        asr->stopRecognition();
        // This buffer is sent after stopRecognition and is absent from the server's list below.
        emit capture->SoundAvailable(QByteArray("idle"));
        flushDriver();

        // The wizard form mode takes audio while starting.
        FormMetadata form;
        const RecognitionMode wizard = RecognitionModeNamespace::TemplatedWizardForm;
        // Records the wizard form as the target mode before the server reports mode 4.
        asr->getTargetModeInfo()->BackupTargetMode(&wizard, &form, nullptr, QString());
        server->sendModeChanged(4, 0);
        waitForAsrState(Starting);
        emit capture->SoundAvailable(QByteArray("wizard-starting"));
        QVERIFY(server->waitForBinaryMessages(2));
        // Exactly these two arrive, so the starting buffer of mode 2 and the idle one were
        // dropped.
        QCOMPARE(server->binaryMessages(), (QList<QByteArray>{"started-1", "wizard-starting"}));

        // After a reconnection each buffer still goes out once.
        link->clearStates();
        server->disconnectClient();
        QVERIFY(link->waitForState(14));
        QTRY_VERIFY_WITH_TIMEOUT(backup->hasClient(), TestHome::scaled(5000));
        backup->sendModeChanged(4, 1);
        waitForAsrState(Started);
        emit capture->SoundAvailable(QByteArray("after-reconnect"));
        // The second buffer lets the exact comparison catch a doubled first one.
        emit capture->SoundAvailable(QByteArray("sentinel"));
        QVERIFY(backup->waitForBinaryMessages(2));
        QCOMPARE(backup->binaryMessages(), (QList<QByteArray>{"after-reconnect", "sentinel"}));
    }

    void modeReportsAndMalformedFrames()
    {
        FakeRecognitionServer* server = link->addServer();
        connectTo(server);
        AsrManager* asr = link->worker()->asrManager();
        QSignalSpy changes(asr, &AsrManager::currentModeOrStateChanged);

        // Neither the non-JSON text nor the unknown type 99 changes anything or drops the link.
        server->sendRaw(QStringLiteral("not json at all"));
        server->sendRaw(QStringLiteral(R"({"MessageType":99,"Data":{}})"));
        server->sendModeChanged(3, 1);
        server->sendModeChanged(3, 1);
        server->sendModeChanged(3, 2);
        // Three mode reports give two changes, because the repeated (3, 1) adds none.
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, TestHome::scaled(5000));
        // The second signal argument holds the state.
        QCOMPARE(changes.at(0).at(1).value<AsrState>(), Started);
        QCOMPARE(changes.at(1).at(1).value<AsrState>(), Stopped);
        QCOMPARE(link->driver()->getState(), 14);
        QVERIFY(server->hasClient());
    }

    // The default falls back to plain text; strict verification never does, on
    // either road. The certificate is trusted, so strict TLS itself works.
    void tlsPolicy_data()
    {
        QTest::addColumn<QString>("verification");
        QTest::addColumn<bool>("tlsBalancer");
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("insecure, plain text") << "Insecure" << false << false << "";
        QTest::newRow("strict, TLS") << "Strict" << true << true << "";
        // The failure names its cause, as "<what failed>: <why>".
        const QString balancerTls = QStringLiteral("Не удалось получить список серверов: 127.0.0.1:%balancer% не установил "
                                                   "проверенное защищённое соединение (TLS), а настройки требуют его");
        // A plain WebSocket server waits for a request that never comes.
        const QString serverTls = QStringLiteral("Не удалось подключиться к серверу: 127.0.0.1:%server% не ответил "
                                                 "вовремя на защищённое соединение (TLS)");
        // Strict with a plain balancer fails before any server is tried; strict with a TLS
        // balancer but a plain server fails at the server.
        QTest::newRow("strict, plain balancer") << "Strict" << false << false << balancerTls;
        QTest::newRow("strict, plain server") << "Strict" << true << false << serverTls;
        // Written by hand: any letter case, and a name that means nothing never means less.
        QTest::newRow("strict in lower case") << "strict" << false << false << balancerTls;
        // An unknown name acts as strict.
        QTest::newRow("unknown name") << "Strikt" << true << false << serverTls;
    }
    void tlsPolicy()
    {
        QFETCH(QString, verification);
        QFETCH(bool, tlsBalancer);
        QFETCH(bool, tlsServer);
        QFETCH(QString, failure);
        const SelfSignedCertificate certificate;
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
        const QSslConfiguration tls = certificate.serverConfiguration();
        const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        // The self-signed certificate joins the default CA list, so strict verification accepts
        // it.
        trusting.setCaCertificates(original.caCertificates() << tls.localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        SslSettings ssl;
        ssl.SslCertificateVerification = verification;
        ssl.sync();

        // The link from init is replaced, because the balancer's TLS is chosen when the link is
        // built.
        link.reset();
        link = std::make_unique<LoopbackConnection>(tlsBalancer ? tls : QSslConfiguration());
        link->offerThemes({QJsonObject{{"Id", "t1"}, {"Name", "Терапия"}}});
        FakeRecognitionServer* server = link->addServer(tlsServer ? tls : QSslConfiguration());
        link->offerServers({link->entry("A", server->port())});
        link->build(200);
        link->start();
        const bool ready = link->waitForState(failure.isEmpty() ? State::Ready : State::Failed);
        // The default configuration is restored before QVERIFY, so a failed wait does not leave
        // the added trust in place for later tests.
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(ready);
        if (failure.isEmpty()) {
            // On success the stored UseTls follows whether the server spoke TLS, so the insecure
            // row lands on plain text.
            QCOMPARE(bool(ClientConnectionSettings().UseTls), tlsServer);
            QCOMPARE(server->connectionCount(), 1);
            return;
        }
        // The ports are known only now, so the placeholders in the data are filled here.
        failure.replace(QStringLiteral("%balancer%"), QString::number(link->balancerPort()));
        failure.replace(QStringLiteral("%server%"), QString::number(server->port()));
        QCOMPARE(link->stateMessages().value(link->states().indexOf(State::Failed)), failure);
        // Over HTTPS or not at all: a plain balancer only ever sees TLS hellos.
        QCOMPARE(link->balancerRequests() > 0, tlsBalancer);
        QCOMPARE(link->balancerRejected() > 0, !tlsBalancer);
        QCOMPARE(server->connectionCount(), 0);
        QVERIFY(!link->states().contains(State::Connected));
    }

private:
    // Connects to `server`, with a second server offered behind it.
    FakeRecognitionServer* connectTo(FakeRecognitionServer* server)
    {
        // B gets the higher value, so A is tried first and B is where a dropped link goes next.
        FakeRecognitionServer* backup = link->addServer();
        link->offerServers({link->entry("A", server->port(), 0.1), link->entry("B", backup->port(), 0.9)});
        link->build(200);
        link->start();
        // A warning rather than QVERIFY, since QVERIFY returns without a value; the calling test
        // fails on its own later checks.
        if (!link->waitForState(State::Ready))
            qWarning() << "the ready state was not reached";
        return backup;
    }

    void waitForAsrState(AsrState state)
    {
        QTRY_COMPARE_WITH_TIMEOUT(link->worker()->asrManager()->currentState(), state, TestHome::scaled(5000));
    }

    // Returns once the driver has handled everything queued to it so far.
    void flushDriver()
    {
        // An empty functor queued behind everything else. BlockingQueuedConnection returns only
        // once the driver's thread has run it, so this must not be called from that thread.
        QMetaObject::invokeMethod(link->driver(), [] {}, Qt::BlockingQueuedConnection);
    }

    // Made per test in init and reset in cleanup; tlsPolicy also replaces it.
    std::unique_ptr<LoopbackConnection> link;
};

QTEST_MAIN(TestConnectionManager)
#include "TestConnectionManager.moc"
