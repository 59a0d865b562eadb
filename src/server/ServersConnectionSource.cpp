/*
 * Hands out the balancer's servers one at a time for a connection cycle, refreshing from
 * ServerStatusStorage when the list is older than refreshInterval seconds. A handed-out server
 * moves to usedServers, which the returned pointer points into. It comes back into the list only
 * once its status is stale.
 */
#include "ServersConnectionSource.h"

#include "ServersConnectionSettings.h"

#include <algorithm>

ServersConnectionSource::ServersConnectionSource(QObject* parent)
    : QObject(parent)
    , serverStatusStorage(this)
    , refreshInterval(ServersConnectionSettings().ServersListRefreshMinTimeout)
{
    // Direct, so the signal is forwarded in the emitting thread while the storage's mutex is held.
    connect(&serverStatusStorage, &ServerStatusStorage::ReceivedVACSettingsFromBalancer, this,
            &ServersConnectionSource::onReceivedVACSettingsFromBalancer, Qt::DirectConnection);
}

ServersConnectionSource::~ServersConnectionSource() = default;

void ServersConnectionSource::onReceivedVACSettingsFromBalancer(bool enableVAC, bool receivedFromBalancer)
{
    emit ReceivedVACSettingsFromBalancer(enableVAC, receivedFromBalancer);
}

void ServersConnectionSource::resetCycle()
{
    updateTime = QDateTime();
    servers.clear();
    usedServers.clear();
}

qint64 ServersConnectionSource::msecsBeforeNextTry()
{
    if (tries.take())
        return 0;
    // At least 1 ms when no try was taken, so 0 always means a try was counted.
    return qMax<qint64>(1, tries.msecsUntil());
}

ServerInfoDTO* ServersConnectionSource::GetNextServer()
{
    // With a 60 s interval, a list fetched 61 s ago is refreshed before the next server is taken.
    const bool fresh = updateTime.isValid() && updateTime.secsTo(serverStatusStorage.now()) <= refreshInterval;
    if (!fresh)
        UpdateServers();
    if (servers.isEmpty())
        return nullptr;
    usedServers.append(servers.takeFirst());
    return &usedServers.last();
}

void ServersConnectionSource::UpdateServers()
{
    bool fromBalancer = false;
    const QList<ServerInfoDTO> fetched = serverStatusStorage.GetServers(&fromBalancer);
    // When the balancer fails, the cached list is not used here, and the current lists and update
    // time stay as they were.
    if (!fromBalancer)
        return;

    const int statusTimeout = ServersConnectionSettings().ServerStatusRefreshMinTimeout;
    const QDateTime now = serverStatusStorage.now();
    QList<ServerInfoDTO> rebuilt;
    for (const ServerInfoDTO& server : fetched) {
        auto used = std::find_if(usedServers.begin(), usedServers.end(),
                                 [&server](const ServerInfoDTO& s) { return s.ServerId == server.ServerId; });
        if (used == usedServers.end()) {
            rebuilt.append(server);
            continue;
        }
        const ServerConnectionStatus status = serverStatusStorage.GetConnectionStatus(server.ServerId);
        const qint64 age = status.lastChange().isValid() ? status.lastChange().secsTo(now) : 0;
        // With a 30 s status timeout, a status changed 40 s ago and a server updated 10 s before
        // the list stamp, 10 < 40 resets the server.
        if (age > statusTimeout && serverStatusStorage.TimeSinceUpdate(server) < age) {
            serverStatusStorage.SetStatus(server.ServerId, NoDisconnect);
            usedServers.erase(used);
            rebuilt.append(server);
        }
    }
    // Servers the balancer no longer lists drop out of the pending list.
    servers = rebuilt;
    updateTime = now;
    serverCount = servers.size();
}
