/*
 * Admits a loopback connection only when its peer process runs under this process's effective
 * user. incomingConnection passes each descriptor to admit before QTcpServer queues it, and a
 * refused descriptor is closed there and logged through a throttle.
 */
#include "OwnUserTcpServer.h"

#include "LoopbackPeerOwner.h"

#include <QLoggingCategory>

#include <unistd.h>

OwnUserTcpServer::OwnUserTcpServer(const QLoggingCategory& (*category)(), QObject* parent)
    : QTcpServer(parent)
    , category(category)
{
}

void OwnUserTcpServer::incomingConnection(qintptr descriptor)
{
    if (admit(descriptor))
        QTcpServer::incomingConnection(descriptor);
}

bool OwnUserTcpServer::admit(qintptr descriptor)
{
    QString why;
    const std::optional<uint> owner = LoopbackPeerOwner::ofSocket(descriptor, &why);
    const uint user = ::geteuid();
    // An empty optional compares unequal to any user, so a peer whose owner is unknown is refused
    // as well.
    if (owner == user)
        return true;
    ::close(int(descriptor));
    QString more;
    if (!refusalLog.pass(&more))
        return false;
    if (owner)
        qCWarning(category).noquote() << QStringLiteral("A connection from a process of user %1 refused: this port "
                                                        "serves user %2 alone").arg(*owner).arg(user) << more;
    else
        qCWarning(category).noquote() << "A connection refused: its owner cannot be established," << why << more;
    return false;
}
