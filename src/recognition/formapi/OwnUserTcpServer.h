#pragma once

#include "LogLineThrottle.h"

#include <QTcpServer>

class QLoggingCategory;

// A TCP server on loopback for its own user alone: on a terminal server or a
// shared workstation the processes of other users reach 127.0.0.1 too, and a
// connection from one of them, or from a process whose owner cannot be
// established, is closed as it is accepted, before anything is read from it or
// sent to it. Lives in the thread of the server that uses it.
class OwnUserTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit OwnUserTcpServer(const QLoggingCategory& (*category)(), QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;
    // Whether the connection's peer runs as this process's user; otherwise the
    // descriptor is closed and the refusal logged, once in a burst.
    bool admit(qintptr descriptor);

private:
    const QLoggingCategory& (*category)();
    LogLineThrottle refusalLog{1, 10000};
};
