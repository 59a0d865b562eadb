/*
 * Finds who owns the peer of a loopback TCP socket. ofSocket reads both ends of the connection and
 * asks the kernel, over a sock_diag netlink query, for the socket whose local end is the peer and
 * whose remote end is this one. A live socket yields its uid. A TIME_WAIT socket, or a peer socket
 * that is absent while this end's own socket is found, ends the search with a reason. Otherwise
 * /proc/net/tcp and then tcp6 are read in 64 KiB chunks, and each whole line is compared with hex
 * columns that columnOf builds in the kernel's format. Every failure leaves its reason in *why,
 * and kernel and table errors are joined when both fail.
 */
#include "LoopbackPeerOwner.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A TIME_WAIT entry carries no owner: the kernel prints uid 0 for it.
const QLatin1String TimeWait("06");
// One line is 150 bytes (tcp) or 178 (tcp6).
constexpr int ChunkSize = 64 * 1024;

using Endpoint = LoopbackPeerOwner::Endpoint;
using Table = LoopbackPeerOwner::Table;

// A uid when found, otherwise an error text; both empty means the table was read, or skipped,
// without a match.
struct Found
{
    std::optional<uint> uid;
    QString error;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

void appendWord(QByteArray* text, const uchar* bytes)
{
    // The kernel prints each 32-bit word of the address as it lies in memory, read as a native integer.
    quint32 word;
    std::memcpy(&word, bytes, 4);
    *text += QByteArray::number(word, 16).rightJustified(8, '0').toUpper();
}

// "ADDRESS:PORT" as the table prints the endpoint; empty when the table cannot hold it.
QByteArray columnOf(const Endpoint& endpoint, Table table)
{
    bool isIpv4 = false;
    const quint32 ipv4 = endpoint.address.toIPv4Address(&isIpv4);
    QByteArray text;
    if (table == Table::Tcp) {
        // An IPv6 address cannot appear in the tcp table, so an empty column tells the caller to
        // skip that table.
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
bool fieldsOf(const char* begin, const char* end, std::array<QLatin1String, count>* fields)
{
    // Runs of spaces separate fields, and a line with fewer than count fields, such as an empty
    // one, returns false. The title line has enough words to pass, but its second word never
    // equals a hex column.
    const char* at = begin;
    for (QLatin1String& field : *fields) {
        while (at < end && *at == ' ')
            ++at;
        const char* start = at;
        while (at < end && *at != ' ')
            ++at;
        if (at == start)
            return false;
        field = QLatin1String(start, int(at - start));
    }
    return true;
}

std::optional<uint> ownerInLines(const char* lines, qint64 size, QLatin1String peerColumn, QLatin1String localColumn)
{
    // An empty column means the table cannot hold that endpoint, so no line could match.
    if (peerColumn.isEmpty() || localColumn.isEmpty())
        return std::nullopt;
    const char* end = lines + size;
    for (const char* line = lines; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        // sl, local_address, rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid
        std::array<QLatin1String, 8> fields;
        // The peer's socket has the peer's end as its local_address (field 1) and this end as its
        // rem_address (field 2). Comparing without case matches hex digits in either case.
        if (fieldsOf(line, lineEnd, &fields) && fields[1].compare(peerColumn, Qt::CaseInsensitive) == 0
            && fields[2].compare(localColumn, Qt::CaseInsensitive) == 0 && fields[3] != TimeWait) {
            bool ok = false;
            const uint uid = QByteArray(fields[7].data(), fields[7].size()).toUInt(&ok);
            // A uid that does not parse leaves the search to continue with later lines.
            if (ok)
                return uid;
        }
        if (lineEnd == end)
            break;
        line = lineEnd + 1;
    }
    return std::nullopt;
}

Found searchTable(const QString& path, Table table, const Endpoint& peer, const Endpoint& local)
{
    const QByteArray peerColumn = columnOf(peer, table);
    const QByteArray localColumn = columnOf(local, table);
    // An endpoint this table cannot hold gives neither a uid nor an error, so searchTables reports
    // nothing for that table.
    if (peerColumn.isEmpty() || localColumn.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, errorText(errno))};
    // Memory stays at one chunk however large the table grows, because lines are searched chunk by
    // chunk.
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    // Bytes of a line not yet whole, at the buffer's start.
    qint64 kept = 0;
    qint64 total = 0;
    Found found;
    for (;;) {
        // Each read fills the buffer after the kept partial line.
        const ssize_t got = ::read(fd, buffer.data() + kept, size_t(buffer.size() - kept));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            found.error = QStringLiteral("%1: %2").arg(path, errorText(errno));
            break;
        }
        total += got;
        const qint64 filled = kept + got;
        // Whole lines only, but at the end of the file the last one as it is.
        const char* lastEnd = got == 0 ? buffer.constData() + filled
                                       : static_cast<const char*>(memrchr(buffer.constData(), '\n', size_t(filled)));
        // whole is the offset of the last LF, so that LF and any partial line after it are left
        // out. With no LF in a chunk that is not the last, whole is 0 and nothing is searched this
        // round.
        const qint64 whole = lastEnd ? lastEnd - buffer.constData() : 0;
        found.uid = ownerInLines(buffer.constData(), whole, QLatin1String(peerColumn), QLatin1String(localColumn));
        // A match stops the search, leaving the rest of the table unread.
        if (found.uid || got == 0)
            break;
        // No LF in a full buffer means one line is longer than ChunkSize and can never be made
        // whole.
        const bool tooLong = !lastEnd && filled == buffer.size();
        if (tooLong || total > LoopbackPeerOwner::MaxTableBytes) {
            found.error = QStringLiteral("%1: more than %2 bytes%3")
                              .arg(path)
                              .arg(tooLong ? ChunkSize : LoopbackPeerOwner::MaxTableBytes)
                              .arg(tooLong ? QStringLiteral(" in a line") : QString());
            break;
        }
        // Example: with 65536 bytes filled and the last LF at offset 65400, 135 bytes are kept and
        // moved to the front for the next read to complete; with no LF, everything is kept.
        kept = lastEnd ? filled - whole - 1 : filled;
        std::memmove(buffer.data(), buffer.constData() + filled - kept, size_t(kept));
    }
    ::close(fd);
    return found;
}

bool endpointOf(int descriptor, bool peer, Endpoint* endpoint)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(descriptor, generic, &length) : ::getsockname(descriptor, generic, &length)) != 0)
        return false;
    // Ports arrive in network byte order and are turned to host order; families other than IPv4
    // and IPv6 are refused.
    if (address.ss_family == AF_INET)
        endpoint->port = qFromBigEndian(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        endpoint->port = qFromBigEndian(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    else
        return false;
    endpoint->address = QHostAddress(generic);
    return true;
}

// The loopback connection's two ends; false with *why when it is none.
bool endsOf(qintptr descriptor, Endpoint* peer, Endpoint* local, QString* why)
{
    if (!endpointOf(int(descriptor), true, peer) || !endpointOf(int(descriptor), false, local)) {
        *why = QStringLiteral("its addresses: %1").arg(errorText(errno));
        return false;
    }
    // Only the peer is checked: a peer that is not loopback has no socket in this machine's
    // tables.
    if (!peer->address.isLoopback()) {
        *why = QStringLiteral("not a connection on this machine");
        return false;
    }
    return true;
}

std::optional<uint> searchTables(const Endpoint& peer, const Endpoint& local, const QString& procNet, QString* why)
{
    // An IPv4 peer's socket may be of either kind.
    QStringList errors;
    // Tables are tried in order and the first uid wins; the errors of both are kept for *why.
    for (const Table table : {Table::Tcp, Table::Tcp6}) {
        const QString path = procNet + (table == Table::Tcp ? QStringLiteral("/tcp") : QStringLiteral("/tcp6"));
        const Found found = searchTable(path, table, peer, local);
        if (found.uid)
            return found.uid;
        if (!found.error.isEmpty())
            errors << found.error;
    }
    *why = errors.isEmpty() ? QStringLiteral("its socket is in no table of %1").arg(procNet) : errors.join(QStringLiteral("; "));
    return std::nullopt;
}

struct KernelAnswer
{
    // kind starts as Unavailable, so every early return reports that; uid and timeWait mean
    // something only for Owner.
    enum Kind { Owner, NoSuchSocket, Unavailable } kind = Unavailable;
    uint uid = 0;
    bool timeWait = false;
    QString error;
};

// The kernel's answer for the TCP socket with these local and remote ends.
// Answered while the request is sent: the reply is read without waiting.
KernelAnswer askKernel(const Endpoint& socketLocal, const Endpoint& socketRemote)
{
    bool isIpv4 = false;
    const quint32 localIpv4 = socketLocal.address.toIPv4Address(&isIpv4);
    bool remoteIsIpv4 = false;
    const quint32 remoteIpv4 = socketRemote.address.toIPv4Address(&remoteIsIpv4);
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    // One request for one socket: its four-tuple is the key, idiag_states ~0U accepts every TCP
    // state, and INET_DIAG_NOCOOKIE leaves the socket cookie out of the match.
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    inet_diag_sockid& id = request.body.id;
    id.idiag_sport = qToBigEndian(socketLocal.port);
    id.idiag_dport = qToBigEndian(socketRemote.port);
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // An IPv6 socket's IPv4 connection is found as IPv4 too.
    if (isIpv4 && remoteIsIpv4) {
        request.body.sdiag_family = AF_INET;
        id.idiag_src[0] = qToBigEndian(localIpv4);
        id.idiag_dst[0] = qToBigEndian(remoteIpv4);
    } else {
        request.body.sdiag_family = AF_INET6;
        const Q_IPV6ADDR src = socketLocal.address.toIPv6Address();
        const Q_IPV6ADDR dst = socketRemote.address.toIPv6Address();
        std::memcpy(id.idiag_src, &src, sizeof(src));
        std::memcpy(id.idiag_dst, &dst, sizeof(dst));
    }
    KernelAnswer answer;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        answer.error = QStringLiteral("no socket query: %1").arg(errorText(errno));
        return answer;
    }
    sockaddr_nl kernel{};
    // A zeroed sockaddr_nl with only the family set addresses the kernel.
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char reply[4096];
    ssize_t got = -1;
    // If sendto fails, got stays -1, and the errno saved below is sendto's.
    if (::sendto(fd, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) == sizeof(request)) {
        do
            got = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);
    }
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    // NLMSG_OK checks that a whole header was received and that its stated length fits in what
    // arrived.
    if (got < 0 || !NLMSG_OK(header, quint32(got))) {
        answer.error = QStringLiteral("no socket query: %1").arg(got < 0 ? errorText(error) : QStringLiteral("a short answer"));
        return answer;
    }
    if (header->nlmsg_type == NLMSG_ERROR && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        // nlmsgerr carries the error as a negative number; negating it gives an errno value.
        const int code = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
        // Also what a kernel without the query for TCP answers.
        answer.kind = code == ENOENT ? KernelAnswer::NoSuchSocket : KernelAnswer::Unavailable;
        answer.error = QStringLiteral("no socket query: %1").arg(errorText(code));
        return answer;
    }
    // Anything but one whole diag message counts as Unavailable.
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        answer.error = QStringLiteral("no socket query: an answer of type %1").arg(header->nlmsg_type);
        return answer;
    }
    const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    answer.kind = KernelAnswer::Owner;
    answer.uid = socket->idiag_uid;
    answer.timeWait = socket->idiag_state == TCP_TIME_WAIT;
    return answer;
}
} // namespace

std::optional<uint> LoopbackPeerOwner::findIn(const char* lines, qint64 size, Table table, const Endpoint& peer,
                                              const Endpoint& local)
{
    // Builds the columns as searchTable does and searches the given lines directly, with no file
    // involved.
    const QByteArray peerColumn = columnOf(peer, table);
    const QByteArray localColumn = columnOf(local, table);
    return ownerInLines(lines, size, QLatin1String(peerColumn), QLatin1String(localColumn));
}

std::optional<uint> LoopbackPeerOwner::ofSocket(qintptr descriptor, QString* why)
{
    Endpoint peer;
    Endpoint local;
    if (!endsOf(descriptor, &peer, &local, why))
        return std::nullopt;
    // The peer's end goes in as the socket's local end, so the query asks for the peer's own
    // socket. The later reverse query asks for this end's socket, to learn whether the kernel
    // answers at all.
    const KernelAnswer answer = askKernel(peer, local);
    if (answer.kind == KernelAnswer::Owner && !answer.timeWait)
        return answer.uid;
    // A closed socket's leftover carries no owner (uid 0).
    if (answer.kind == KernelAnswer::Owner) {
        *why = QStringLiteral("its socket is closed");
        return std::nullopt;
    }
    // A kernel that can be asked knows this end.
    if (answer.kind == KernelAnswer::NoSuchSocket && askKernel(local, peer).kind == KernelAnswer::Owner) {
        *why = QStringLiteral("its socket is gone");
        return std::nullopt;
    }
    // Reached when the kernel could not be asked, or when it found neither socket; the tables then
    // decide.
    const std::optional<uint> owner = searchTables(peer, local, QStringLiteral("/proc/net"), why);
    if (!owner)
        *why = answer.error + QStringLiteral("; ") + *why;
    return owner;
}

std::optional<uint> LoopbackPeerOwner::fromTables(qintptr descriptor, QString* why, const QString& procNet)
{
    Endpoint peer;
    Endpoint local;
    if (!endsOf(descriptor, &peer, &local, why))
        return std::nullopt;
    // The kernel is never asked here; procNet can name any directory holding tcp and tcp6 files in
    // the same format.
    return searchTables(peer, local, procNet, why);
}
