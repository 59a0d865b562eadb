/*
 * Fetches the server list from the balancer and falls back to a cached copy kept in settings. It
 * orders and caps that list, and records each server's last connection status. GetServers holds
 * the mutex while GetServersFromBalancer picks HTTPS or HTTP by writing the UseTls setting before
 * each GetServersInternal call. GetServersInternal sets useHttpsFirst from the outcome for the
 * next round. Neither of those two locks by itself; the status map and the failure text share the
 * same mutex.
 */
#include "ServerStatusStorage.h"

#include "BalancerConnectionSettings.h"
#include "CachedServerSettings.h"
#include "ConnectionHelper.h"
#include "NetworkErrorText.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <exception>

ServerStatusStorage::ServerStatusStorage(QObject* parent)
    : QObject(parent)
    , balancerRestAccessPoint(this)
{
}

ServerStatusStorage::~ServerStatusStorage() = default;

QString ServerStatusStorage::balancerAuthority() const
{
    BalancerConnectionSettings settings;
    // Gives "host:port". It is stamped on fresh lists and compared with a cached list's Authority
    // to tell whether the cache belongs to this balancer.
    return QStringLiteral("%1:%2").arg(QString(settings.Ip), QString::number(settings.RestPort));
}

ServerListDTO ServerStatusStorage::GetServersInternal()
{
    ServerListDTO list;
    try {
        list = balancerRestAccessPoint.GetServers();
        if (list.valid)
            list.Authority = balancerAuthority();
        // Only a call that throws makes the next round try HTTPS first. A call that returns an
        // invalid list leaves HTTP first.
        useHttpsFirst = false;
    } catch (const std::exception& e) {
        useHttpsFirst = true;
        qWarning().noquote() << QString::fromUtf8(e.what());
    } catch (...) {
        useHttpsFirst = true;
        qWarning() << "Unknown exception on servers request";
    }
    const RestClient* client = balancerRestAccessPoint.restClient();
    BalancerConnectionSettings settings;
    // Built from the client's state after its last call, so the text describes whichever attempt
    // ran last.
    lastBalancerFailure = list.valid
        ? QString()
        : NetworkErrorText::ofReply(QNetworkReply::NetworkError(client->lastNetworkError()), settings.Ip,
                                    settings.RestPort, client->usesTls(), client->lastHttpStatus(),
                                    client->lastServerError());
    return list;
}

QString ServerStatusStorage::balancerFailure()
{
    QMutexLocker lock(&mutex);
    return lastBalancerFailure;
}

ServerListDTO ServerStatusStorage::GetServersFromBalancer()
{
    // Under strict TLS a failed HTTPS request is final, with no plain HTTP retry.
    if (ConnectionHelper::tlsRequired()) {
        SwitchToHttps();
        ServerListDTO list = GetServersInternal();
        if (!list.valid)
            qWarning() << "Strict TLS: the balancer is not asked over plain HTTP";
        return list;
    }
    if (useHttpsFirst) {
        SwitchToHttps();
        ServerListDTO list = GetServersInternal();
        if (list.valid)
            return list;
        // While useHttpsFirst is false, UseTls stays as the last round wrote it.
        SwitchToHttp();
    }
    return GetServersInternal();
}

QList<ServerInfoDTO> ServerStatusStorage::GetServers(bool* receivedFromBalancer)
{
    QMutexLocker lock(&mutex);
    ServerListDTO list = GetServersFromBalancer();
    // Emitted with the mutex held. ServersConnectionSource forwards it over a direct connection,
    // so its receivers run under this lock.
    emit ReceivedVACSettingsFromBalancer(list.vacEnabled, list.vacReceived);

    const bool fromBalancer = list.valid;
    if (!fromBalancer) {
        list = cachedServerList();
        // A cache is kept only when it is valid and stamped with the current authority, compared
        // without case.
        const bool sameBalancer
            = list.valid && list.Authority.compare(balancerAuthority(), Qt::CaseInsensitive) == 0;
        if (!sameBalancer && !list.Authority.isEmpty()) {
            // The cache belongs to a balancer address that is no longer configured.
            list = ServerListDTO();
            setCachedServerList(list);
        }
    }
    // A cache of an earlier version may hold more than is kept: stored again, cut.
    if (keepBest(list) || fromBalancer)
        setCachedServerList(list);
    if (receivedFromBalancer)
        *receivedFromBalancer = fromBalancer;
    return list.ServerList;
}

bool ServerStatusStorage::keepBest(ServerListDTO& list)
{
    sortServers(list.ServerList, list.RecommendedServer ? list.RecommendedServer->ServerId : QString());
    const int length = list.ServerList.size();
    if (length <= MaxServers)
        return false;
    // For example, 150 servers keep the first 100 and log once; asking again for the same 150 logs
    // nothing.
    if (length != lastCutLength) {
        qWarning().noquote() << QStringLiteral("The server list holds %1 servers: the first %2 are kept, the rest left out")
                                    .arg(length)
                                    .arg(MaxServers);
        lastCutLength = length;
    }
    list.ServerList.erase(list.ServerList.begin() + MaxServers, list.ServerList.end());
    return true;
}

void ServerStatusStorage::sortServers(QList<ServerInfoDTO>& servers, const QString& recommendedId)
{
    auto isRecommended = [&recommendedId](const ServerInfoDTO& server) {
        // An empty recommended id matches no server, so servers without an id are never promoted.
        return !recommendedId.isEmpty() && server.ServerId == recommendedId;
    };
    auto before = [&isRecommended](const ServerInfoDTO& a, const ServerInfoDTO& b) {
        const bool aRecommended = isRecommended(a);
        if (aRecommended != isRecommended(b))
            return aRecommended;
        const bool aNan = std::isnan(a.EstimatedLoadLevel);
        const bool bNan = std::isnan(b.EstimatedLoadLevel);
        // NaN loads sort after numbers and compare equal to each other, which keeps the order
        // strict weak. Loads 0.5, NaN, 0.2 become 0.2, 0.5, NaN.
        if (aNan || bNan)
            return !aNan && bNan;
        return a.EstimatedLoadLevel < b.EstimatedLoadLevel;
    };
    std::stable_sort(servers.begin(), servers.end(), before);
}

ServerListDTO ServerStatusStorage::cachedServerList() const
{
    const QString text = CachedServerSettings().ServersList;
    return ServerListDTO(QJsonDocument::fromJson(text.toUtf8()).object());
}

void ServerStatusStorage::setCachedServerList(const ServerListDTO& list)
{
    CachedServerSettings settings;
    settings.ServersList = QString::fromUtf8(QJsonDocument(list.toJson()).toJson(QJsonDocument::Indented));
    settings.sync();
}

void ServerStatusStorage::SetStatus(const QString& serverId, DisconnectStatus status)
{
    QMutexLocker lock(&mutex);
    statuses.insert(serverId, ServerConnectionStatus(serverId, now(), status));
}

DisconnectStatus ServerStatusStorage::GetStatus(const QString& serverId)
{
    QMutexLocker lock(&mutex);
    return statuses.value(serverId).disconnectStatus();
}

ServerConnectionStatus ServerStatusStorage::GetConnectionStatus(const QString& serverId)
{
    QMutexLocker lock(&mutex);
    return statuses.value(serverId);
}

void ServerStatusStorage::Clear()
{
    QMutexLocker lock(&mutex);
    statuses.clear();
    // Clearing also makes the next round try HTTPS first.
    useHttpsFirst = true;
}

int ServerStatusStorage::TimeSinceUpdate(const ServerInfoDTO& server) const
{
    // Reads the cache on each call. A server updated 30 s before the list's stamp gives 30, and an
    // update after the stamp gives a negative value.
    return int(server.LastUpdateDate.secsTo(cachedServerList().TimeStamp));
}

void ServerStatusStorage::SwitchToHttps()
{
    BalancerConnectionSettings settings;
    // Written to settings and synced, so the choice holds for later calls and later runs.
    settings.UseTls = true;
    settings.sync();
}

void ServerStatusStorage::SwitchToHttp()
{
    BalancerConnectionSettings settings;
    settings.UseTls = false;
    settings.sync();
}
