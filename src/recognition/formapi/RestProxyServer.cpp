/*
 * Serves one HTTP request per loopback connection and relays it to the recognition server,
 * tracking each socket's Connection through the stages Reading, Waiting and Forwarding.
 * onReadyRead feeds bytes to the request reader; a complete request that refusal passes is queued
 * in waiting, and startForwards hands queued requests to per-request threads while fewer than
 * MaxForwards run. Each thread calls sendUpstream with the rewritten request, and onForwarded,
 * back on the proxy thread, writes the answer through respond. release is where a Connection ends:
 * it stops the deadline, dequeues the socket and interrupts its forward, and every answering or
 * dropping path calls it first.
 */
#include "RestProxyServer.h"

#include "ClientConnectionSettings.h"
#include "FormApiSettings.h"
#include "HttpFields.h"
#include "LingeringClose.h"
#include "LocalHostHeader.h"
#include "LogCategories.h"
#include "NetworkErrorText.h"
#include "RestClient.h"
#include "RestJsonWorker.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace {
constexpr int StateDisconnected = 1;
constexpr int StateConnected = 4;

const QString BadRequestText = QStringLiteral("Некорректный формат запроса");
const QString ConnectionErrorText = QStringLiteral("Ошибка подключения к серверу");

// Headers that describe this connection or this request's framing, not the
// request: the forwarded request gets its own.
bool isOwnHeader(const QByteArray& name, const QList<QByteArray>& connectionValues)
{
    // Names are compared in lower case, so any spelling matches; forward sets Content-Length again
    // from the rewritten body.
    static const QList<QByteArray> framing{"expect", "accept-encoding", "content-length"};
    return framing.contains(name.toLower()) || HttpFields::isHopByHop(name, connectionValues);
}

bool isLoopbackName(const QString& ip)
{
    // Only these two spellings, after trimming, count as naming this host.
    const QString trimmed = ip.trimmed();
    return trimmed == QLatin1String("localhost") || trimmed == QLatin1String("127.0.0.1");
}

// Both names in one pass, so an address that itself contains one of them is not replaced again.
QByteArray substituteAddress(const QByteArray& bytes, const QByteArray& address)
{
    static const QByteArray names[] = {"localhost", "127.0.0.1"};
    QByteArray result;
    result.reserve(bytes.size());
    int i = 0;
    while (i < bytes.size()) {
        bool replaced = false;
        for (const QByteArray& name : names) {
            // Near the end, mid returns fewer bytes than the name, which cannot equal it, so the
            // tail is copied byte by byte.
            if (bytes.mid(i, name.size()) == name) {
                result += address;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            result += bytes.at(i++);
    }
    return result;
}

// Repeated fields form one list (RFC 9110, 5.3): every value is forwarded,
// cookies joined as one Cookie header joins them.
QMap<QByteArray, QByteArray> forwardedHeaders(const HttpRequestReader& request, const QByteArray& address)
{
    QMap<QByteArray, QByteArray> result;
    // Maps each lowercase name to the spelling first seen, so a later repeat in any case appends
    // to that one entry of the case-sensitive result map.
    QHash<QByteArray, QByteArray> firstSpelling;
    // Passed to isOwnHeader so that headers named in Connection can be judged as well.
    const QList<QByteArray> connection = request.headerValues("Connection");
    for (const HttpRequestReader::Header& header : request.headers()) {
        if (isOwnHeader(header.first, connection))
            continue;
        const QByteArray value = substituteAddress(header.second, address);
        const QByteArray lower = header.first.toLower();
        const auto known = firstSpelling.constFind(lower);
        if (known == firstSpelling.constEnd()) {
            firstSpelling.insert(lower, header.first);
            result.insert(header.first, value);
        } else {
            // "Accept: a" then "accept: b" gives "Accept: a, b"; two Cookie headers "a=1" and
            // "b=2" give "a=1; b=2".
            result[*known] += (lower == "cookie" ? "; " : ", ") + value;
        }
    }
    return result;
}

// With AllowedOrigins set, only those pages may call, as on the WebSocket:
// a browser names the calling page in Origin on every cross-origin request.
bool isOriginAllowed(const HttpRequestReader& request)
{
    // Read on each request, so a changed AllowedOrigins applies to the next one.
    FormApiSettings formApi;
    const QList<QByteArray> origins = request.headerValues("Origin");
    // A request without Origin is judged by the settings' answer for an empty origin.
    if (origins.isEmpty())
        return formApi.isOriginAllowed(QString());
    // Every Origin value must pass: one disallowed value among several refuses the request.
    return std::all_of(origins.begin(), origins.end(),
                       [&](const QByteArray& origin) { return formApi.isOriginAllowed(QString::fromLatin1(origin)); });
}

QByteArray withConnectionClose(QByteArray response)
{
    // Only the status line is checked; the rest of the answer goes to the client as the server
    // sent it.
    const int statusEnd = response.indexOf("\r\n");
    // An empty answer fails this test too and becomes a 502 carrying the REST error object.
    if (!response.startsWith("HTTP/") || statusEnd < 0)
        return RestProxyServer::errorResponse(502, "Bad Gateway", ConnectionErrorText,
                                              QStringLiteral("The server's answer is not HTTP"));
    // In place: the answer may carry megabytes.
    return response.insert(statusEnd + 2, "Connection: close\r\n");
}

QByteArray busyResponse()
{
    return RestProxyServer::errorResponse(503, "Service Unavailable", RestJsonWorker::defaultErrorText(),
                                          QStringLiteral("Too many requests at once"));
}
} // namespace

RestProxyServer::RestProxyServer()
    : OwnUserTcpServer(lcRestProxyServer)
    , thread(new QThread)
{
    // Started before the move so the thread's event loop is ready to deliver this object's events.
    thread->setObjectName(QStringLiteral("RestProxy"));
    thread->start();
    // Its slots, timers and the sockets it parents run on this thread from now on; moveToThread
    // needs an object without a parent, and the base is built without one.
    moveToThread(thread);
}

RestProxyServer::~RestProxyServer()
{
    // The listener, the sockets and the forwards belong to the proxy thread: they end there.
    if (thread->isRunning() && QThread::currentThread() != thread) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                stopServer();
                // A forward asked to stop gives its request up at once.
                for (QTcpSocket* socket : connections.keys())
                    dropConnection(socket);
                // Waiting lets each interrupted forward end before its QThread is deleted; a
                // finished signal still queued then finds forwarders empty and is ignored by
                // onForwarded.
                for (QThread* forwarder : forwarders) {
                    forwarder->wait();
                    delete forwarder;
                }
                forwarders.clear();
                // Sockets still parented to this, such as answered ones no longer in connections,
                // are deleted here, in the thread they live in.
                qDeleteAll(findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly));
            },
            Qt::BlockingQueuedConnection);
    }
    // Quit comes only after the cleanup, so the event loop is still running to carry it out.
    thread->quit();
    thread->wait();
    delete thread;
}

void RestProxyServer::onSettingsChanged()
{
    // A changed port takes effect now, not at the next connection.
    if (isListening())
        restartServer();
}

void RestProxyServer::onWsConnectionState(ConnectionStateInfo stateInfo)
{
    // Listening follows the recognition connection; any other state leaves the listener as it is.
    if (stateInfo.state() == StateDisconnected)
        stopServer();
    else if (stateInfo.state() == StateConnected)
        restartServer();
}

void RestProxyServer::stopServer()
{
    if (isListening()) {
        close();
        qCInfo(lcRestProxyServer) << "Stopped listening";
    }
}

void RestProxyServer::restartServer()
{
    // Closing first lets listen bind anew, possibly on another port taken from the settings.
    if (isListening())
        close();
    // Read afresh on each restart, so a changed RestPort applies now.
    const int port = FormApiSettings().RestPort;
    QString error = QStringLiteral("%1 — не номер порта").arg(port);
    // A value outside 0 to 65535 keeps the text set just above; port 0 lets the system choose, and
    // serverPort then logs the chosen one.
    if (port >= 0 && port <= 65535) {
        if (listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
            // Cleared so that a later failure on this same port is signalled again.
            reportedFailurePort = -1;
            qCInfo(lcRestProxyServer).noquote() << QStringLiteral("Start listen to http://localhost:%1/").arg(serverPort());
            return;
        }
        error = NetworkErrorText::ofListen(serverError(), port, errorString());
    }
    qCWarning(lcRestProxyServer).noquote()
        << QStringLiteral("Error while starting listen to http://localhost:%1/ \n%2").arg(port).arg(error);
    // A failure already signalled for this port is only logged, so retries on every reconnect do
    // not repeat the signal until a listen succeeds or another port fails.
    if (port == reportedFailurePort)
        return;
    reportedFailurePort = port;
    emit listenFailed(port, error);
}

void RestProxyServer::incomingConnection(qintptr descriptor)
{
    // On refusal admit has already closed the descriptor.
    if (!admit(descriptor))
        return;
    auto* socket = new QTcpSocket(this);
    // A socket that cannot take the descriptor is discarded before it is counted or registered.
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcRestProxyServer) << "Cannot take a connection:" << socket->errorString();
        delete socket;
        return;
    }
    // openSockets counts sockets until they are destroyed, answered lingering ones included. With
    // 64 open and one still sending its head, that one is deleted and the newcomer kept; with none
    // such, the newcomer is aborted.
    if (openSockets >= MaxConnections) {
        const bool dropped = dropOldestUnfinishedHead();
        // full keeps the warning to once per overload; the first accept under the limit clears it.
        if (!full)
            qCWarning(lcRestProxyServer).noquote()
                << "More than" << MaxConnections << "connections at once: closing"
                << (dropped ? "the oldest that has not sent its request head" : "new ones");
        full = true;
        if (!dropped) {
            socket->abort();
            delete socket;
            return;
        }
    } else {
        full = false;
    }
    ++openSockets;
    // Decremented on destruction by whichever path deletes the socket, so the count covers sockets
    // in every stage.
    connect(socket, &QObject::destroyed, this, [this] { --openSockets; });
    // Read as far as the request reader takes it; the rest waits in the kernel.
    socket->setReadBufferSize(HttpRequestReader::MaxHeadSize);
    auto* connection = new Connection;
    // serial orders connections by accept for dropOldestUnfinishedHead, since QHash order says
    // nothing of age.
    connection->serial = ++accepted;
    connection->age.start();
    // Counted from the accept: a peer that sends a byte now and then gains nothing.
    connection->deadline = new QTimer(socket);
    connection->deadline->setSingleShot(true);
    connect(connection->deadline, &QTimer::timeout, this, [this, socket] { onDeadline(socket); });
    connections.insert(socket, connection);
    connect(socket, &QTcpSocket::readyRead, this, &RestProxyServer::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &RestProxyServer::onDisconnected);
    // The first check comes at the shorter limit: with the defaults at 2500 ms; a head complete by
    // then makes onDeadline rearm for the remaining 7500 ms of the request limit.
    connection->deadline->start(qMin(headTimeoutMs, requestTimeoutMs));
}

bool RestProxyServer::dropOldestUnfinishedHead()
{
    QTcpSocket* oldest = nullptr;
    quint64 oldestSerial = 0;
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        const Connection* connection = it.value();
        // Only connections still sending their head are candidates; one with a complete head, a
        // queued request or a forward in flight is kept.
        if (connection->stage == Stage::Reading && !connection->reader.headersComplete()
            && (!oldest || connection->serial < oldestSerial)) {
            oldest = it.key();
            oldestSerial = connection->serial;
        }
    }
    if (!oldest)
        return false;
    // Released first, so connections keeps no entry for the socket deleted next.
    release(oldest);
    // At once, so that its place is free for the new one.
    delete oldest;
    return true;
}

void RestProxyServer::onDeadline(QTcpSocket* socket)
{
    // No entry means the connection was already released.
    Connection* connection = connections.value(socket);
    // A forward ends with an answer within its own time limit.
    if (!connection || connection->stage == Stage::Forwarding)
        return;
    const bool headOnly = connection->stage == Stage::Reading && !connection->reader.headersComplete();
    const qint64 limit = headOnly ? headTimeoutMs : requestTimeoutMs;
    const qint64 age = connection->age.elapsed();
    // The limit is derived from the stage at each firing, so a head finished in time leaves the
    // rest of the request limit to run.
    if (age < limit) {
        connection->deadline->start(int(limit - age));
        return;
    }
    // A complete request still queued for a forward at the request limit gets a 503 rather than
    // being dropped unanswered.
    if (connection->stage == Stage::Waiting) {
        qCWarning(lcRestProxyServer) << "A request waited" << age << "ms for one of" << MaxForwards
                                     << "forwards: answered 503";
        respond(socket, busyResponse());
        return;
    }
    qCInfo(lcRestProxyServer) << "Closing a connection whose request" << (headOnly ? "head" : "body")
                              << "is not complete after" << age << "ms";
    // A request still incomplete at its limit is aborted without any answer.
    dropConnection(socket);
}

void RestProxyServer::onReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    Connection* connection = connections.value(socket);
    // One request per connection: what follows it is read only when the answer is written.
    if (!connection || connection->stage != Stage::Reading)
        return;
    const QByteArray bytes = socket->readAll();
    // Counted before append, over all connections: with three request maxima allowed, a fourth
    // large request in progress is refused even though each alone is within its own limit.
    if (bufferedBytes() + bytes.size() > MaxBufferedBytes) {
        qCWarning(lcRestProxyServer) << "Requests in progress hold" << bufferedBytes() << "bytes: one more refused";
        respond(socket, busyResponse());
        return;
    }
    HttpRequestReader& reader = connection->reader;
    const HttpRequestReader::State state = reader.append(bytes);
    if (state == HttpRequestReader::State::Incomplete) {
        // Sent once, as soon as the head is in and asks for it, so a client holding its body back
        // goes on to send it.
        if (reader.headersComplete() && !connection->continueSent
            && reader.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            connection->continueSent = true;
        }
        return;
    }
    if (state == HttpRequestReader::State::Failed) {
        qCWarning(lcRestProxyServer).noquote() << "Bad request:" << reader.errorText();
        respond(socket, errorResponse(reader.errorStatus(), reader.errorReason(), BadRequestText, reader.errorText()));
        return;
    }
    const std::optional<QByteArray> refused = refusal(reader);
    if (refused) {
        respond(socket, *refused);
        return;
    }
    // Marked Waiting before startForwards: forward switches it to Forwarding at once if a place is
    // free, otherwise onDeadline finds it Waiting.
    connection->stage = Stage::Waiting;
    waiting.append(socket);
    startForwards();
}

qint64 RestProxyServer::bufferedBytes() const
{
    qint64 total = 0;
    for (const Connection* connection : connections)
        total += connection->reader.bufferedSize();
    return total;
}

std::optional<QByteArray> RestProxyServer::refusal(const HttpRequestReader& request)
{
    // A request whose Host is not one LocalHostHeader accepts is refused 403 before its origin is
    // looked at.
    const QByteArray host = request.header("Host");
    if (!LocalHostHeader::isLocal(host)) {
        // left(100) bounds what a client-chosen header can add to the log.
        qCWarning(lcRestProxyServer).noquote() << "Refused a request for host" << QString::fromLatin1(host.left(100));
        return errorResponse(403, "Forbidden", BadRequestText,
                             QStringLiteral("Host must be localhost, 127.0.0.1 or [::1]"));
    }
    if (!isOriginAllowed(request)) {
        qCWarning(lcRestProxyServer).noquote()
            << "Refused a request from origin" << QString::fromLatin1(request.header("Origin").left(100))
            << ": not an allowed origin";
        return errorResponse(403, "Forbidden", BadRequestText,
                             QStringLiteral("Origin is not one of FormApiServer/AllowedOrigins"));
    }
    ClientConnectionSettings asrClient;
    // When the configured upstream is this proxy's own port on loopback, forwarding would send the
    // request back here; the empty answer makes respond close without writing.
    if (isLoopbackName(asrClient.Ip) && int(asrClient.RestPort) == int(serverPort())) {
        qCWarning(lcRestProxyServer) << "The recognition server's REST address is this proxy: request dropped";
        return QByteArray();
    }
    return std::nullopt;
}

void RestProxyServer::startForwards()
{
    // Runs on each new request and each finished forward, so a freed place goes to the oldest
    // waiting request.
    while (forwarders.size() < MaxForwards && !waiting.isEmpty()) {
        QTcpSocket* socket = waiting.takeFirst();
        // The lookup cannot miss: release takes a socket out of waiting whenever it removes its
        // Connection.
        forward(socket, connections.value(socket));
    }
}

void RestProxyServer::forward(QTcpSocket* socket, Connection* connection)
{
    const HttpRequestReader& request = connection->reader;
    ClientConnectionSettings asrClient;
    // Settings are read per request, so the target follows changes to ClientConnectionSettings.
    const QString ip = asrClient.Ip;
    const QByteArray address = ip.toUtf8();
    const QByteArray path = substituteAddress(request.target(), address);
    const QByteArray body = substituteAddress(request.body(), address);
    QMap<QByteArray, QByteArray> headers = forwardedHeaders(request, address);
    if (!body.isEmpty() || !request.header("Content-Length").isNull())
        headers.insert("Content-Length", QByteArray::number(body.size()));
    const QByteArray method = request.method();
    // Only the part before '?' is logged, so query values stay out of the debug log.
    qCDebug(lcRestProxyServer).noquote() << "Method:" << QString::fromLatin1(method)
                                         << "UrlPart:" << QString::fromUtf8(path.split('?').first())
                                         << QStringLiteral("Target: %1:%2").arg(ip).arg(int(asrClient.RestPort))
                                         << "Body:" << body.size() << "bytes";

    // Shared by the thread, which fills it, and the finished handler, which reads it once the
    // thread's function has returned.
    auto response = std::make_shared<QByteArray>();
    // Copied so that the thread captures a value and never reads this object's field.
    const int timeoutMs = forwardTimeoutMs;
    // Captures by value and calls only static functions, so it runs without touching the proxy
    // object while the proxy thread goes on.
    QThread* forwarder = QThread::create([=] {
        try {
            *response = withConnectionClose(sendUpstream(method, path, headers, body, timeoutMs));
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            qCWarning(lcRestProxyServer).noquote() << (text.isEmpty() ? QStringLiteral("Unknown error") : text);
            *response = errorResponse(502, "Bad Gateway", ConnectionErrorText, text);
        } catch (...) {
            qCWarning(lcRestProxyServer) << "Unknown error";
            *response = errorResponse(502, "Bad Gateway", ConnectionErrorText, QString());
        }
    });
    forwarder->setObjectName(QStringLiteral("RestProxyForward"));
    connection->stage = Stage::Forwarding;
    connection->forwarder = forwarder;
    forwarders.insert(forwarder);
    // QPointer becomes null if the socket is deleted while the forward runs, as onDisconnected may
    // do, so onForwarded is never handed a dangling socket.
    const QPointer<QTcpSocket> target(socket);
    // Delivered queued on the proxy thread, where this lives, since finished is emitted from the
    // forwarder thread.
    connect(forwarder, &QThread::finished, this,
            [this, forwarder, target, response] { onForwarded(forwarder, target, *response); });
    forwarder->start();
}

void RestProxyServer::onForwarded(QThread* forwarder, QTcpSocket* socket, const QByteArray& response)
{
    // Already ended and deleted when the proxy is going away.
    if (!forwarders.remove(forwarder))
        return;
    // connection->forwarder matches only while this connection still waits for this very forward;
    // a released or replaced one gets no answer from it.
    Connection* connection = socket ? connections.value(socket) : nullptr;
    const bool awaited = connection && connection->forwarder == forwarder;
    if (awaited)
        connection->forwarder = nullptr;
    // Finished is its last signal: the thread is about to end.
    forwarder->wait();
    delete forwarder;
    // A response that nobody awaits is discarded.
    if (awaited)
        respond(socket, response);
    // The place just freed goes to the next waiting request.
    startForwards();
}

QByteArray RestProxyServer::proxyRequest(QByteArray method, QByteArray path, QMap<QByteArray, QByteArray> headers,
                                         QByteArray body)
{
    // Uses the configured forward limit, -1 by default, which keeps the REST client's own timeout.
    return sendUpstream(method, path, headers, body, forwardTimeoutMs);
}

QByteArray RestProxyServer::sendUpstream(const QByteArray& method, const QByteArray& path,
                                         const QMap<QByteArray, QByteArray>& headers, const QByteArray& body,
                                         int timeoutMs)
{
    ClientConnectionSettings asrClient;
    RestClient client;
    client.initialize(asrClient.Ip, asrClient.RestPort, asrClient.UseTls);
    // The form names the whole path itself.
    client.setApiPrefix(QStringLiteral("/"));
    // A negative limit leaves the client's timeout unchanged.
    if (timeoutMs >= 0)
        client.setTimeout(timeoutMs);
    client.addHeaders(headers);
    if (method == "POST")
        return client.executeClearHttp(QString::fromUtf8(path), POST, body, {});
    return client.executeClearHttp(QString::fromUtf8(path), GET, QByteArray(), {});
}

void RestProxyServer::respond(QTcpSocket* socket, const QByteArray& response)
{
    // Released first so the deadline and any forward stop; the handlers are then removed so a
    // later read or disconnect reaches neither onReadyRead nor onDisconnected.
    release(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    // The empty answer from refusal's self-loop case closes without writing.
    if (!response.isEmpty())
        socket->write(response);
    LingeringClose::start(socket, requestTimeoutMs, LingerMs);
}

void RestProxyServer::dropConnection(QTcpSocket* socket)
{
    release(socket);
    // abort discards unsent data and closes at once, unlike respond's lingering close; deleteLater
    // because this can run inside one of the socket's own signals.
    socket->abort();
    socket->deleteLater();
}

void RestProxyServer::release(QTcpSocket* socket)
{
    // take rather than value: a second release of the same socket finds nothing and returns, so
    // respond, dropConnection and onDisconnected may all reach it.
    Connection* connection = connections.take(socket);
    if (!connection)
        return;
    waiting.removeOne(socket);
    // Stopped here because the timer belongs to the socket, which can outlive its Connection while
    // it lingers.
    connection->deadline->stop();
    // Nobody waits for its answer any more.
    if (connection->forwarder)
        connection->forwarder->requestInterruption();
    // An interrupted forward that still finishes later finds no Connection waiting for it in
    // onForwarded.
    delete connection;
}

void RestProxyServer::onDisconnected()
{
    // Null when the slot is not entered through a socket's signal.
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    release(socket);
    // deleteLater because this runs inside the socket's disconnected signal.
    socket->deleteLater();
}

QByteArray RestProxyServer::serializeJson(const QJsonObject& object)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    qCDebug(lcRestProxyServer).noquote() << QString::fromUtf8(text);
    return text;
}

QByteArray RestProxyServer::errorResponse(int status, const QByteArray& reason, const QString& text,
                                          const QString& debugText)
{
    // Content-Length is taken from the serialized body, so the client reads exactly that many
    // bytes before the close.
    const QByteArray body = serializeJson(RestJsonWorker::createErrorResult(text, debugText));
    // Readable by the form's page, which is of another origin than this proxy.
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason
        + "\r\n"
          "Content-Type: application/json; charset=utf-8\r\n"
          "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Connection: close\r\n"
          "Access-Control-Allow-Origin: *\r\n"
          "\r\n"
        + body;
}
