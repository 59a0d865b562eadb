/*
 * Relays TCP between a WebSocket client and the server at serverPort on a thread of its own, and
 * can inject a flood of server frames into each upgraded connection. Each accepted client gets a
 * Link with its own socket to the server. The handshake reply passes through as received; after it
 * only whole server frames are forwarded, so injected frames never land inside a real one. flood()
 * queues startFlood() on the relay thread, and writeFlood() writes frames either in timed bursts
 * or, with burst 0, as fast as the client's socket drains. flooding and written are touched from
 * both threads; all other state stays on the relay thread.
 */
#include "FloodingRelay.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <utility>

namespace {
// What the relay lets wait for a client that reads slowly before it waits too.
constexpr qint64 OwnBacklog = 1024 * 1024;
// The size at which writeFlood() stops making a batch and yields.
constexpr int FloodSliceBytes = 16 * 1024;

// Sets the FIN bit and sends no mask, as server-to-client frames carry none. The length takes one
// byte below 126, 126 plus two bytes up to 65535, and 127 plus eight bytes above that. For
// example, a 300-byte text payload starts with 0x81, 126, 0x01, 0x2C.
QByteArray frameOf(char opcode, const QByteArray& payload)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() <= 0xffff) {
        frame.append(char(126));
        uchar length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame.append(reinterpret_cast<const char*>(length), 2);
    } else {
        frame.append(char(127));
        uchar length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        frame.append(reinterpret_cast<const char*>(length), 8);
    }
    return frame + payload;
}

// Bytes of the first whole server frame at the start of `bytes`; 0 while it is incomplete.
qint64 wholeFrame(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    // Masks off the mask bit and reads only the length, because frames from the server carry no
    // mask key. For example, 0x81 0x05 followed by five bytes gives 7.
    const uchar code = uchar(bytes.at(1)) & 0x7f;
    qint64 head = 2;
    quint64 length = code;
    if (code == 126) {
        head = 4;
        if (bytes.size() < head)
            return 0;
        length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData() + 2));
    } else if (code == 127) {
        head = 10;
        if (bytes.size() < head)
            return 0;
        length = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(bytes.constData() + 2));
    }
    const qint64 total = head + qint64(length);
    return bytes.size() >= total ? total : 0;
}
} // namespace

// client is a QPointer because the socket is removed with deleteLater. server is a child of client
// and goes with it. fromServer holds server bytes until they form a whole frame.
struct FloodingRelay::Link
{
    QPointer<QTcpSocket> client;
    QTcpSocket* server = nullptr;
    QByteArray fromServer;
    bool upgraded = false;
    bool flooded = false;
};

FloodingRelay::FloodingRelay(quint16 serverPort)
    : serverPort(serverPort)
{
    thread.setObjectName(QStringLiteral("FloodingRelay"));
    // The object moves to the thread before the blocking call, so the listener and timer belong to
    // the relay thread, and listeningPort is set before the constructor returns.
    moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(this, [this] {
        listener = new QTcpServer(this);
        pace = new QTimer(this);
        connect(pace, &QTimer::timeout, this, &FloodingRelay::writeFlood);
        connect(listener, &QTcpServer::newConnection, this, &FloodingRelay::accept);
        listener->listen(QHostAddress::LocalHost, 0);
        listeningPort = listener->serverPort();
    }, Qt::BlockingQueuedConnection);
}

FloodingRelay::~FloodingRelay()
{
    QMetaObject::invokeMethod(this, [this] {
        // Disconnecting from this first keeps the client's disconnected handler, which would
        // remove and delete the link itself, from running as the socket is destroyed here.
        for (Link* link : std::exchange(links, {})) {
            if (link->client) {
                link->client->disconnect(this);
                delete link->client;
            }
            delete link;
        }
        delete listener;
        delete pace;
    }, Qt::BlockingQueuedConnection);
    // The thread stops only after its objects have been deleted on it.
    thread.quit();
    thread.wait();
}

QByteArray FloodingRelay::textFrame(const QByteArray& utf8)
{
    return frameOf(0x1, utf8);
}

QByteArray FloodingRelay::binaryFrame(const QByteArray& bytes)
{
    return frameOf(0x2, bytes);
}

QByteArray FloodingRelay::pingFrame(const QByteArray& payload)
{
    // The payload is cut to 125 bytes, the protocol's limit for a control frame.
    return frameOf(0x9, payload.left(125));
}

void FloodingRelay::flood(const Flood& flood)
{
    // Set on the caller's thread at once, so a test that checks it right after flood() sees it
    // before startFlood() runs.
    flooding = true;
    QMetaObject::invokeMethod(this, [this, flood] { startFlood(flood); }, Qt::QueuedConnection);
}

void FloodingRelay::stop()
{
    // Blocks until done. With frames at 0, a writeFlood() still triggered by bytesWritten writes
    // nothing and ends the flood.
    QMetaObject::invokeMethod(this, [this] {
        current.frames = 0;
        pace->stop();
        flooding = false;
    }, Qt::BlockingQueuedConnection);
}

void FloodingRelay::accept()
{
    while (QTcpSocket* client = listener->nextPendingConnection()) {
        auto* link = new Link;
        link->client = client;
        // Parented to the client, so it is deleted with it.
        link->server = new QTcpSocket(client);
        links.append(link);
        connect(link->server, &QTcpSocket::readyRead, this, [this, link] { passFromServer(link); });
        connect(client, &QTcpSocket::readyRead, this, [this, link] { passFromClient(link); });
        // The server side closing closes the client; the client closing frees the link.
        connect(link->server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, this, [this, link] {
            links.removeAll(link);
            link->client->deleteLater();
            delete link;
        });
        // The connection opens asynchronously. passFromClient() flushes only once it is connected.
        link->server->connectToHost(QHostAddress::LocalHost, serverPort);
    }
}

void FloodingRelay::passFromServer(Link* link)
{
    link->fromServer += link->server->readAll();
    if (!link->upgraded) {
        // The handshake reply ends at the first blank line. It is passed on whole, and frames are
        // counted after it.
        const int end = link->fromServer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        link->client->write(link->fromServer.left(end + 4));
        link->fromServer.remove(0, end + 4);
        link->upgraded = true;
    }
    // Whole frames only: the flood's own go in between.
    for (qint64 size = wholeFrame(link->fromServer); size > 0; size = wholeFrame(link->fromServer)) {
        // A partial frame at the tail stays in fromServer until more bytes arrive.
        link->client->write(link->fromServer.left(int(size)));
        link->fromServer.remove(0, int(size));
    }
}

void FloodingRelay::passFromClient(Link* link)
{
    // Before a flood, or with Passed, client bytes go to the server.
    if (!link->flooded || current.clientBytes == ClientBytes::Passed) {
        link->server->write(link->client->readAll());
        // Now, not once the flood's next slice is made.
        if (link->server->state() == QAbstractSocket::ConnectedState)
            link->server->flush();
        return;
    }
    // Dropped reads and discards them. Any other mode leaves them unread, so they build up in the
    // socket.
    if (current.clientBytes == ClientBytes::Dropped)
        link->client->readAll();
}

void FloodingRelay::startFlood(const Flood& flood)
{
    // Frames are numbered from 0 for each flood.
    current = flood;
    written = 0;
    for (Link* link : links) {
        // Links still in the handshake are skipped and stay unflooded, even once they upgrade.
        if (!link->upgraded || !link->client)
            continue;
        link->flooded = true;
        // What it sends stays in the kernel's buffers, then in the client.
        if (flood.clientBytes == ClientBytes::Unread)
            link->client->setReadBufferSize(1);
        // Without bursts, each write the client's socket completes triggers the next.
        // UniqueConnection avoids stacking a second connection on a later flood.
        if (flood.burst == 0)
            connect(link->client, &QTcpSocket::bytesWritten, this, &FloodingRelay::writeFlood, Qt::UniqueConnection);
    }
    // Interval 0 makes the first write come at once.
    pace->start(current.burst > 0 ? current.intervalMs : 0);
}

void FloodingRelay::writeFlood()
{
    // Bursts come with the timer alone, whatever an earlier flood left connected.
    if (current.burst > 0 && sender() != pace)
        return;
    // sent is read once, so every link writes the same frame range, and written ends as the last
    // link's position.
    const qint64 sent = written.load();
    bool anyLeft = false;
    bool moreRoom = false;
    for (Link* link : links) {
        if (!link->flooded || !link->client || link->client->state() != QAbstractSocket::ConnectedState)
            continue;
        anyLeft = true;
        qint64 next = sent;
        // For example, with burst 10, frames 25 and sent 20, last is 25. With burst 0 the limit is
        // all remaining frames, bounded by the backlog check below.
        const qint64 last = current.burst > 0 ? std::min(current.frames, sent + current.burst) : current.frames;
        QByteArray batch;
        // Without bursts, writing stops once the socket's queue plus the batch would reach
        // OwnBacklog.
        while (next < last && (current.burst > 0 || link->client->bytesToWrite() + batch.size() < OwnBacklog)) {
            batch += current.frame(next++);
            // Made in slices: what the client sends meanwhile is passed on between
            // them, not after a whole backlog's worth (seconds in the sanitizer build).
            if (current.burst == 0 && batch.size() >= FloodSliceBytes) {
                moreRoom = true;
                break;
            }
        }
        link->client->write(batch);
        written = next;
    }
    // Paced by the client's reading from here on, not by the timer; by the
    // timer again while a slice was left to make, so that the sockets are
    // heard in between (a queued call would come before them).
    if (current.burst == 0 && !moreRoom)
        pace->stop();
    else if (current.burst == 0 && !pace->isActive())
        pace->start(0);
    // The flood ends when no flooded, connected link is left or when every frame has been written.
    if (!anyLeft || written.load() >= current.frames) {
        pace->stop();
        flooding = false;
    }
}
