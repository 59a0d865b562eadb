#include "ClientConnectionSettings.h"
#include "FakeHttpServer.h"
#include "FormApiSettings.h"
#include "HttpRequestReader.h"
#include "RestProxyServer.h"
#include "StubRestWorker.h"
#include "TestHome.h"

#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

using TestHome::scaled;

namespace {
// Another loopback address, one character longer than the "127.0.0.1" it replaces.
const QHostAddress serverAddress(QStringLiteral("127.0.0.10"));

// Wraps a bare state number in the ConnectionStateInfo that onWsConnectionState takes. In these
// cases the proxy listens after state 4 and refuses connections after state 1.
ConnectionStateInfo connectionState(int state)
{
    ConnectionStateInfo info;
    info.setState(state);
    return info;
}

// Splits a raw answer at its first blank line. The status is the second space-separated word of
// the first line, and each further line becomes a header keyed by its trimmed, lower-cased name; a
// later duplicate overwrites an earlier one. Lines are split on '\n' alone, so trimmed() removes
// their '\r'. For example, "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n{}" gives 404,
// {connection: close} and "{}". With no blank line the whole text is the head and the body stays
// empty, and an empty answer gives status 0.
struct Response
{
    explicit Response(const QByteArray& raw)
    {
        const int headEnd = raw.indexOf("\r\n\r\n");
        const QList<QByteArray> lines = raw.left(headEnd).split('\n');
        status = lines.value(0).split(' ').value(1).toInt();
        for (const QByteArray& line : lines.mid(1))
            headers.insert(line.left(line.indexOf(':')).trimmed().toLower(), line.mid(line.indexOf(':') + 1).trimmed());
        body = headEnd < 0 ? QByteArray() : raw.mid(headEnd + 4);
    }
    // Gives Error.Text from a JSON body, or an empty string when the body is not JSON or lacks it,
    // which is what successful rows expect.
    QString errorText() const
    {
        return QJsonDocument::fromJson(body).object().value("Error").toObject().value("Text").toString();
    }
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};
} // namespace

// The local HTTP proxy in its own thread, forwarding to a fake REST server on another loopback address.
class TestRestProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { proxy.reset(); }
    void readerFramesRequests_data();
    void readerFramesRequests();
    void forwarding_data();
    void forwarding();
    void hostileAnswers_data();
    void hostileAnswers();
    void busyProxyAnswers503();
    void loopToItselfIsDroppedUnanswered();
    void listensOnLoopbackOnlyWhileConnected();
    void quitWhileForwarding();

private:
    // Runs call in the proxy object's thread and returns only after it has finished, so the
    // lambdas may capture the caller's locals by reference.
    void onProxyThread(const std::function<void()>& call)
    {
        QMetaObject::invokeMethod(proxy.get(), call, Qt::BlockingQueuedConnection);
    }
    // Stays 0 when the proxy is not listening.
    quint16 proxyPort()
    {
        quint16 port = 0;
        onProxyThread([&] { port = proxy->serverPort(); });
        return port;
    }
    // Writes the pieces one after another and returns everything answered until the proxy closed.
    QByteArray exchange(const QList<QByteArray>& pieces, bool* refused = nullptr);
    // Forwards to the given port of 127.0.0.1, or back to the fake REST server with 0.
    void forwardTo(quint16 port);

    // The shared fake REST server. Cases compare its requestCount before and after an exchange to
    // see whether anything was forwarded.
    std::unique_ptr<FakeHttpServer> rest;
    std::unique_ptr<RestProxyServer> proxy;
};

// The settings are written before the proxy is created and told the state, so it finds the fake
// server's address and RestPort 0, which lets it take any free port. A non-zero proxyPort proves
// it is listening.
void TestRestProxy::initTestCase()
{
    TestHome::useApplicationIdentity();
    TestHome::wipe();
    FakeHttpServer::bypassSystemProxy();
    rest = std::make_unique<FakeHttpServer>(serverAddress);
    QVERIFY(rest->port());
    // /api/Missing gets a 404 with a JSON error and every other path gets a 200. Each answer
    // carries a wildcard Access-Control-Allow-Origin that forwarding later expects the page to
    // receive.
    rest->setHandler([](const FakeHttpRequest& request) {
        const bool known = request.path() != "/api/Missing";
        FakeHttpResponse answer = known ? FakeHttpResponse::json(R"({"Data":"ok"})")
                                        : FakeHttpResponse::json(R"({"Error":{"Text":"Нет такого пути"}})", 404, "Not Found");
        answer.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
        return answer;
    });
    ClientConnectionSettings asrClient;
    asrClient.Ip = serverAddress.toString();
    asrClient.RestPort = int(rest->port());
    asrClient.sync();
    FormApiSettings formApi;
    formApi.RestPort = 0;
    formApi.sync();
    proxy = std::make_unique<RestProxyServer>();
    onProxyThread([&] { proxy->onWsConnectionState(connectionState(4)); });
    QVERIFY(proxyPort());
}

// When the connection is refused, writes go nowhere and the read loop is skipped, so the result is
// empty. Otherwise reading goes on until the proxy closes the connection or the scaled 15 s
// deadline passes. The short 100 ms waits let a close be noticed promptly, and the final readAll
// collects bytes that arrived together with the close.
QByteArray TestRestProxy::exchange(const QList<QByteArray>& pieces, bool* refused)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, proxyPort());
    const bool connected = socket.waitForConnected(scaled(5000));
    if (refused)
        *refused = !connected;
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.waitForBytesWritten(scaled(5000));
        // Each piece its own read on the proxy side.
        QTest::qWait(20);
    }
    QByteArray answer;
    QDeadlineTimer deadline(scaled(15000));
    while (connected && socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

// The rows cover heads and bodies split across pieces, bare line feeds and an unfinished body, and
// each kind of refusal with its status: 400 malformed, 411 chunked, 413 too large, 431 head too
// big, 505 wrong version.
void TestRestProxy::readerFramesRequests_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("status"); // 0 incomplete, 200 complete, else the refusal
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("blank line split") << QByteArrayList{"POST /a HTTP/1.1\r\nContent-Length: 4\r\n\r", "\nab", "cd\r\n"}
                                      << 200 << QByteArray("abcd");
    // A leading empty line before the request line is skipped, and '\n' alone is accepted as a
    // line end.
    QTest::newRow("bare line feeds") << QByteArrayList{"\r\nGET /x HTTP/1.1\nHost: a\n\n"} << 200 << QByteArray();
    QTest::newRow("body still coming") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc"} << 0
                                       << QByteArray();
    QTest::newRow("single word") << QByteArrayList{"GARBAGE\r\n\r\n"} << 400 << QByteArray();
    QTest::newRow("header without colon") << QByteArrayList{"GET / HTTP/1.1\r\nHost\r\n\r\n"} << 400 << QByteArray();
    QTest::newRow("carriage return in a value") << QByteArrayList{"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n"} << 400 << QByteArray();
    QTest::newRow("two lengths") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\n"}
                                 << 400 << QByteArray();
    QTest::newRow("two hosts") << QByteArrayList{"GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n"} << 400
                               << QByteArray();
    QTest::newRow("negative length") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"} << 400 << QByteArray();
    QTest::newRow("chunked") << QByteArrayList{"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"} << 411
                             << QByteArray();
    QTest::newRow("declared too large") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 20000000\r\n\r\n"} << 413
                                        << QByteArray();
    // Both the largest 64-bit value and a value that overflows 64 bits count as too large, not as
    // malformed.
    QTest::newRow("largest length") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n"}
                                    << 413 << QByteArray();
    QTest::newRow("length past 64 bits") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"}
                                         << 413 << QByteArray();
    QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
    // i runs up to MaxHeaderLines inclusive, giving one header line more than allowed; the blank
    // line comes in a second piece.
    for (int i = 0; i <= HttpRequestReader::MaxHeaderLines; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": a\r\n";
    QTest::newRow("too many header lines") << QByteArrayList{manyHeaders, "\r\n"} << 431 << QByteArray();
    // With the request line added, the head passes MaxHeadSize before any blank line arrives, so
    // the reader refuses without waiting for the end of the head.
    QTest::newRow("head too large") << QByteArrayList{"GET / HTTP/1.1\r\nX: " + QByteArray(HttpRequestReader::MaxHeadSize, 'a')}
                                    << 431 << QByteArray();
    // Skipped in one pass: copying what follows for each blank line took minutes.
    QTest::newRow("a megabyte of blank lines first")
        << QByteArrayList{QByteArray(1 << 19, '\r').replace("\r", "\r\n"), "GET / HTTP/1.1\r\n\r\n"} << 200 << QByteArray();
    // A well-formed but different version is 505, while a malformed version on the next row is
    // 400.
    QTest::newRow("HTTP/2") << QByteArrayList{"GET / HTTP/2\r\n\r\n"} << 505 << QByteArray();
    QTest::newRow("HTTP/1.1x") << QByteArrayList{"GET / HTTP/1.1x\r\n\r\n"} << 400 << QByteArray();
    // What follows a whole request in the same piece does not make the request too large.
    QTest::newRow("bytes after the end") << QByteArrayList{"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"
                                                           + QByteArray(HttpRequestReader::DefaultMaxSize, 'x')}
                                         << 200 << QByteArray("ab");
}

// A single reader is fed every piece in order. The body is compared on refusals too, where it must
// stay empty.
void TestRestProxy::readerFramesRequests()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    HttpRequestReader reader;
    for (const QByteArray& piece : pieces)
        reader.append(piece);
    const int outcome = reader.state() == HttpRequestReader::State::Incomplete ? 0
        : reader.state() == HttpRequestReader::State::Complete                 ? 200
                                                                                : reader.errorStatus();
    QCOMPARE(outcome, status);
    QCOMPARE(reader.body(), body);
}

void TestRestProxy::forwarding_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QString>("allowedOrigins");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QByteArray>("method"); // empty: nothing forwarded
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("headers"); // further headers the server must see; a name alone: must not
    const QByteArray server = serverAddress.toString().toLatin1();
    const QString refused = QStringLiteral("Некорректный формат запроса");
    QTest::newRow("GET") << QByteArrayList{"GET /api/Theme HTTP/1.1\r\nHost: localhost:39256\r\n\r\n"} << "" << 200 << ""
                         << QByteArray("GET") << QByteArray("/api/Theme") << server + ":39256" << QByteArray()
                         << QByteArrayList();
    QTest::newRow("PUT as GET") << QByteArrayList{"PUT /a?x=1 HTTP/1.1\r\nHost: [::1]\r\nContent-Length: 3\r\n\r\nabc"} << ""
                                << 200 << "" << QByteArray("GET") << QByteArray("/a") << QByteArray("[::1]") << QByteArray()
                                << QByteArrayList();
    QTest::newRow("POST in pieces")
        << QByteArrayList{"POST /api/Claim HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: keep-alive\r\nKeep-Alive: 5\r\n",
                          "Content-Length: 28\r\n\r\n{\"Url\":\"http://127",
                          ".0.0.1/a\"}"}
        << "" << 200 << "" << QByteArray("POST") << QByteArray("/api/Claim") << server + ":1"
        << "{\"Url\":\"http://" + server + "/a\"}" << QByteArrayList();
    // Repeated headers are merged case-insensitively under the first spelling: cookies are joined
    // with "; " and other headers with ", ".
    QTest::newRow("repeated headers") << QByteArrayList{"GET /a HTTP/1.1\r\nHost: localhost\r\nCookie: a=1\r\nX-Tag: 1\r\n"
                                                        "cookie: b=2\r\nX-Tag: 2\r\n\r\n"}
                                      << "" << 200 << "" << QByteArray("GET") << QByteArray("/a") << server << QByteArray()
                                      << QByteArrayList{"Cookie: a=1; b=2", "X-Tag: 1, 2"};
    // Headers named in Connection, and Proxy-Authorization, must not reach the server, while X-End
    // does.
    QTest::newRow("hop-by-hop headers")
        << QByteArrayList{"GET /a HTTP/1.1\r\nHost: localhost\r\nConnection: X-Hop, close\r\nX-Hop: 1\r\n"
                          "Proxy-Authorization: Basic YTpi\r\nX-End: 2\r\n\r\n"}
        << "" << 200 << "" << QByteArray("GET") << QByteArray("/a") << server << QByteArray()
        << QByteArrayList{"X-Hop", "Proxy-Authorization", "X-End: 2"};
    QTest::newRow("server's error") << QByteArrayList{"GET /api/Missing HTTP/1.1\r\nHost: localhost\r\n\r\n"} << "" << 404
                                    << "Нет такого пути" << QByteArray("GET") << QByteArray("/api/Missing") << server
                                    << QByteArray() << QByteArrayList();
    // Origins are matched case-insensitively against the list, and the Origin header is forwarded
    // as the page sent it.
    QTest::newRow("listed origin") << QByteArrayList{"POST /api/Claim HTTP/1.1\r\nHost: localhost\r\nOrigin: https://MIS.example\r\n"
                                                     "Content-Length: 0\r\n\r\n"}
                                   << "https://mis.example" << 200 << "" << QByteArray("POST") << QByteArray("/api/Claim")
                                   << server << QByteArray() << QByteArrayList{"Origin: https://MIS.example"};
    QTest::newRow("foreign origin") << QByteArrayList{"POST /api/Claim HTTP/1.1\r\nHost: localhost\r\nOrigin: https://evil.example\r\n"
                                                      "Content-Length: 0\r\n\r\n"}
                                    << "https://mis.example" << 403 << refused << QByteArray() << QByteArray() << QByteArray()
                                    << QByteArray() << QByteArrayList();
    // Once a list of origins is set, a request without an Origin header is refused as well.
    QTest::newRow("no origin") << QByteArrayList{"GET /api/Theme HTTP/1.1\r\nHost: localhost\r\n\r\n"} << "https://mis.example"
                               << 403 << refused << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                               << QByteArrayList();
    QTest::newRow("bad request line") << QByteArrayList{"NONSENSE\r\n\r\n"} << "" << 400 << refused << QByteArray()
                                      << QByteArray() << QByteArray() << QByteArray() << QByteArrayList();
    QTest::newRow("foreign host") << QByteArrayList{"GET /api/Theme HTTP/1.1\r\nHost: mis.example:39256\r\n\r\n"} << ""
                                  << 403 << refused << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                  << QByteArrayList();
    QTest::newRow("second host") << QByteArrayList{"GET /api/Theme HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n"}
                                 << "" << 400 << refused << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                 << QByteArrayList();
    // An HTTP/1.0 request without a Host is refused with 403, not 400.
    QTest::newRow("no host") << QByteArrayList{"GET /api/Theme HTTP/1.0\r\n\r\n"} << "" << 403 << refused << QByteArray()
                             << QByteArray() << QByteArray() << QByteArray() << QByteArrayList();
}

// The origin list is cleared right after the exchange, before any comparison, so a failing row
// does not leave it set for later rows.
void TestRestProxy::forwarding()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, allowedOrigins);
    QFETCH(int, status);
    QFETCH(QString, errorText);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, headers);
    FormApiSettings formApi;
    formApi.AllowedOrigins = allowedOrigins;
    formApi.sync();
    const int before = rest->requestCount();
    const Response response(exchange(pieces));
    formApi.AllowedOrigins = QString();
    formApi.sync();
    // Every answer, forwarded or refused, must carry Connection: close, a Content-Length equal to
    // the body read, and the wildcard origin header.
    QCOMPARE(response.status, status);
    QCOMPARE(response.headers.value("connection"), QByteArray("close"));
    QCOMPARE(response.headers.value("content-length").toInt(), response.body.size());
    QCOMPARE(response.headers.value("access-control-allow-origin"), QByteArray("*"));
    QCOMPARE(response.errorText(), errorText);

    // A forwarded row adds exactly one request to the fake server, and a refused row adds none.
    QCOMPARE(rest->requestCount(), before + (method.isEmpty() ? 0 : 1));
    if (method.isEmpty())
        return;
    const FakeHttpRequest forwarded = rest->requests().constLast();
    QCOMPARE(forwarded.method, method);
    QCOMPARE(forwarded.path(), path);
    QCOMPARE(forwarded.header("Host"), host);
    QCOMPARE(forwarded.body, body);
    QCOMPARE(forwarded.header("Content-Length").toInt(), body.size());
    QVERIFY(forwarded.header("Keep-Alive").isNull());
    // A bare name in headers means the server must not see that header; "Name: value" must match
    // exactly.
    for (const QByteArray& header : headers) {
        const QByteArray name = header.split(':').first();
        if (!header.contains(':'))
            QVERIFY2(forwarded.header(name).isNull(), name.constData());
        else
            QCOMPARE(name + ": " + forwarded.header(name), header);
    }
}

// Only the client settings change here; the cases rely on the proxy seeing the new target at their
// next exchange.
void TestRestProxy::forwardTo(quint16 port)
{
    ClientConnectionSettings asrClient;
    asrClient.Ip = port ? QStringLiteral("127.0.0.1") : serverAddress.toString();
    asrClient.RestPort = int(port ? port : rest->port());
    asrClient.sync();
}

// A compromised or broken server: the page gets a sound answer or 502, and a
// POST reaches the server once.
void TestRestProxy::hostileAnswers_data()
{
    // Every row sends the same POST. The row gives the upstream's reply, the status the page must
    // get, and header prefixes that must not appear in the answer.
    QTest::addColumn<FakeHttpResponse>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("absent"); // header lines, lower case, the page must not see
    // The head text goes onto the wire exactly as written, followed by a 2-byte JSON body, so any
    // injected line reaches the proxy unfiltered.
    const auto raw = [](const QByteArray& head) {
        FakeHttpResponse reply;
        reply.raw = head + "\r\nContent-Length: 2\r\n\r\n{}";
        return reply;
    };
    const auto streamed = [](qint64 size, bool chunked) {
        FakeHttpResponse reply;
        reply.streamedSize = size;
        reply.chunked = chunked;
        return reply;
    };
    FakeHttpResponse reset;
    reset.reset = true;
    QTest::newRow("reset after the request") << reset << 502 << QByteArrayList();
    QTest::newRow("malformed status line") << raw("HTTP/1.1 2x0 OK") << 502 << QByteArrayList();
    QTest::newRow("status of four digits") << raw("HTTP/1.1 2000 OK") << 502 << QByteArrayList();
    QTest::newRow("carriage return in the reason") << raw("HTTP/1.1 200 O\rSet-Cookie: a=1") << 502 << QByteArrayList();
    QTest::newRow("carriage return in a value") << raw("HTTP/1.1 200 OK\r\nX-Note: a\rSet-Cookie: injected=1") << 502
                                                << QByteArrayList();
    QTest::newRow("line without a colon") << raw("HTTP/1.1 200 OK\r\nSet-Cookie injected=1\r\nX-A: 1") << 502
                                          << QByteArrayList();
    // A folded continuation line is dropped and the answer still succeeds: no line may start with
    // a space, and no Set-Cookie may appear.
    QTest::newRow("folded line") << raw("HTTP/1.1 200 OK\r\nX-A: 1\r\n Set-Cookie: b=2") << 200
                                 << QByteArrayList{" ", "set-cookie"};
    QTest::newRow("hop-by-hop headers") << raw("HTTP/1.1 200 OK\r\nConnection: X-Hop\r\nX-Hop: 1\r\nKeep-Alive: 5\r\n"
                                               "Upgrade: h2c\r\nProxy-Authenticate: Basic")
                                        << 200 << QByteArrayList{"x-hop", "keep-alive", "upgrade", "proxy-authenticate"};
    // The final answer after it never reaches the proxy: the network layer stops at the interim one.
    QTest::newRow("interim answer first") << raw("HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK") << 502
                                          << QByteArrayList();
    // MaxReplySize is the limit: an answer of exactly that size passes whole, and one byte more
    // fails, whether the reply is sent with a length or chunked.
    QTest::newRow("largest answer") << streamed(StubRestWorker::MaxReplySize, false) << 200 << QByteArrayList();
    QTest::newRow("a byte more") << streamed(StubRestWorker::MaxReplySize + 1, false) << 502 << QByteArrayList();
    QTest::newRow("a byte more, chunked") << streamed(StubRestWorker::MaxReplySize + 1, true) << 502 << QByteArrayList();
}

// Each row gets its own upstream server. forwardTo(0) runs before the assertions so a failure does
// not leave later cases pointed at a closed port.
void TestRestProxy::hostileAnswers()
{
    QFETCH(FakeHttpResponse, reply);
    QFETCH(int, status);
    QFETCH(QByteArrayList, absent);
    FakeHttpServer upstream;
    upstream.setResponse(reply);
    forwardTo(upstream.port());
    const QByteArray answer = exchange({"POST /api/Claim HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}"});
    forwardTo(0);
    const Response response(answer);
    QCOMPARE(response.status, status);
    // The single request, even after a reset or a rejected answer, shows the POST is not sent
    // again.
    QCOMPARE(upstream.requestCount(), 1);
    if (status == 200 && reply.streamedSize)
        QCOMPARE(response.body.size(), int(reply.streamedSize));
    // Each head line after the status line is lower-cased and checked against the forbidden
    // prefixes; a lone " " catches a folded line.
    for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).toLower().split('\n').mid(1)) {
        for (const QByteArray& start : absent)
            QVERIFY2(!line.startsWith(start), line.constData());
    }
}

// Past the forwards at once, a request waits for a place; one that waits too long is told so.
void TestRestProxy::busyProxyAnswers503()
{
    // The upstream never answers. A 60 s forward timeout keeps the slow forwards open, and a 1 s
    // request timeout decides how long the extra request may wait for a place.
    FakeHttpServer upstream;
    FakeHttpResponse silent;
    silent.silent = true;
    upstream.setResponse(silent);
    forwardTo(upstream.port());
    onProxyThread([&] {
        proxy->setForwardTimeout(scaled(60000));
        proxy->setRequestTimeout(scaled(1000));
    });
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // MaxForwards requests take every forward place. QTRY waits until the upstream has seen each
    // of them, so the next request really has to wait.
    for (int i = 0; i < RestProxyServer::MaxForwards; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, proxyPort());
        slow.back()->write("GET /slow HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(upstream.requestCount(), RestProxyServer::MaxForwards, scaled(10000));
    // The proxy logs the 503 as a warning with this text. The test expects that message and keeps
    // it out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("forwards: answered 503")));
    QElapsedTimer elapsed;
    elapsed.start();
    // The late request must be answered 503 well within 5 s, and it must never reach the upstream.
    QCOMPARE(Response(exchange({"GET /late HTTP/1.1\r\nHost: localhost\r\n\r\n"})).status, 503);
    QVERIFY2(elapsed.elapsed() < scaled(5000), QByteArray::number(elapsed.elapsed()).constData());
    QCOMPARE(upstream.requestCount(), RestProxyServer::MaxForwards);
    // Their forwards end with their connections.
    slow.clear();
    // Timeouts and the target go back to normal, and a 200 afterwards shows that the freed places
    // can be used again.
    forwardTo(0);
    onProxyThread([&] {
        proxy->setForwardTimeout(-1);
        proxy->setRequestTimeout(RestProxyServer::DefaultRequestTimeoutMs);
    });
    QCOMPARE(Response(exchange({"GET /api/Theme HTTP/1.1\r\nHost: localhost\r\n\r\n"})).status, 200);
}

// Points the REST target at the proxy's own port under the name localhost. The proxy must close
// the connection without a byte of answer and must forward nothing.
void TestRestProxy::loopToItselfIsDroppedUnanswered()
{
    ClientConnectionSettings asrClient;
    asrClient.Ip = QStringLiteral("localhost");
    asrClient.RestPort = int(proxyPort());
    asrClient.sync();
    const int before = rest->requestCount();
    const QByteArray answer = exchange({"GET /api/Theme HTTP/1.1\r\nHost: localhost\r\n\r\n"});
    // Settings are restored before the comparisons so a failure does not leave the proxy looping
    // to itself.
    asrClient.Ip = serverAddress.toString();
    asrClient.RestPort = int(rest->port());
    asrClient.sync();
    QCOMPARE(answer, QByteArray());
    QCOMPARE(rest->requestCount(), before);
}

void TestRestProxy::listensOnLoopbackOnlyWhileConnected()
{
    QHostAddress address;
    onProxyThread([&] { address = proxy->serverAddress(); });
    QCOMPARE(address, QHostAddress(QHostAddress::LocalHost));

    bool refused = false;
    // After state 1 the proxy stops listening, so the connection is refused.
    onProxyThread([&] { proxy->onWsConnectionState(connectionState(1)); });
    exchange({}, &refused);
    QVERIFY(refused);

    // A taken port: reported once, tried again at the next connection.
    QTcpServer holder;
    // holder occupies the configured port. Each of the two state-4 calls logs a warning, but
    // listenFailed must fire only once, carrying the port and the text shown.
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    FormApiSettings formApi;
    formApi.RestPort = int(holder.serverPort());
    formApi.sync();
    QSignalSpy failures(proxy.get(), &RestProxyServer::listenFailed);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("listen to http://localhost:%1/").arg(holder.serverPort())));
        onProxyThread([&] { proxy->onWsConnectionState(connectionState(4)); });
    }
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().first().toInt(), int(holder.serverPort()));
    QCOMPARE(failures.first().last().toString(), QStringLiteral("порт %1 занят другой программой").arg(holder.serverPort()));
    // With the port free again, the next state 4 listens on exactly the configured port and serves
    // requests.
    holder.close();
    onProxyThread([&] { proxy->onWsConnectionState(connectionState(4)); });
    QCOMPARE(proxyPort(), quint16(formApi.RestPort));
    QCOMPARE(Response(exchange({"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"})).status, 200);

    // A port changed in the settings applies at once.
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const quint16 next = holder.serverPort();
    holder.close();
    formApi.RestPort = int(next);
    formApi.sync();
    onProxyThread([&] { proxy->onSettingsChanged(); });
    QCOMPARE(proxyPort(), next);
}

// Quitting while the server keeps a forwarded request waiting is heard at
// once, not after the request's time limit.
void TestRestProxy::quitWhileForwarding()
{
    FakeHttpServer silent(QHostAddress(QStringLiteral("127.0.0.11")));
    FakeHttpResponse never;
    never.silent = true;
    silent.setResponse(never);
    ClientConnectionSettings asrClient;
    asrClient.Ip = QStringLiteral("127.0.0.11");
    asrClient.RestPort = int(silent.port());
    asrClient.sync();
    // The proxy of the other cases keeps its port.
    FormApiSettings formApi;
    formApi.RestPort = 0;
    formApi.sync();
    auto leaving = std::make_unique<RestProxyServer>();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        leaving.get(),
        [&] {
            leaving->onWsConnectionState(connectionState(4));
            port = leaving->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(port);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET /api/Theme HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // Waiting until the silent server has seen the request ensures the forward is in flight when
    // the proxy is destroyed.
    QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(), 1, TestHome::scaled(10000));

    QElapsedTimer quitting;
    quitting.start();
    // Destroying the proxy must return within a scaled 500 ms even though its forward is still
    // waiting.
    leaving.reset();
    const qint64 took = quitting.elapsed();
    // The shared target is restored before the check so a slow quit does not affect later cases.
    asrClient.Ip = serverAddress.toString();
    asrClient.RestPort = int(rest->port());
    asrClient.sync();
    QVERIFY2(took < TestHome::scaled(500), qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(TestRestProxy)
#include "TestRestProxy.moc"
