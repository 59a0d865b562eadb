/*
 * Drives the client's connection. It asks the server source for servers, opens the WebSocket to
 * each one in turn, and moves the state through BalancerRequest, WsConnectionRequested, Connected,
 * ThemesRequested, ThemesReceived, an optional ThemeCheck and Ready. Every change goes through
 * applyState, which emits stateChanged and, on Ready, starts forwarding recorded audio. A
 * disconnect moves on to the next server; when none is left the state becomes Failed and a
 * single-shot timer restarts the cycle after retryDelay. process starts a run under a cancellation
 * condition, and onStop ends it at once or by closing the socket, whose disconnect then calls
 * finishWork.
 */
#include "ConnectionManager.h"

#include "ASRSettings.h"
#include "AsrManager.h"
#include "BalancerConnectionSettings.h"
#include "CancellationCondition.h"
#include "ClientConnectionSettings.h"
#include "ConnectionHelper.h"
#include "ConnectionManagerSettings.h"
#include "DataMessageProcessor.h"
#include "FormApiSettings.h"
#include "LogCategories.h"
#include "RecordingDeviceManager.h"
#include "ServerInfoDTO.h"
#include "TargetModeInfo.h"
#include "WebSocketClient.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <exception>

namespace {
const QString NoServersMessage = QStringLiteral("Не удалось получить список серверов");
const QString NoConnectionMessage = QStringLiteral("Не удалось подключиться к серверу");

bool isLoopbackName(const QString& host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

int portOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // Gives 0 for text that is not a number or is outside 1 to 65535: "8080" gives 8080, while
    // "70000" and "" give 0.
    return ok && port >= 1 && port <= 65535 ? port : 0;
}
} // namespace

ConnectionManager::ConnectionManager(WebSocketClient* client, AsrManager* asrManager,
                                     RecordingDeviceManager* recordingDeviceManager)
    : client(client)
    , asrManager(asrManager)
    , recordingDeviceManager(recordingDeviceManager)
    , serversConnectionSource(this)
    , retryTimer(new QTimer(this))
    , paceTimer(new QTimer(this))
{
    // The registrations let these types travel in queued signals between threads.
    qRegisterMetaType<ConnectionStateInfo>("ConnectionStateInfo");
    qRegisterMetaType<UserNotification>("UserNotification");
    qRegisterMetaType<RecognitionModeInfo>("RecognitionModeInfo");

    retryTimer->setSingleShot(true);
    // The retry timer restarts the whole cycle from the balancer; the pace timer only resumes the
    // current walk over servers.
    connect(retryTimer, &QTimer::timeout, this, &ConnectionManager::startConnection);
    paceTimer->setSingleShot(true);
    connect(paceTimer, &QTimer::timeout, this, &ConnectionManager::tryStartNextWsConnection);

    connect(client, &WebSocketConnection::connected, this, &ConnectionManager::onWebSocketConnected);
    connect(client, &WebSocketConnection::disconnected, this, &ConnectionManager::onWebSocketDisconnect);
    if (asrManager)
        connect(this, &ConnectionManager::stateChanged, asrManager, &AsrManager::connectionStateChanged);
    // Never blocking: the link's thread must not wait for the driver's long steps.
    // Only a disconnecting notice concerns the driver, and one waiting is enough:
    // a burst must not pile up in its thread while it waits for a REST reply.
    connect(client->messageProcessor(), &DataMessageProcessor::userNotified, this,
            [this](const UserNotification& notification) {
                // exchange returns the old flag, so a notice passes only when none is queued. The
                // queued call clears the flag before handling, so the next notice can queue.
                if (notification.action() != NotificationActionDisconnect || disconnectNoticeWaiting.exchange(true))
                    return;
                QMetaObject::invokeMethod(this, [this, notification] {
                    disconnectNoticeWaiting = false;
                    onUserNotification(notification);
                }, Qt::QueuedConnection);
            }, Qt::DirectConnection);
    connect(client->messageProcessor(), &DataMessageProcessor::modeChanged, this, &ConnectionManager::onModeChanged);
    // Direct: the settings are only re-emitted as vacStateChanged, in the sender's thread.
    connect(&serversConnectionSource, &ServersConnectionSource::ReceivedVACSettingsFromBalancer, this,
            &ConnectionManager::onReceivedVACSettingsFromBalancer, Qt::DirectConnection);
}

ConnectionManager::~ConnectionManager()
{
    // The audio connection's lambda captures this, so it must not outlive the object.
    disconnect(audioConnection);
}

void ConnectionManager::printThreadName(const QString& label) const
{
    qCInfo(lcConnectionManager).noquote() << label << "thread name:" << QThread::currentThread()->objectName();
}

bool ConnectionManager::isRunning() const
{
    // False before the first process call, because no condition is held yet.
    return condition && !condition->isCanceled();
}

void ConnectionManager::finishWork(const char* reason)
{
    if (reason)
        printThreadName(QString::fromLatin1(reason));
    workDone.store(true);
}

void ConnectionManager::process(CancellationCondition* cancellationCondition)
{
    // Holding a shared pointer keeps the condition alive for isRunning; it requires the condition
    // to be owned by a shared_ptr already.
    condition = cancellationCondition->shared_from_this();
    retryTimer->stop();
    paceTimer->stop();
    // Drops a restart request left over from an earlier run.
    restartCycle = false;
    if (!isRunning())
        return;
    printThreadName(QStringLiteral("process run"));
    disconnectNotified = false;
    startConnection();
}

void ConnectionManager::onStop()
{
    printThreadName(QStringLiteral("onStop"));
    // No socket is open while a timer waits: nothing would end the work.
    if (retryTimer->isActive() || paceTimer->isActive()) {
        retryTimer->stop();
        paceTimer->stop();
        finishWork("Cancelation catched!!!");
        return;
    }
    // Below BalancerRequest nothing is open, so the work ends here. Otherwise the close leads to
    // onWebSocketDisconnect, which ends the work once isRunning is false.
    if (state.load() < BalancerRequest)
        finishWork(nullptr);
    else
        emit client->close();
}

void ConnectionManager::onDisconnectRequested()
{
    if (isRunning() && state.load() >= BalancerRequest)
        emit client->close();
}

void ConnectionManager::onReconnectRequested()
{
    if (!isRunning())
        return;
    if (state.load() < BalancerRequest) {
        startConnection();
        return;
    }
    // The flag makes the disconnect handler start a new cycle from the balancer instead of trying
    // the next server.
    restartCycle = true;
    emit client->close();
}

void ConnectionManager::applyState(ConnectionState newState, const QString& message)
{
    const int oldState = state.load();
    if (oldState == newState)
        return;
    state.store(newState);
    // Disconnected and WsConnectionRequested repeat on every try during a walk, so they are logged
    // only when logsTry allows.
    if (logsTry() || (newState != Disconnected && newState != WsConnectionRequested)) {
        printThreadName(QStringLiteral("stateChanged"));
        qCInfo(lcConnectionManager).noquote() << "stateChanged from" << oldState << "to" << int(newState);
    }

    ServerStatusStorage* storage = serversConnectionSource.storage();
    // Marks the server as lost only when no status was recorded for it, so an earlier, more
    // specific status stays.
    if (newState == Disconnected && !currentServerId.isEmpty() && storage->GetStatus(currentServerId) == NoDisconnect)
        storage->SetStatus(currentServerId, ConnectionLost);

    ConnectionStateInfo info;
    info.setState(newState);
    info.setOldState(oldState);
    info.setMessage(message);
    // The user is not notified again during one outage, nor while more servers remain to be tried.
    info.setNotificationEnabled(!disconnectNotified && !tryingFurtherServers);
    info.setServerHost(ClientConnectionSettings().Ip);
    info.setBalancerHost(BalancerConnectionSettings().Ip);
    emit stateChanged(info);

    switch (newState) {
    case Connected:
        // Connected runs the theme steps inside this call, so applyState is re-entered for the
        // later states.
        onModeStarted();
        break;
    case Disconnected:
        // The first unmuted disconnect sets disconnectNotified; the next ones stay quiet until
        // Ready clears it.
        if (!disconnectNotified && !tryingFurtherServers)
            disconnectNotified = true;
        // Audio stops on every disconnect; Ready connects it again.
        disconnect(audioConnection);
        emit disconnected();
        break;
    case Ready:
        disconnectNotified = false;
        tryingFurtherServers = false;
        // Once: entering Ready again must not forward each buffer twice.
        if (recordingDeviceManager && !audioConnection) {
            audioConnection = connect(recordingDeviceManager, &RecordingDeviceManager::SoundAvailable,
                                      recordingDeviceManager, [this](const QByteArray& data) { forwardAudio(data); },
                                      Qt::DirectConnection);
        }
        break;
    default:
        break;
    }
}

void ConnectionManager::startConnection()
{
    qCInfo(lcConnectionManager) << "Connection: start connection";
    retryTimer->stop();
    paceTimer->stop();
    // Only states at or below Disconnected in the enum order start a cycle; other calls return
    // without effect.
    if (state.load() > Disconnected)
        return;
    tryingFurtherServers = false;
    lastServerFailure.clear();
    qCInfo(lcConnectionManager) << "Connection:  balancer request";
    applyState(BalancerRequest);
    serversConnectionSource.resetCycle();
    // Statuses are cleared so every server is eligible again in the new cycle.
    serversConnectionSource.storage()->Clear();
    tryStartNextWsConnection();
}

void ConnectionManager::tryStartNextWsConnection()
{
    // The source paces tries; paceTimer calls this method again once the wait is over.
    const qint64 wait = serversConnectionSource.msecsBeforeNextTry();
    if (wait > 0) {
        paceTimer->start(int(wait));
        return;
    }
    currentServerId.clear();
    applyState(WsConnectionRequested);

    ServerInfoDTO* server = serversConnectionSource.GetNextServer();
    // With more than one server, failures on the way are muted until the list runs out.
    tryingFurtherServers = serversConnectionSource.getServerCount() > 1;
    ServerStatusStorage* storage = serversConnectionSource.storage();
    while (server) {
        const DisconnectStatus status = storage->GetStatus(server->ServerId);
        QString more;
        // quietTry records whether tryLog lets this try be logged; more receives extra text for
        // the log line.
        quietTry = !tryLog.pass(&more);
        if (logsTry()) {
            qCInfo(lcConnectionManager).noquote() << "Connection: server status" << server->ConnectionString
                                                  << int(status) << more;
        }
        // A server with any recorded status is skipped, and so is one that tryStartServer turns
        // down.
        if (status == NoDisconnect && tryStartServer(*server))
            return;
        server = serversConnectionSource.GetNextServer();
    }
    onOutOfServers();
}

void ConnectionManager::onOutOfServers()
{
    quietTry = false;
    qCInfo(lcConnectionManager) << "Connection: out of servers ";
    if (asrManager) {
        asrManager->getTargetModeInfo()->ResetTargetMode();
        // The recognition manager lives in the GUI thread: its reports go there queued.
        const QMetaEnum modes = QMetaEnum::fromType<RecognitionMode>();
        for (int i = 0; i < modes.keyCount(); ++i) {
            RecognitionModeInfo info;
            info.setMode(RecognitionMode(modes.value(i)));
            info.setState(Stopped);
            QMetaObject::invokeMethod(asrManager, "updateModeStateInfo", Qt::QueuedConnection,
                                      Q_ARG(RecognitionModeInfo, info));
        }
    }
    tryingFurtherServers = false;
    // A balancer that failed in this cycle left no server to try, whatever
    // the count of an earlier list says.
    const QString balancerCause = serversConnectionSource.storage()->balancerFailure();
    // With no servers, or when every server failed before giving a cause while the balancer did
    // fail, the balancer's cause is reported. Otherwise the last server's failure is reported:
    // three servers that fail silently after a balancer error give the no-servers message with
    // that error.
    const bool noServers = serversConnectionSource.getServerCount() < 1
        || (lastServerFailure.isEmpty() && !balancerCause.isEmpty());
    const QString cause = noServers ? balancerCause : lastServerFailure;
    applyState(Failed, (noServers ? NoServersMessage : NoConnectionMessage)
                           + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));

    // A timer rather than a wait: the thread's events keep flowing and a stop
    // ends the wait at once.
    if (isRunning())
        retryTimer->start(retryDelay.load());
    else
        finishWork("Cancelation catched!!!");
}

bool ConnectionManager::tryStartServer(const ServerInfoDTO& server)
{
    const QStringList parts = server.ConnectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString host = parts.value(0).trimmed();
    const int port = portOf(parts.value(1));
    const int restPort = portOf(parts.value(2));
    if (parts.size() != 3 || host.isEmpty() || port == 0 || restPort == 0) {
        if (logsTry()) {
            qCWarning(lcConnectionManager).noquote() << "Connection: skipping server" << server.ServerId
                                                     << "with a malformed connection string:" << server.ConnectionString;
        }
        return false;
    }

    const int stateBefore = state.load();
    try {
        ClientConnectionSettings settings;
        settings.Ip.ChangeValue(host);
        settings.Port.ChangeValue(port);
        settings.RestPort.ChangeValue(restPort);
        // The balancer's UseTls is the scheme that answered last, not a choice.
        settings.UseTls.ChangeValue(ConnectionHelper::tlsRequired() || BalancerConnectionSettings().UseTls);
        // Synced before the open, so onWebSocketConnected and applyState read this server's host
        // through ClientConnectionSettings.
        settings.sync();

        if (logsTry()) {
            printThreadName(QStringLiteral("startWsConnection"));
            qCInfo(lcConnectionManager) << "Connection:  WsConnectionRequested";
        }
        applyState(WsConnectionRequested);

        // Runs after the settings were written and the state applied, so a skipped self-address
        // still leaves them pointing at it.
        if (isLoopbackName(host) && port == int(FormApiSettings().Port)) {
            qCWarning(lcConnectionManager).noquote() << "Connection: skipping" << host << port
                                                     << "- it is this program's own form server";
            return false;
        }

        // Set only when the open is emitted, so a later Disconnected marks this server and no
        // other.
        currentServerId = server.ServerId;
        if (logsTry())
            qCInfo(lcConnectionManager).noquote() << "Connection: ws open" << host + QLatin1Char(':') + QString::number(port);
        // The open is requested through a signal; its outcome arrives through connected or
        // disconnected.
        emit client->open(host, port, settings.UseTls);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcConnectionManager).noquote().nospace()
            << "ConnectionManager error[" << stateBefore << " -> " << state.load() << "]:\n" << e.what();
    } catch (...) {
        qCWarning(lcConnectionManager).noquote().nospace()
            << "ConnectionManager error[" << stateBefore << " -> " << state.load() << "]";
    }
    return false;
}

void ConnectionManager::onWebSocketConnected()
{
    quietTry = false;
    printThreadName(QStringLiteral("onWebSocketConnected"));
    qCInfo(lcConnectionManager) << "Websocket connected";
    if (!isRunning())
        return;
    try {
        ClientConnectionSettings settings;
        // The REST port is checked too, since it is known only from the stored settings; closing
        // leads to the next server.
        if (isLoopbackName(settings.Ip) && int(settings.RestPort) == int(FormApiSettings().RestPort)) {
            qCWarning(lcConnectionManager) << "Connection: the server is this program's own REST proxy";
            onDisconnectRequested();
            return;
        }
        applyState(Connected);
    } catch (const std::exception& e) {
        qCWarning(lcConnectionManager).noquote() << "Error on ws connect:" << e.what() << "\n\n connection state: "
                                                 << state.load();
    } catch (...) {
        qCWarning(lcConnectionManager).noquote() << "Unknown error on ws connect:"
                                                 << "\n\n connection state: " << state.load();
    }
}

void ConnectionManager::onWebSocketDisconnect()
{
    if (logsTry()) {
        printThreadName(QStringLiteral("onWebSocketDisconnect"));
        qCInfo(lcConnectionManager).noquote() << "webSocketError: Сервер " + QString(ClientConnectionSettings().Ip)
                + "-" + client->socket()->errorString();
    }
    // No socket is open or opening in these states: a late signal must not
    // start a second walk beside the retry timer.
    if (state.load() < BalancerRequest)
        return;
    // Saved before applyState so onOutOfServers can name the last server's failure.
    lastServerFailure = client->failureCause();
    applyState(Disconnected);
    if (!isRunning()) {
        finishWork(nullptr);
        return;
    }
    if (restartCycle) {
        restartCycle = false;
        startConnection();
    } else {
        tryStartNextWsConnection();
    }
}

// get_Themes may take long, so isRunning is checked again after each step and a stop ends the
// chain.
void ConnectionManager::onModeStarted()
{
    try {
        if (!isRunning())
            return;
        applyState(ThemesRequested);
        if (asrManager)
            asrManager->get_Themes(true);
        if (!isRunning())
            return;
        applyState(ThemesReceived);
        if (!isRunning())
            return;
        checkThemes();
    } catch (const std::exception& e) {
        qCWarning(lcConnectionManager).noquote() << "Error on starting mode:" << e.what() << "\n\n connection state: "
                                                 << state.load();
        // Any failure closes the socket, and the disconnect handler then moves on to the next
        // server.
        onDisconnectRequested();
    } catch (...) {
        qCWarning(lcConnectionManager).noquote() << "Unknown error starting mode:"
                                                 << "\n\n connection state: " << state.load();
        onDisconnectRequested();
    }
}

void ConnectionManager::checkThemes()
{
    // Skipped after one success while themeCheckPassed stays set, in quiet connection mode, and
    // when the theme is chosen automatically.
    if (themeCheckPassed || ConnectionManagerSettings().QuietConnectionEnabled || ASRSettings().IsThemeAutoSelect) {
        applyState(Ready);
        return;
    }
    applyState(ThemeCheck);
    emit themeCheckRequested();
}

void ConnectionManager::onThemeCheckSuccess()
{
    // A success that arrives after the state has left ThemeCheck is ignored.
    if (!isRunning() || state.load() != ThemeCheck)
        return;
    themeCheckPassed = true;
    applyState(Ready);
}

// Runs in the capturing (GUI) thread. Most buffers arrive while nobody dictates:
// dropping them there spares the driver's thread a wake-up for each of them.
void ConnectionManager::forwardAudio(const QByteArray& data)
{
    if (acceptsAudio())
        QMetaObject::invokeMethod(this, [this, data] { SoundAvailable(data); }, Qt::QueuedConnection);
}

bool ConnectionManager::acceptsAudio() const
{
    if (!asrManager || state.load() != Ready)
        return false;
    const std::optional<RecognitionMode> mode = asrManager->getTargetModeInfo()->mode();
    if (!mode || *mode == RecognitionModeNamespace::Off)
        return false;
    const AsrState asrState = asrManager->currentState();
    // The templated wizard form takes audio in every state but Stopped; other modes take it only
    // when Started.
    return *mode == RecognitionModeNamespace::TemplatedWizardForm ? asrState != Stopped : asrState == Started;
}

void ConnectionManager::SoundAvailable(QByteArray data)
{
    // The state may have moved on since the buffer was let through.
    if (acceptsAudio())
        client->sendDataBytes(data);
}

void ConnectionManager::onUserNotification(UserNotification notification)
{
    // Only disconnect notices reach here; they switch recognition off.
    if (asrManager && notification.action() == NotificationActionDisconnect)
        asrManager->setEnabled(false);
}

void ConnectionManager::onReceivedVACSettingsFromBalancer(bool enableVAC, bool receivedFromBalancer)
{
    emit vacStateChanged(enableVAC, receivedFromBalancer);
}

void ConnectionManager::onModeChanged(RecognitionModeInfo)
{
}

void ConnectionManager::onNewVersionDownloaded()
{
}

void ConnectionManager::onDownloadError()
{
    // A download error closes the connection only while a run is active.
    if (isRunning())
        onDisconnectRequested();
}
