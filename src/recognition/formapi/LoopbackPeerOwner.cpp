#include "LoopbackPeerOwner.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A TIME_WAIT entry carries no owner: the kernel prints uid 0 for it.
constexpr char TimeWait[] = "06";
// One line is 150 bytes (tcp) or 178 (tcp6).
constexpr int ChunkSize = 64 * 1024;

struct Found
{
    std::optional<uint> uid;
    QString error;
};

void appendWord(QByteArray* text, const uchar* bytes)
{
    // The kernel prints each 32-bit word of the address as it lies in memory, read as a native integer.
    quint32 word;
    std::memcpy(&word, bytes, 4);
    *text += QByteArray::number(word, 16).rightJustified(8, '0').toUpper();
}

// "ADDRESS:PORT" as the table prints the endpoint; empty when the table cannot hold it.
QByteArray columnOf(const LoopbackPeerOwner::Endpoint& endpoint, LoopbackPeerOwner::Table table)
{
    bool isIpv4 = false;
    const quint32 ipv4 = endpoint.address.toIPv4Address(&isIpv4);
    QByteArray text;
    if (table == LoopbackPeerOwner::Table::Tcp) {
        if (!isIpv4)
            return {};
        uchar bytes[4];
        qToBigEndian(ipv4, bytes);
        appendWord(&text, bytes);
    } else {
        Q_IPV6ADDR ipv6 = endpoint.address.toIPv6Address();
        // An IPv4 peer of an IPv6 socket is there as ::ffff:a.b.c.d.
        if (isIpv4) {
            ipv6 = {};
            ipv6[10] = ipv6[11] = 0xff;
            qToBigEndian(ipv4, &ipv6[12]);
        }
        for (int i = 0; i < 16; i += 4)
            appendWord(&text, &ipv6[i]);
    }
    return text + ':' + QByteArray::number(endpoint.port, 16).rightJustified(4, '0').toUpper();
}

// The first `count` blank-separated fields of the line [begin, end).
template <std::size_t count>
bool fieldsOf(const char* begin, const char* end, std::array<QByteArray, count>* fields)
{
    const char* at = begin;
    for (QByteArray& field : *fields) {
        while (at < end && *at == ' ')
            ++at;
        const char* start = at;
        while (at < end && *at != ' ')
            ++at;
        if (at == start)
            return false;
        field = QByteArray::fromRawData(start, int(at - start));
    }
    return true;
}

std::optional<uint> ownerInLines(const char* lines, qint64 size, const QByteArray& peerColumn,
                                 const QByteArray& localColumn)
{
    if (peerColumn.isEmpty() || localColumn.isEmpty())
        return std::nullopt;
    const char* end = lines + size;
    for (const char* line = lines; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        // sl, local_address, rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid
        std::array<QByteArray, 8> fields;
        if (fieldsOf(line, lineEnd, &fields) && fields[1].compare(peerColumn, Qt::CaseInsensitive) == 0
            && fields[2].compare(localColumn, Qt::CaseInsensitive) == 0 && fields[3] != TimeWait) {
            bool ok = false;
            const uint uid = fields[7].toUInt(&ok);
            if (ok)
                return uid;
        }
        line = lineEnd + 1;
    }
    return std::nullopt;
}

Found searchTable(const QString& path, LoopbackPeerOwner::Table table, const LoopbackPeerOwner::Endpoint& peer,
                  const LoopbackPeerOwner::Endpoint& local)
{
    const QByteArray peerColumn = columnOf(peer, table);
    const QByteArray localColumn = columnOf(local, table);
    if (peerColumn.isEmpty() || localColumn.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)))};
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    // Bytes of a line not yet whole, at the buffer's start.
    qint64 kept = 0;
    qint64 total = 0;
    Found found;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + kept, size_t(buffer.size() - kept));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            found.error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            break;
        }
        total += got;
        const qint64 filled = kept + got;
        // Whole lines only, but at the end of the file the last one as it is.
        const char* lastEnd = got == 0 ? buffer.constData() + filled
                                       : static_cast<const char*>(memrchr(buffer.constData(), '\n', size_t(filled)));
        const qint64 whole = lastEnd ? lastEnd - buffer.constData() : 0;
        found.uid = ownerInLines(buffer.constData(), whole, peerColumn, localColumn);
        if (found.uid || got == 0)
            break;
        const bool tooLong = !lastEnd && filled == buffer.size();
        if (tooLong || total > LoopbackPeerOwner::MaxTableBytes) {
            found.error = QStringLiteral("%1: more than %2 bytes%3")
                              .arg(path)
                              .arg(tooLong ? ChunkSize : LoopbackPeerOwner::MaxTableBytes)
                              .arg(tooLong ? QStringLiteral(" in a line") : QString());
            break;
        }
        kept = lastEnd ? filled - whole - 1 : filled;
        std::memmove(buffer.data(), buffer.constData() + filled - kept, size_t(kept));
    }
    ::close(fd);
    return found;
}

bool endpointOf(int descriptor, bool peer, LoopbackPeerOwner::Endpoint* endpoint)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(descriptor, generic, &length) : ::getsockname(descriptor, generic, &length)) != 0)
        return false;
    if (address.ss_family == AF_INET)
        endpoint->port = qFromBigEndian(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        endpoint->port = qFromBigEndian(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    else
        return false;
    endpoint->address = QHostAddress(generic);
    return true;
}
} // namespace

std::optional<uint> LoopbackPeerOwner::findIn(const char* lines, qint64 size, Table table, const Endpoint& peer,
                                              const Endpoint& local)
{
    return ownerInLines(lines, size, columnOf(peer, table), columnOf(local, table));
}

std::optional<uint> LoopbackPeerOwner::ofSocket(qintptr descriptor, QString* why, const QString& procNet)
{
    Endpoint peer;
    Endpoint local;
    if (!endpointOf(int(descriptor), true, &peer) || !endpointOf(int(descriptor), false, &local)) {
        *why = QStringLiteral("its addresses: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    if (!peer.address.isLoopback()) {
        *why = QStringLiteral("not a connection on this machine");
        return std::nullopt;
    }
    // An IPv4 peer's socket may be of either kind.
    QStringList errors;
    for (const Table table : {Table::Tcp, Table::Tcp6}) {
        const Found found = searchTable(procNet + (table == Table::Tcp ? QStringLiteral("/tcp") : QStringLiteral("/tcp6")),
                                        table, peer, local);
        if (found.uid)
            return found.uid;
        if (!found.error.isEmpty())
            errors << found.error;
    }
    *why = errors.isEmpty() ? QStringLiteral("its socket is in no table of %1").arg(procNet) : errors.join(QStringLiteral("; "));
    return std::nullopt;
}
