/*
 * Exercises the REST client, its theme and claim access point, and the balancer's server list
 * against in-process fake HTTP servers on loopback. Each test points client or settings objects at
 * a FakeHttpServer, drives one call path, then checks both the reply the code returns and the raw
 * request the server recorded. Shared state lives in persisted settings (balancer address, cached
 * server list, SSL verification mode), so init() resets the cache and balancer address before
 * every test, and tests that change verification set it back to Insecure. The helpers in the
 * anonymous namespace build expected error objects, catch thrown messages, capture log output and
 * read or write the cache.
 */
#include "BalancerConnectionSettings.h"
#include "BalancerReply.h"
#include "BalancerRestAccessPoint.h"
#include "CachedServerSettings.h"
#include "ClientConnectionSettings.h"
#include "ClientInfoSettings.h"
#include "FakeHttpServer.h"
#include "RestAccessPoint.h"
#include "RestClient.h"
#include "ResidentMemory.h"
#include "RestJsonWorker.h"
#include "SelfSignedCertificate.h"
#include "ServerStatusStorage.h"
#include "ServersConnectionSettings.h"
#include "ServersConnectionSource.h"
#include "SslSettings.h"
#include "TestHome.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>

#include <atomic>
#include <limits>

using namespace BalancerReply;
using Parameters = QMap<QString, QString>;

namespace {
// Builds the error shape the client returns in place of a reply: the default error text, the given
// debug text, and Data set to an empty string.
QJsonObject errorObject(const QString& debugText)
{
    return {{"Error", QJsonObject{{"Text", RestJsonWorker::defaultErrorText()}, {"DebugText", debugText}}}, {"Data", ""}};
}

// The message of the Exception that the call throws, or "" when it throws none.
template<typename Call>
QString thrownMessage(Call call)
{
    // Only Exception is caught; any other exception type still propagates and fails the test.
    try {
        call();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

// Every message logged while installed, all levels.
QStringList loggedLines;
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Shared global, so each test that reads it clears it before installing this handler.
    loggedLines.append(message);
}

// Keeps the list's order, so a joined result such as "bac" also checks the sort.
QStringList ids(const QList<ServerInfoDTO>& servers)
{
    QStringList result;
    for (const ServerInfoDTO& server : servers)
        result << server.ServerId;
    return result;
}

QString nextId(ServersConnectionSource& source)
{
    const ServerInfoDTO* server = source.GetNextServer();
    return server ? server->ServerId : QStringLiteral("<none>");
}

QJsonObject storedCache()
{
    // The cache is a JSON text inside a settings value; a missing or malformed text yields an
    // empty object here.
    return QJsonDocument::fromJson(CachedServerSettings().ServersList.value().toString().toUtf8()).object();
}

void writeCache(const QJsonObject& list)
{
    CachedServerSettings settings;
    // sync() writes the value through, so a settings object created later by the code under test
    // reads it.
    settings.ServersList = QString::fromUtf8(QJsonDocument(list).toJson());
    settings.sync();
}

void setVerification(const QString& mode)
{
    SslSettings settings;
    settings.SslCertificateVerification = mode;
    settings.sync();
}

// With no recommended server, sorting these loads gives b (0.1), a (0.5), c (0.9); several tests
// expect that order.
const QJsonArray threeServers{server("a", 0.5), server("b", 0.1), server("c", 0.9)};
} // namespace

// The REST client, its access points and the balancer's server list, against loopback HTTP servers.
class TestRest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Wiping the test home drops settings left by an earlier run before any test reads them.
        TestHome::useApplicationIdentity();
        TestHome::wipe();
        // Without this, loopback requests could be routed through a system proxy and never reach
        // the fake server.
        FakeHttpServer::bypassSystemProxy();
    }
    void init()
    {
        // An empty cache means a test that gets no reply sees an empty list unless it writes its
        // own cache.
        writeCache(QJsonObject());
        // Port 1 is the default balancer here, so a test that never points the balancer at its own
        // fake server reaches none of them.
        pointBalancerAt(1);
    }

    // The request as sent, and the reply's JSON shape (errors become an error object).
    void requestAndReply_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Parameters>("parameters");
        QTest::addColumn<QByteArray>("expectedTarget");
        QTest::addColumn<FakeHttpResponse>("response");
        QTest::addColumn<QJsonObject>("expected");
        // The path is trimmed of spaces and slashes before the "/api" prefix is added, so "
        // /Servers/x/ " becomes "/api/Servers/x".
        QTest::newRow("GET, object") << int(GET) << " /Servers/x/ " << QByteArray() << Parameters() << QByteArray("/api/Servers/x")
                             << FakeHttpResponse::json("{\"Error\":null,\"Data\":[1]}")
                             << QJsonObject{{"Error", QJsonValue()}, {"Data", QJsonArray{1}}};
        // The query comes out sorted by key (clientId before requestIp) with the space in "ID 1"
        // sent as %20; a bare JSON array is wrapped under "non_field_data".
        QTest::newRow("POST, array") << int(POST) << "Servers" << QByteArray("{\"a\":1}")
                              << Parameters{{"requestIp", "10.0.0.1"}, {"clientId", "ID 1"}}
                              << QByteArray("/api/Servers?clientId=ID%201&requestIp=10.0.0.1")
                              << FakeHttpResponse::json("[1,2]") << QJsonObject{{"non_field_data", QJsonArray{1, 2}}};
        // A literal '%' in the path is kept as an escape and its hex is upper-cased ("%1b" becomes
        // "%1B"); a body that is not JSON yields the parse error text for IllegalValue.
        QTest::newRow("PUT, not json") << int(PUT) << "a%1b" << QByteArray("{}") << Parameters() << QByteArray("/api/a%1B")
                             << FakeHttpResponse::json("<html>")
                             << errorObject(QJsonParseError{0, QJsonParseError::IllegalValue}.errorString());
        // Code 203 is QNetworkReply::ContentNotFoundError, what a 404 maps to; "%1" is replaced by
        // the composed URL in the test itself, since only the client knows it.
        QTest::newRow("GET, http error") << int(GET) << "x" << QByteArray() << Parameters() << QByteArray("/api/x")
                             << FakeHttpResponse::json("{\"Data\":1}", 404, "Not Found")
                             << errorObject("Код: 203\nОшибка: Error transferring %1 - server replied: Not Found");
    }
    void requestAndReply()
    {
        QFETCH(int, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(Parameters, parameters);
        QFETCH(FakeHttpResponse, response);
        QFETCH(QJsonObject, expected);
        FakeHttpServer server;
        server.setResponse(response);
        RestClient client;
        client.initialize(server.host(), server.port(), false);
        client.addHeaders({{"Cookie", "A=1;"}});
        const QString debugText = expected.value("Error").toObject().value("DebugText").toString();
        // Only the HTTP-error row carries "%1", so only its expected object is rebuilt.
        if (debugText.contains("%1"))
            expected = errorObject(debugText.arg(client.composeUrl(path)));
        loggedLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
        const QJsonObject reply = client.execute(path, Method(method), body, parameters);
        // The previous handler is restored before any comparison, so a failing QCOMPARE still
        // reports through Qt's normal output.
        qInstallMessageHandler(previous);
        QCOMPARE(reply, expected);
        // A reply may echo personal data: its body stays out of the log.
        QVERIFY2(!loggedLines.join('\n').contains("\"Data\""), qPrintable(loggedLines.join('\n')));
        const FakeHttpRequest request = server.requests().value(0);
        // Row tags start with the method name and a comma, so this checks that the verb actually
        // sent matches the row.
        QVERIFY(QByteArray(QTest::currentDataTag()).startsWith(request.method + ","));
        QTEST(request.target, "expectedTarget");
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Cookie"), QByteArray("A=1;"));
        QCOMPARE(request.body, body);
    }

    // The request is aborted in its worker's thread, and the caller waits a bounded time.
    void abortsSilentServerInTime()
    {
        FakeHttpServer server;
        FakeHttpResponse silent;
        silent.silent = true;
        server.setResponse(silent);
        RestClient client;
        // 7000 ms is the default; it is cut to 300 ms so both calls below end well inside the
        // scaled 3 s bound.
        QCOMPARE(client.timeout(), 7000);
        client.setTimeout(300);
        client.initialize(server.host(), server.port(), false);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client.execute(QStringLiteral("Theme"), GET, QByteArray(), {}),
                 errorObject(QStringLiteral("Код: 5\nОшибка: Operation canceled")));
        const QByteArray raw = client.executeClearHttp(QStringLiteral("Theme"), GET, QByteArray(), {});
        QVERIFY2(timer.elapsed() < TestHome::scaled(3000), qPrintable(QString::number(timer.elapsed())));
        // The raw path turns the same timeout into a synthetic 504 answer that still carries the
        // error code in its body.
        QVERIFY(raw.startsWith("HTTP/1.1 504 Gateway Timeout\r\nContent-Length: "));
        QVERIFY(raw.contains("Код: 5"));

        // A worker whose thread does not end in time deletes itself once it does.
        auto* worker = new RestJsonWorker(nullptr, {});
        // The semaphore blocks the worker's own thread, so waitForFinished must time out, leaving
        // a worker that outlives its caller.
        QSemaphore hold;
        std::atomic<bool> destroyed{false};
        // DirectConnection because destroyed is emitted in the worker's thread; the flag is atomic
        // because the test thread polls it.
        connect(worker, &QObject::destroyed, worker, [&destroyed] { destroyed = true; }, Qt::DirectConnection);
        QMetaObject::invokeMethod(worker, [&hold] { hold.acquire(); }, Qt::QueuedConnection);
        QVERIFY(!worker->waitForFinished(TestHome::scaled(50)));
        // After abandon() nobody owns the worker, so its own thread ending is what must delete it;
        // quit is queued behind the blocking call, then released.
        worker->abandon();
        QMetaObject::invokeMethod(worker, [worker] { worker->thread()->quit(); }, Qt::QueuedConnection);
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, TestHome::scaled(5000));
    }

    // The form's raw answer: the body as decoded bytes, its true length, no hop headers.
    void passesRawAnswerOn_data()
    {
        QTest::addColumn<FakeHttpResponse>("response");
        QTest::addColumn<QByteArray>("body");
        FakeHttpResponse binary;
        binary.status = 201;
        binary.reason = "Created";
        binary.headers = {{"X-Id", "7"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
        // The explicit length of 14 is needed because the literal holds a NUL byte that would
        // otherwise end it early.
        binary.body = QByteArray("  \x00\xff\xfe binary \n", 14);
        QTest::newRow("binary, repeated headers") << binary << binary.body;
        const QByteArray plain = "{\"Data\": \"" + QByteArray(3000, 'x') + "\"}";
        // The body is framed by hand into two chunks: 1000 bytes (hex 3e8) and the remaining 2012
        // bytes (plain is 10 + 3000 + 2 = 3012 bytes), then the zero-length terminator.
        FakeHttpResponse chunked = FakeHttpResponse::json(QByteArray::number(1000, 16) + "\r\n" + plain.left(1000) + "\r\n"
                                                          + QByteArray::number(plain.size() - 1000, 16) + "\r\n"
                                                          + plain.mid(1000) + "\r\n0\r\n\r\n");
        // A chunked reply must not also declare a Content-Length, so the helper's automatic one is
        // turned off.
        chunked.addContentLength = false;
        chunked.headers += {{"Transfer-Encoding", "chunked"}};
        QTest::newRow("chunked") << chunked << plain;
        // qCompress prefixes a 4-byte length to a zlib stream; dropping it leaves the zlib-wrapped
        // data that HTTP "deflate" denotes.
        FakeHttpResponse deflated = FakeHttpResponse::json(qCompress(plain).mid(4));
        deflated.headers += {{"Content-Encoding", "deflate"}};
        QTest::newRow("deflate") << deflated << plain;
    }
    void passesRawAnswerOn()
    {
        QFETCH(FakeHttpResponse, response);
        QFETCH(QByteArray, body);
        FakeHttpServer server;
        server.setResponse(response);
        RestClient client;
        // With prefix "/" the path "api/x" goes out as "/api/x" unchanged, which the target check
        // below relies on.
        client.setApiPrefix(QStringLiteral("/"));
        client.initialize(server.host(), server.port(), false);
        // The browser's own length and coding headers must not reach the server.
        client.addHeaders({{"Accept-Encoding", "br"}, {"Content-Length", "999"}});
        const QByteArray answer = client.executeClearHttp(QStringLiteral("api/x"), POST, "127", {});
        const FakeHttpRequest request = server.requests().value(0);
        QCOMPARE(request.target, QByteArray("/api/x"));
        QCOMPARE(request.body, QByteArray("127"));
        // The header set by the caller says 999, but the length actually sent is the body's 3
        // bytes.
        QCOMPARE(request.header("Content-Length"), QByteArray("3"));

        const int end = answer.indexOf("\r\n\r\n");
        // head keeps the CRLF that ends the last header line, so every header check can match a
        // "\r\n" after it.
        const QByteArray head = answer.left(end + 2);
        QCOMPARE(answer.mid(end + 4), body);
        QVERIFY(head.startsWith("HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n"));
        // The length reported is that of the decoded body, e.g. 3012 for the chunked and deflated
        // rows, not the bytes on the wire.
        QVERIFY(head.contains("\nContent-Length:" + QByteArray::number(body.size()) + "\r\n"));
        // Every other header, including each repeated Set-Cookie, is passed on; framing and coding
        // headers are dropped because the body is already decoded.
        for (const auto& header : response.headers) {
            if (header.first != "Transfer-Encoding" && header.first != "Content-Encoding")
                QVERIFY2(head.contains("\n" + header.first + ":" + header.second + "\r\n"), header.first.constData());
        }
        for (const QByteArray name : {"transfer-encoding", "content-encoding", "connection"})
            QVERIFY2(!head.toLower().contains("\n" + name + ":"), name.constData());
    }

    // A reply past the limit is cut short, whatever its framing, well before the time limit.
    void capsReplies_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("declared") << false;
        QTest::newRow("chunked") << true;
    }
    void capsReplies()
    {
        QFETCH(bool, chunked);
        FakeHttpServer server;
        FakeHttpResponse huge;
        // 1 << 30 bytes (1 GiB) is far past any cap, and the 30 s scaled timeout makes sure the
        // failure comes from size, not time.
        huge.streamedSize = 1 << 30;
        huge.chunked = chunked;
        server.setResponse(huge);
        RestClient client;
        client.setTimeout(TestHome::scaled(30000));
        client.initialize(FakeHttpServer::host(), server.port(), false);
        // The cap is expected to log this warning once per call, so it is announced before each of
        // the two calls.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(StubRestWorker::tooLargeText() + ": aborted"));
        QCOMPARE(client.execute(QStringLiteral("Theme"), GET, QByteArray(), {}), errorObject(StubRestWorker::tooLargeText()));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(StubRestWorker::tooLargeText() + ": aborted"));
        // On the raw path the same cut-off becomes a synthetic 502 answer.
        QVERIFY(client.executeClearHttp(QStringLiteral("Theme"), GET, QByteArray(), {}).startsWith("HTTP/1.1 502 Bad Gateway\r\n"));
    }

    // An endless balancer reply is cut off at the cap as it arrives: what it
    // costs is the cap, not what the sender manages to push meanwhile.
    void endlessBalancerReplyStaysNearTheCap()
    {
        FakeHttpServer balancer;
        FakeHttpResponse endless;
        // The stream is effectively endless, so only the cap can end the call before the long
        // timeout.
        endless.streamedSize = std::numeric_limits<qint64>::max();
        endless.chunked = true;
        balancer.setResponse(endless);
        pointBalancerAt(balancer.port());
        ServerStatusStorage storage;
        storage.accessPoint()->restClient()->setTimeout(TestHome::scaled(30000));
        const qint64 startMb = ResidentMemory::megabytes();
        ResidentMemory::resetPeak();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(StubRestWorker::tooLargeText() + ": aborted"));
        // Starts true so the check below proves GetServers itself reports that the list did not
        // come from the balancer.
        bool fromBalancer = true;
        QVERIFY(storage.GetServers(&fromBalancer).isEmpty());
        QVERIFY(!fromBalancer);
        const qint64 peakMb = ResidentMemory::peakMegabytes();
        // ResidentMemory::tells is false where memory cannot be measured, and then the 50 MB bound
        // is skipped.
        QVERIFY2(!ResidentMemory::tells || peakMb <= startMb + 50, qPrintable(QStringLiteral("%1 -> %2 MB").arg(startMb).arg(peakMb)));
    }

    void themesAndClaim()
    {
        FakeHttpServer server;
        // The middle entry is a plain number, not an object, yet it still yields a theme, with
        // empty fields.
        server.setResponse(FakeHttpResponse::json(R"({"Error":null,"Data":[{"Id":"a","Name":"Первая"},7,{"Id":"b","ThemeId":"c"}]})"));
        ClientConnectionSettings settings;
        settings.Ip = FakeHttpServer::host();
        settings.RestPort = int(server.port());
        settings.sync();
        RestAccessPoint point;
        const QList<ClientThemeInfo> themes = point.getThemes();
        QCOMPARE(themes.size(), 3);
        // The concatenation is the first theme's name, the second's empty id and the third's
        // ThemeId "c".
        QCOMPARE(themes[0].name() + themes[1].id() + themes[2].themeId(), QStringLiteral("Перваяc"));
        QCOMPARE(server.requests().value(0).method + " " + server.requests().value(0).target, QByteArray("GET /api/Theme"));

        server.setResponse(FakeHttpResponse::json(R"({"Error":null,"Data":""})"));
        ClientClaim claim;
        claim.setOrganisationFullOgrn(QStringLiteral("psrn"));
        QVERIFY(point.sendClaim(claim));
        const FakeHttpRequest request = server.requests().last();
        QCOMPARE(request.method + " " + request.target, QByteArray("POST /api/Claim"));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        // QJsonObject keeps keys sorted, so this list pins the exact set of fields sent, in
        // alphabetical order.
        QCOMPARE(sent.keys(), (QStringList{"Account", "ClientId", "Description", "Email", "HostName", "MicrophoneInfo",
                                           "OperatingSystem", "OrganisationFullName", "OrganisationOid", "OrganisationPsrn",
                                           "RegionCode", "Room", "ThemeName", "ThemeVersion", "UserName"}));
        QCOMPARE(sent.value("OrganisationPsrn").toString(), QStringLiteral("psrn"));
        QCOMPARE(sent.value("MicrophoneInfo").toObject().keys(), (QStringList{"MicDisplayName", "MicHwId", "MicLevel"}));

        server.setResponse(FakeHttpResponse::json(R"({"Error":{"Text":"t","DebugText":"d"}})"));
        // A reply with an Error object makes sendClaim log "Text | DebugText" and return false,
        // while getThemes logs the same way and throws a fixed message.
        QTest::ignoreMessage(QtWarningMsg, "Claim: t | d");
        QVERIFY(!point.sendClaim(claim));
        QTest::ignoreMessage(QtWarningMsg, "Theme: t | d");
        QCOMPARE(thrownMessage([&] { point.getThemes(); }), QStringLiteral("Не удалось получить список тем"));
    }


    void ordersServers_data()
    {
        QTest::addColumn<QString>("servers"); // id:load in the balancer's order
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("expected");
        QTest::newRow("by load") << "a:0.5 b:0.1 c:0.9" << "" << "b a c";
        QTest::newRow("recommended first") << "a:0.5 b:0.1 c:0.9" << "c" << "c b a";
        // Loads that tie keep the balancer's order, so the sort must be stable.
        QTest::newRow("ties keep balancer order") << "a:0.3 b:0.1 c:0.3 d:0.3" << "" << "b a c d";
        // A comparator that is not a strict weak ordering here breaks the sort.
        QTest::newRow("repeated recommended id") << "a:0.5 r:0.9 b:0.1 r:0.2" << "r" << "r r b a";
        // NaN loads go after every number and keep their relative order.
        QTest::newRow("nan last") << "n1:nan a:0.2 b:0.1 n2:nan" << "" << "b a n1 n2";
    }
    void ordersServers()
    {
        QFETCH(QString, servers);
        QFETCH(QString, recommended);
        QList<ServerInfoDTO> list;
        for (const QString& entry : servers.split(' ')) {
            ServerInfoDTO server(QJsonObject{{"ServerId", entry.section(':', 0, 0)}});
            // "nan" is mapped explicitly, so the row does not depend on how toFloat parses that
            // text.
            server.EstimatedLoadLevel = entry.section(':', 1) == "nan" ? std::numeric_limits<float>::quiet_NaN()
                                                                       : entry.section(':', 1).toFloat();
            list.append(server);
        }
        ServerStatusStorage::sortServers(list, recommended);
        QTEST(ids(list).join(' '), "expected");
    }

    // Strict verification takes every call to HTTPS, whatever UseTls says.
    void strictCallsNeverGoPlain_data()
    {
        QTest::addColumn<QString>("verification");
        QTest::addColumn<bool>("answered");
        QTest::newRow("insecure") << "Insecure" << true;
        QTest::newRow("strict") << "Strict" << false;
    }
    void strictCallsNeverGoPlain()
    {
        QFETCH(QString, verification);
        QFETCH(bool, answered);
        FakeHttpServer plain;
        plain.setResponse(FakeHttpResponse::json(R"({"Error":null,"Data":[]})"));
        ClientConnectionSettings settings;
        settings.Ip = FakeHttpServer::host();
        settings.RestPort = int(plain.port());
        // UseTls is off and the server speaks plain HTTP, so any answered call proves plain HTTP
        // was used.
        settings.UseTls = false;
        settings.sync();
        setVerification(verification);
        const QString error = thrownMessage([] { RestAccessPoint().getThemes(); });
        // Restored before the checks, so a failing comparison does not leave strict mode set for
        // later tests.
        setVerification("Insecure");
        QCOMPARE(error.isEmpty(), answered);
        QCOMPARE(plain.requestCount(), answered ? 1 : 0);
        // In strict mode the TLS handshake hits the plain server, which counts it as a rejected
        // connection and never sees a request.
        QCOMPARE(plain.rejectedCount(), answered ? 0 : 1);
    }

    // A failed request falls back to the cache, but only of the balancer that wrote it.
    void balancerFails_data()
    {
        QTest::addColumn<FakeHttpResponse>("reply");
        QTest::addColumn<QString>("cachedAuthority");
        QTest::addColumn<bool>("fromBalancer");
        QTest::addColumn<QString>("expected");
        // Status 0 makes the test close the server after learning its port, leaving nothing
        // listening there.
        FakeHttpResponse down; // status 0: the balancer stops listening
        down.status = 0;
        QTest::newRow("down, same address") << down << "127.0.0.1:%1" << false << "bac";
        QTest::newRow("down, no authority") << down << "" << false << "bac";
        // The cache was written for another authority, so it is not used and the list comes back
        // empty.
        QTest::newRow("down, changed address") << down << "127.0.0.2:%1" << false << "";
        QTest::newRow("html page") << FakeHttpResponse::json("<html>502</html>") << "127.0.0.1:%1" << false << "bac";
        QTest::newRow("server error") << FakeHttpResponse::json("{}", 500, "Internal Server Error") << "127.0.0.1:%1" << false << "bac";
        // The balancer did answer, so fromBalancer is true, but with wrong types or a non-object
        // Data the list is empty and the cache is not used.
        QTest::newRow("wrong types") << FakeHttpResponse::json(R"({"Data":{"ServerList":[1,"a"],"TimeStamp":5}})")
                                     << "127.0.0.1:%1" << true << "";
        QTest::newRow("data not an object") << FakeHttpResponse::json(R"({"Data":"x"})") << "127.0.0.1:%1" << true << "";
    }
    void balancerFails()
    {
        QFETCH(FakeHttpResponse, reply);
        QFETCH(QString, cachedAuthority);
        QFETCH(bool, fromBalancer);
        QFETCH(QString, expected);
        FakeHttpServer balancer;
        balancer.setResponse(reply);
        // The port is read before close(), so the balancer address and the cached authority still
        // name the same port.
        const quint16 port = balancer.port();
        if (reply.status == 0)
            balancer.close();
        pointBalancerAt(port);
        writeCache(QJsonObject{{"ServerList", threeServers}, {"Authority", cachedAuthority.arg(port)}});
        ServerStatusStorage storage;
        QSignalSpy vac(&storage, &ServerStatusStorage::ReceivedVACSettingsFromBalancer);
        // Starts opposite to the expected value, so the comparison only passes if GetServers sets
        // it.
        bool received = !fromBalancer;
        QCOMPARE(ids(storage.GetServers(&received)).join(""), expected);
        QCOMPARE(received, fromBalancer);
        if (reply.status == 0) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Servers: "));
            QCOMPARE(thrownMessage([] { BalancerRestAccessPoint().GetServers(); }),
                     QStringLiteral("Не удалось получить список серверов от балансера 127.0.0.1"));
        }
        if (!fromBalancer) {
            QCOMPARE(vac.value(0), (QList<QVariant>{false, false}));
            // A cache used as fallback stays in place; one whose authority differs does not
            // survive the call.
            QCOMPARE(storedCache().value("ServerList").toArray().isEmpty(), expected.isEmpty());
        }
    }

    void triesHttpsFirstThenHttp()
    {
        ClientInfoSettings info;
        // The id mixes ';', '=', a space, a Cyrillic letter and parentheses to check escaping in
        // both the query and the cookie.
        info.DesktopId = QStringLiteral("a;b=c ж(1)");
        info.sync();
        const SelfSignedCertificate certificate;
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
        FakeHttpServer tlsBalancer(certificate.serverConfiguration());
        tlsBalancer.setResponse(list(threeServers, "c", QDateTime(), true));
        pointBalancerAt(tlsBalancer.port(), FakeHttpServer::host(), false);
        ServerStatusStorage storage;
        bool fromBalancer = false;
        // In strict mode the self-signed certificate is refused, and plain HTTP is not tried.
        setVerification("Strict");
        QTest::ignoreMessage(QtWarningMsg, "Self signed SSL certificate");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SSL error: "));
        QVERIFY(storage.GetServers(&fromBalancer).isEmpty() && !fromBalancer);
        QCOMPARE(tlsBalancer.requestCount(), 0);
        setVerification("Insecure");
        QSignalSpy vac(&storage, &ServerStatusStorage::ReceivedVACSettingsFromBalancer);
        // The reply names "c" as recommended, so it comes first, then b and a by load.
        QCOMPARE(ids(storage.GetServers(&fromBalancer)), (QStringList{"c", "b", "a"}));
        QVERIFY(fromBalancer && BalancerConnectionSettings().UseTls);
        QCOMPARE(vac.value(0), (QList<QVariant>{true, true}));
        const QJsonObject cache = storedCache();
        QCOMPARE(cache.value("Authority").toString(), "127.0.0.1:" + QString::number(tlsBalancer.port()));
        QCOMPARE(cache.value("ServerList").toArray().size(), 3);
        QCOMPARE(cache.value("RecommendedServer").toObject().value("ServerId").toString(), QStringLiteral("c"));
        const FakeHttpRequest request = tlsBalancer.requests().value(0);
        QCOMPARE(request.method + " " + request.target,
                 QByteArray("POST /api/Servers?clientId=a;b%3Dc%20%D0%B6(1)&getVacFeatureStatus=true&requestIp=127.0.0.1"));
        // In the cookie ';' and '=' are escaped so they cannot end or split the value, but the
        // space is left as it is.
        QCOMPARE(request.header("Cookie"), QByteArray("CLIENT_APP_NAME=QTClient;DESKTOP_ID=a%3Bb%3Dc %D0%B6(1);VERSION=7.2.400;"));

        // The scheme that worked last is used alone: HTTPS fails against a plain server...
        FakeHttpServer plainBalancer;
        plainBalancer.setResponse(list(threeServers));
        pointBalancerAt(plainBalancer.port(), FakeHttpServer::host(), true);
        // HTTPS worked last, so only HTTPS is tried and the plain server rejects it; the cache
        // belongs to another port, so nothing falls back.
        QVERIFY(storage.GetServers(&fromBalancer).isEmpty() && !fromBalancer);
        QCOMPARE(plainBalancer.rejectedCount(), 1);
        // ...after a failure HTTPS is tried first, then HTTP...
        QVERIFY(storage.GetServers(&fromBalancer).size() == 3 && fromBalancer);
        QCOMPARE(plainBalancer.rejectedCount(), 2);
        QVERIFY(!BalancerConnectionSettings().UseTls);
        // ...and after that success plain HTTP straight away, until Clear().
        QVERIFY(storage.GetServers(&fromBalancer).size() == 3 && fromBalancer);
        QCOMPARE(plainBalancer.rejectedCount(), 2);
        // Clear() forgets the last scheme, so HTTPS is tried first again and adds one more
        // rejection.
        storage.Clear();
        QVERIFY(storage.GetServers(&fromBalancer).size() == 3 && fromBalancer);
        QCOMPARE(plainBalancer.rejectedCount(), 3);
        // Three successful plain requests, one for each call after the first.
        QCOMPARE(plainBalancer.requestCount(), 3);
    }

    void rotation()
    {
        FakeHttpServer balancer;
        balancer.setResponse(list(threeServers, QString(), QDateTime(), false));
        pointBalancerAt(balancer.port());
        ServersConnectionSource source;
        QSignalSpy vac(&source, &ServersConnectionSource::ReceivedVACSettingsFromBalancer);
        QDateTime clock = QDateTime::currentDateTime();
        // An injected clock lets the test move time in exact seconds, without waiting.
        source.storage()->setClock([&clock] { return clock; });
        QCOMPARE(source.getRefreshInterval(), 600);

        // The first call fetches the list and hands out the lowest load first; later calls walk
        // the same list.
        QCOMPARE(nextId(source), QStringLiteral("b"));
        QCOMPARE(vac.value(0), (QList<QVariant>{false, true}));
        QCOMPARE(nextId(source), QStringLiteral("a"));
        // At exactly 600 s the interval has not passed, so "c" still comes from the first list
        // without a new request.
        clock = clock.addSecs(600);
        QCOMPARE(nextId(source), QStringLiteral("c"));
        QCOMPARE(nextId(source), QStringLiteral("<none>"));
        QCOMPARE(balancer.requestCount(), 1);
        // Past the refresh interval the balancer is asked again, but servers already
        // handed out without a recorded loss do not come back.
        clock = clock.addSecs(1);
        QCOMPARE(nextId(source), QStringLiteral("<none>"));
        QCOMPARE(balancer.requestCount(), 2);
        source.resetCycle();
        // A new cycle hands out from the start again, and fetching for it makes the third request.
        QCOMPARE(nextId(source), QStringLiteral("b"));
        QCOMPARE(balancer.requestCount(), 3);

        // Without the balancer the rest of this cycle's list is still handed out,
        // but a new cycle never connects to the cached list.
        balancer.close();
        // Past the interval again, so a refresh is attempted and fails, yet "a" is still handed
        // out from the current cycle's list.
        clock = clock.addSecs(601);
        QCOMPARE(nextId(source), QStringLiteral("a"));
        source.resetCycle();
        // The cache still holds the list, which shows the empty answer below comes from the
        // new-cycle rule rather than an empty cache.
        QVERIFY(!storedCache().value("ServerList").toArray().isEmpty());
        QCOMPARE(nextId(source), QStringLiteral("<none>"));
    }

    void lostServerComesBackWhenOldEnough_data()
    {
        QTest::addColumn<int>("statusTimeout");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("lossAge");
        QTest::addColumn<int>("updateBeforeStamp");
        QTest::addColumn<bool>("comesBack");
        // updateBeforeStamp puts server a's update that many seconds before the list's stamp;
        // against a loss 601 s old, the labels count 10 s as updated since the loss and 700 s as
        // not.
        QTest::newRow("lost 601 s ago, updated since") << 600 << true << 601 << 10 << true;
        // The loss must be older than the timeout, not equal to it, for the server to return.
        QTest::newRow("lost exactly 600 s ago") << 600 << true << 600 << 10 << false;
        QTest::newRow("not updated since the loss") << 600 << true << 601 << 700 << false;
        // A server handed out but never marked lost stays out of the cycle however much time
        // passes.
        QTest::newRow("handed out, never lost") << 600 << false << 5000 << 10 << false;
        QTest::newRow("shorter timeout from settings") << 100 << true << 101 << 10 << true;
    }
    void lostServerComesBackWhenOldEnough()
    {
        QFETCH(int, statusTimeout);
        QFETCH(bool, lost);
        QFETCH(int, lossAge);
        QFETCH(int, updateBeforeStamp);
        QFETCH(bool, comesBack);
        {
            // Scoped so this settings object is synced and gone before the source reads the
            // timeout.
            ServersConnectionSettings settings;
            settings.ServerStatusRefreshMinTimeout = statusTimeout;
            settings.sync();
        }
        // A stamp a day back keeps the list's times clearly in the past of the injected clock.
        const QDateTime stamp = QDateTime::currentDateTime().addDays(-1);
        FakeHttpServer balancer;
        balancer.setResponse(list({server("a", 0.1, stamp.addSecs(-updateBeforeStamp)), server("b", 0.2)}, QString(), stamp));
        pointBalancerAt(balancer.port());
        ServersConnectionSource source;
        source.setRefreshInterval(5);
        QDateTime clock = QDateTime::currentDateTime();
        source.storage()->setClock([&clock] { return clock; });

        QCOMPARE(nextId(source), QStringLiteral("a"));
        if (lost)
            source.storage()->SetStatus("a", ConnectionLost);
        clock = clock.addSecs(lossAge);
        // Server b is handed out when a stays excluded.
        QCOMPARE(nextId(source), comesBack ? QStringLiteral("a") : QStringLiteral("b"));
        QCOMPARE(balancer.requestCount(), 2);
        // A returning server has its status reset to NoDisconnect; one that stays out keeps
        // ConnectionLost.
        QCOMPARE(source.storage()->GetStatus("a"), (lost && !comesBack) ? ConnectionLost : NoDisconnect);
        if (comesBack)
            QCOMPARE(nextId(source), QStringLiteral("b"));
    }
};

// Generates main() with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestRest)
#include "TestRest.moc"
