#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Which user owns the other end of a TCP connection on this machine: the
// peer's socket is the one whose local address and port are this end's remote
// ones and the other way round, and the kernel knows the owner (uid) of each
// socket. It is asked for that one socket (sock_diag, microseconds); where it
// cannot be asked, its tables of all TCP sockets, /proc/net/tcp and tcp6, are
// searched. These grow with the machine's connections and any local user adds
// to them: they are read in pieces, up to MaxTableBytes, which takes
// milliseconds with a few thousand sockets. Holds nothing; callable from any thread.
class LoopbackPeerOwner
{
public:
    // About 200,000 sockets.
    static constexpr qint64 MaxTableBytes = 32 * 1024 * 1024;

    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0;
    };
    enum class Table { Tcp, Tcp6 };

    // The uid of the process that owns the peer of this connected socket; none
    // when it cannot be established, *why then saying why.
    static std::optional<uint> ofSocket(qintptr descriptor, QString* why);
    // The same from the tables in `procNet` alone.
    static std::optional<uint> fromTables(qintptr descriptor, QString* why,
                                          const QString& procNet = QStringLiteral("/proc/net"));
    // The owner of the peer's socket in whole lines of one table (its title
    // line included); none when the table holds no such socket.
    static std::optional<uint> findIn(const char* lines, qint64 size, Table table, const Endpoint& peer,
                                      const Endpoint& local);
};
