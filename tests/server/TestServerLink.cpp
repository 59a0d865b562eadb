/*
 * Tests the client's WebSocket link against a fake recognition server: handshake cookies, proxy
 * choice, outgoing and incoming frames, limits on message size and unsent bytes, logged close
 * reasons, socket lifetime, TLS verification and the heartbeat. Each test builds its own
 * FakeRecognitionServer and client through makeClient and connectTo. init wipes the test home
 * before every test, so settings and profile files written by one test do not reach the next. The
 * heartbeat tests drive ConnectionHeartbeat with an injected clock instead of real time. Waits go
 * through TestHome::scaled so they stretch on slow machines.
 */
#include "AcceleratedClock.h"
#include "CancellationCondition.h"
#include "ClientInfoSettings.h"
#include "ConnectionHeartbeat.h"
#include "ConnectionHelper.h"
#include "CookiesSource.h"
#include "DataMessageProcessor.h"
#include "FakeHttpServer.h"
#include "FakeRecognitionServer.h"
#include "FloodingRelay.h"
#include "ProfileFile.h"
#include "RecognitionModeCommand.h"
#include "ResidentMemory.h"
#include "SelfSignedCertificate.h"
#include "SslSettings.h"
#include "SubService.h"
#include "TestHome.h"
#include "TtsParams.h"
#include "UserInfo.h"
#include "WebSocketClient.h"

#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QSemaphore>
#include <QSettings>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>

// QTest::addColumn needs a registered metatype, so proxyChoice_data can hold a proxy list in a
// column.
Q_DECLARE_METATYPE(QList<QNetworkProxy>)

namespace {
// Builds an unparented client with a fresh CookiesSource, so additional cookies set in one test
// never reach another client.
std::unique_ptr<WebSocketClient> makeClient(int connectTimeoutMs = 3000)
{
    return std::make_unique<WebSocketClient>(nullptr, connectTimeoutMs, new CookiesSource());
}

// Listens on plain ws:// first unless the server already listens; through a
// relay on `viaPort` when given.
bool connectTo(WebSocketClient& client, FakeRecognitionServer& server, bool useTls = false, quint16 viaPort = 0)
{
    // A port of 0 means the server is not listening yet. A server already set up with listenSecure
    // or listen keeps its port, which is how the TLS and relay tests skip the plain listen here.
    if (server.port() == 0 && !server.listen())
        return false;
    // Both spies exist before the open is emitted, so neither signal can fire unseen.
    QSignalSpy connected(&client, &WebSocketConnection::connected);
    QSignalSpy disconnected(&client, &WebSocketConnection::disconnected);
    // With a relay, the client dials the relay's port on the server's host instead of the server
    // itself.
    emit client.open(server.host(), viaPort != 0 ? viaPort : server.port(), useTls);
    // The wait ends on either signal, so a refused link or a failed TLS handshake returns false at
    // once. Success also needs the server to have seen the client.
    return QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); }, TestHome::scaled(5000))
        && !connected.isEmpty() && server.waitForClient();
}

// Returns the first matching cookie's value, or a marker no real value takes, so a missing cookie
// and an empty one compare differently.
QByteArray valueOf(const QList<QNetworkCookie>& cookies, const QByteArray& name)
{
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == name)
            return cookie.value();
    }
    return "<absent>";
}

// Handshake order of the eight identity cookies. They are followed by any additional cookies, then
// by the thirteen profile cookies, which gives 21 cookies with no additions.
const QStringList identityNames{"CLIENT_APP_VERSION", "CLIENT_APP_NAME", "DESKTOP_ID", "ENVIRONMENT",
                                "ACCOUNT", "HOSTNAME", "USER_DOMAIN", "USER_NAME"};
const QStringList profileNames{"REGION_CODE", "ORG_FULL_NAME", "ORG_PSRN", "ORG_OID", "ROOM", "USER",
                               "USER_SPEC", "USER_IIAN", "TIMEZONE", "MIS_TYPE", "MIS_USER", "MIS_ID",
                               "MIS_VERSION"};
} // namespace

class TestServerLink : public QObject
{
    Q_OBJECT

private slots:
    // Runs once. It fixes the application identity behind CLIENT_APP_NAME and CLIENT_APP_VERSION,
    // and sets USER so the ACCOUNT cookie has a known value.
    void initTestCase()
    {
        TestHome::useApplicationIdentity();
        qputenv("USER", "dictator");
    }

    void init()
    {
        TestHome::wipe();
        FakeHttpServer::bypassSystemProxy();
    }

    void handshakeCookies()
    {
        // The profile folder must exist before Organisation.ini can be written into it.
        QDir().mkpath(ProfileFile::folder());
        {
            // The inner scope destroys the QSettings, which writes the file before the client
            // reads it.
            QSettings organisation(QDir(ProfileFile::folder()).filePath("Organisation.ini"), QSettings::IniFormat);
            // Without a UTF-8 codec the Cyrillic value would not be stored as UTF-8, and the
            // expected %D0%AF would not hold.
            organisation.setIniCodec("UTF-8");
            // Brackets, braces, tilde and similar marks are expected to pass through unencoded.
            organisation.setValue("Organisation/Room", "1.2 (test){x}[y]~_-");
            // Semicolon, equals sign, comma and double quote would split a Cookie header, so they
            // are expected percent-encoded.
            organisation.setValue("Organisation/OrganisationOid", "a;b=c,\"d\"");
            organisation.setValue("Organisation/OrganisationFullName", QStringLiteral("Я"));
        }
        // The link never goes through a proxy when "UseProxy" is off.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        FakeRecognitionServer server;
        auto client = makeClient();
        // The additional cookie lands between the identity and the profile cookies, as the order
        // check below shows.
        client->getCookiesSource()->setAdditionalCookies({QNetworkCookie("MIS_TYPE", "form")});
        const bool connected = connectTo(*client, server);
        // The application proxy is reset before QVERIFY, because a failing QVERIFY returns at once
        // and would leave the unusable proxy on port 9 in place for later tests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        QVERIFY(connected);
        // The socket uses no proxy even though an application proxy was set during the connect.
        QCOMPARE(client->socket()->proxy().type(), QNetworkProxy::NoProxy);

        QCOMPARE(server.lastRequest().url().path(), QStringLiteral("/"));
        QCOMPARE(server.lastCookieNames(), identityNames + QStringList{"MIS_TYPE"} + profileNames);
        const QByteArray header = server.lastRequest().rawHeader("Cookie");
        QVERIFY2(header.startsWith("CLIENT_APP_VERSION=7.2.400; CLIENT_APP_NAME=Quillora Client (Linux Qt); DESKTOP_ID="),
                 header.constData());
        QCOMPARE(server.cookieValue("ROOM"), QByteArray("1.2 (test){x}[y]~_-"));
        // ; = , and " become %3B %3D %2C %22.
        QCOMPARE(server.cookieValue("ORG_OID"), QByteArray("a%3Bb%3Dc%2C%22d%22"));
        // The UTF-8 bytes of the single letter, percent-encoded.
        QCOMPARE(server.cookieValue("ORG_FULL_NAME"), QByteArray("%D0%AF"));
        // Comes from the USER variable set in initTestCase.
        QCOMPARE(server.cookieValue("ACCOUNT"), QByteArray("dictator"));
        QCOMPARE(server.cookieValue("HOSTNAME"), CookiesSource::encodeValue(UserInfo::instance()->hostName()));
        QCOMPARE(server.cookieValue("MIS_TYPE"), QByteArray("form"));
        // USER is sent even with no value behind it, as an empty cookie.
        QCOMPARE(server.cookieValue("USER"), QByteArray(""));
        // A first run stores a new upper-case id, also sent as the form user.
        const QByteArray desktopId = server.cookieValue("DESKTOP_ID");
        // Only the length and the letter case are checked; the id itself changes on each run.
        QCOMPARE(desktopId.size(), 36);
        QCOMPARE(desktopId, desktopId.toUpper());
        QCOMPARE(server.cookieValue("MIS_USER"), desktopId);
        // The id was stored: reading the settings afterwards gives back the same id.
        QCOMPARE(ClientInfoSettings().getOrCreateDesktopId().toLatin1(), desktopId);
    }

    void slowIdentityDoesNotHoldUpTheHandshake()
    {
        QSemaphore release;
        // The collector blocks on the semaphore until the test releases it, so identity collection
        // cannot finish before getCookies returns.
        CookiesSource source([&release]() -> const UserInfo* {
            release.acquire();
            return UserInfo::instance();
        }, 200);
        QElapsedTimer timer;
        timer.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("identity collection did not finish"));
        // getCookies has to return without the identity and log the warning instead of blocking.
        const QList<QNetworkCookie> cookies = source.getCookies();
        QVERIFY(timer.elapsed() < TestHome::scaled(5000));
        // All 21 names are still sent. Only their values are missing.
        QCOMPARE(cookies.size(), identityNames.size() + profileNames.size());
        // Empty, not absent: valueOf tells the two apart.
        QCOMPARE(valueOf(cookies, "HOSTNAME"), QByteArray());

        // Once released, the collector finishes away from this thread. QTRY polls until a later
        // getCookies call carries the real host name.
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(valueOf(source.getCookies(), "HOSTNAME"), CookiesSource::encodeValue(UserInfo::instance()->hostName()),
                                  TestHome::scaled(5000));
    }

    void additionalCookiesUnderConcurrentUse()
    {
        CookiesSource source;
        source.setAdditionalCookies({QNetworkCookie("MIS_TYPE", "0")});
        std::atomic<bool> stop{false};
        // The setter thread swaps the additional cookies as fast as it can, with 1 to 5 MIS_TYPE
        // cookies per round.
        std::unique_ptr<QThread> setter(QThread::create([&] {
            for (int round = 0; !stop.load(); ++round) {
                QList<QNetworkCookie> cookies;
                // round % 5 runs from 0 to 4, so the loop adds one to five cookies. For example,
                // round 7 gives i = 0, 1, 2.
                for (int i = 0; i <= round % 5; ++i)
                    cookies.append(QNetworkCookie("MIS_TYPE", QByteArray::number(i)));
                source.setAdditionalCookies(cookies);
            }
        }));
        setter->start();
        QList<int> counts;
        // Reads race the setter. A count outside the expected range would mean a half-replaced
        // list was seen.
        for (int i = 0; i < 200; ++i)
            counts.append(source.getCookies().size());
        // stop is set before wait(), since the setter loops until it sees the flag.
        stop = true;
        setter->wait();
        for (int count : counts)
            QVERIFY2(count >= 22 && count <= 26, qPrintable(QString::number(count)));
    }

    void proxyChoice_data()
    {
        QTest::addColumn<QList<QNetworkProxy>>("offered");
        QTest::addColumn<bool>("queryThrows");
        QTest::addColumn<int>("expectedType");
        QTest::addColumn<QString>("expectedHost");
        using P = QNetworkProxy;
        // With no candidates, getProxy falls back to DefaultProxy.
        QTest::newRow("nothing offered") << QList<P>{} << false << int(P::DefaultProxy) << "";
        // An offered NoProxy is not taken as such; the result is still DefaultProxy.
        QTest::newRow("no proxy") << QList<P>{P(P::NoProxy)} << false << int(P::DefaultProxy) << "";
        // SOCKS entries are passed over, and the first HTTP-type entry is chosen.
        QTest::newRow("socks then http") << QList<P>{P(P::Socks5Proxy, "s", 1080), P(P::HttpProxy, "h", 3128)} << false
                                         << int(P::HttpProxy) << "h";
        // HttpCachingProxy counts as an HTTP proxy, and only the first such entry is used.
        QTest::newRow("first of two http") << QList<P>{P(P::HttpCachingProxy, "a", 1), P(P::HttpProxy, "b", 2)} << false
                                           << int(P::HttpCachingProxy) << "a";
        // An exception from the lookup is caught, logged, and gives DefaultProxy.
        QTest::newRow("query fails") << QList<P>{} << true << int(P::DefaultProxy) << "";
    }

    void proxyChoice()
    {
        QFETCH(QList<QNetworkProxy>, offered);
        QFETCH(bool, queryThrows);
        if (queryThrows)
            QTest::ignoreMessage(QtWarningMsg, "Get proxy error: broken configuration");
        const QUrl url(QStringLiteral("wss://10.0.0.5:34000/"));
        QNetworkProxyQuery asked;
        // getProxy asks the given function for candidates. This one records the query it gets and
        // either returns the row's list or throws.
        const QNetworkProxy chosen = ConnectionHelper::getProxy(url, [&](const QNetworkProxyQuery& query) {
            asked = query;
            if (queryThrows)
                throw std::runtime_error("broken configuration");
            return offered;
        });
        // The lookup receives exactly the link's URL.
        QCOMPARE(asked.url(), url);
        QTEST(int(chosen.type()), "expectedType");
        QTEST(chosen.hostName(), "expectedHost");
    }

    void sentFrames()
    {
        FakeRecognitionServer server;
        auto client = makeClient();
        QVERIFY(connectTo(*client, server));

        // A default command is expected to serialise with empty Parameters and a null Type.
        RecognitionModeCommand command;
        TtsParams tts;
        VoiceInfo voice;
        voice.setName(QStringLiteral("v"));
        tts.setSelectedVoice(voice);
        tts.setSpeed(1.5);
        // sendData serialises an object, sendObject wraps any JSON value, and sendJson takes a
        // plain value. All of them produce the same envelope.
        client->sendData(1, &command);
        client->sendData(23, &tts);
        client->sendObject(1, QJsonValue());
        client->sendObject(27, QJsonArray{QStringLiteral("слово")});
        client->sendObject(106, QStringLiteral("text"));
        client->sendJson(120, 7);
        // The raw text is compared, so key order, number format and compact layout are all part of
        // the contract.
        const QStringList expected{
            R"({"Data":{"Parameters":{},"Type":null},"MessageType":1})",
            R"({"Data":{"SelectedVoice":{"Name":"v"},"speed":1.5},"MessageType":23})",
            R"({"Data":null,"MessageType":1})",
            R"({"Data":["слово"],"MessageType":27})",
            R"({"Data":"text","MessageType":106})",
            R"({"Data":7,"MessageType":120})"};
        QVERIFY(server.waitForMessages(expected.size()));
        // The server found each envelope well formed.
        QCOMPARE(server.envelopeErrors(), QStringList());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(server.textMessages().at(i).raw, expected.at(i));

        // Binary frames arrive byte for byte, in order.
        QByteArray large;
        // 2^18 distinct integers, 1 MiB with 4-byte ints, so a lost, reordered or truncated chunk
        // shows up.
        for (int i = 0; i < 1 << 18; ++i)
            large.append(reinterpret_cast<const char*>(&i), sizeof i);
        // Also a two-byte frame holding NUL and 0xff, and an empty frame, which must still arrive
        // as a message.
        for (const QByteArray& bytes : {large, QByteArray("\0\xff", 2), QByteArray()})
            client->sendDataBytes(bytes);
        QVERIFY(server.waitForBinaryMessages(3));
        QCOMPARE(server.binaryMessages(), (QList<QByteArray>{large, QByteArray("\0\xff", 2), QByteArray()}));

        // The heartbeat's ping is answered by the server.
        client->onPing();
        // The pong cannot have arrived yet, because the answer needs the event loop to turn.
        QVERIFY(!client->pongReceived());
        QTRY_VERIFY_WITH_TIMEOUT(client->pongReceived(), TestHome::scaled(5000));
    }

    void incomingFrames()
    {
        FakeRecognitionServer server;
        auto client = makeClient();
        QVERIFY(connectTo(*client, server));
        DataMessageProcessor* processor = client->messageProcessor();
        QSignalSpy disconnected(client.get(), &WebSocketConnection::disconnected);
        // textMessageReceived fires for every text frame, including the ones dropped as invalid,
        // which is why its count includes the garbage.
        QSignalSpy relay(processor, &DataMessageProcessor::textMessageReceived);
        QSignalSpy mode(processor, &DataMessageProcessor::modeChanged);
        QSignalSpy result(processor, &DataMessageProcessor::resultReceived);
        QSignalSpy notified(processor, &DataMessageProcessor::userNotified);
        QSignalSpy themes(processor, &DataMessageProcessor::themeChoicesReceived);
        QSignalSpy tts(processor, &DataMessageProcessor::ttsStateReceived);
        QSignalSpy denied(processor, &DataMessageProcessor::workDenied);
        QSignalSpy sound(processor, &DataMessageProcessor::ttsSound);

        QVERIFY(server.sendModeChanged(2, 1, QStringLiteral("ok")));
        QVERIFY(server.sendResult(QStringLiteral("текст"), true, QStringLiteral("cmd"), QJsonArray{QJsonObject{{"Text", "т"}}}));
        QVERIFY(server.sendNotification(QStringLiteral("m"), 3, 2));
        QVERIFY(server.sendMessage(10, QJsonObject{{"ThemeInfos", QJsonArray{QJsonObject{{"Id", "t"}}}}}));
        QVERIFY(server.sendMessage(22, QJsonObject{{"State", 0}, {"SelectedVoice", QJsonObject{{"Name", "b"}}}}));
        // Type 26 with empty data is expected to produce workDenied.
        QVERIFY(server.sendMessage(26, QJsonObject()));
        // A binary frame from the server comes out as ttsSound.
        QVERIFY(server.sendBinary(QByteArray("\x01\x02", 2)));
        // Untrusted frames are logged and dropped; the link stays up.
        const QString huge = QStringLiteral("{\"MessageType\":3,\"Data\":{\"Text\":\"") + QString(500 * 1024, QLatin1Char('z'));
        // Not JSON, not an object, a string type, a negative type, an unknown type, no type,
        // oversized, empty, and two Mode/State combinations the processor refuses.
        const QStringList garbage{"not json", "[1,2]", R"({"MessageType":"3","Data":{}})", R"({"MessageType":-3})",
                                  R"({"MessageType":999,"Data":{}})", R"({"Data":{"Text":"x"}})", huge, QString(),
                                  R"({"MessageType":2,"Data":{"Mode":2,"State":5}})", R"({"MessageType":2,"Data":{"Mode":7,"State":1}})"};
        for (const QString& frame : garbage) {
            // ignoreMessage has to come before each send, because every dropped frame logs its own
            // warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^DataMessageProcessor: dropped"));
            QVERIFY(server.sendRaw(frame));
        }
        // A type written as 3.0 is still read as 3, and array data still yields a result.
        QVERIFY(server.sendRaw(R"({"MessageType":3.0,"Data":[1,2]})"));
        // A well-formed 300 KiB result is delivered in full.
        QVERIFY(server.sendResult(QString(300 * 1024, QLatin1Char('y')), true));

        // 6 valid text frames + 10 garbage frames + 2 more = 18. The binary frame is not counted
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(relay.count(), 6 + garbage.size() + 2, TestHome::scaled(5000));
        QTRY_COMPARE_WITH_TIMEOUT(sound.count(), 1, TestHome::scaled(5000));
        // The three results come from the sends at 271, 286 and 287.
        QCOMPARE((QList<int>{mode.count(), result.count(), notified.count(), themes.count(), tts.count(), denied.count()}),
                 (QList<int>{1, 3, 1, 1, 1, 1}));
        QCOMPARE(sound.at(0).at(0).toByteArray(), QByteArray("\x01\x02", 2));
        QCOMPARE(result.at(0).at(0).value<TextResult>().text(), QStringLiteral("текст"));
        QCOMPARE(result.at(2).at(0).value<TextResult>().text().size(), 300 * 1024);
        // The notification sent with 3 and 2 carries the stop-recognition action.
        QCOMPARE(notified.at(0).at(0).value<UserNotification>().action(), NotificationActionStopRecognition);

        // A listener that throws loses its frame, not the link.
        connect(processor, &DataMessageProcessor::resultReceived, this, [](const TextResult& r) { r.toJson(); });
        QTest::ignoreMessage(QtWarningMsg, "DataMessageProcessor: error while handling a frame: Not implemented");
        QVERIFY(server.sendResult(QStringLiteral("x"), true));
        // The signal still reached the spy. The exception is caught and logged, and the frame is
        // lost.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 4, TestHome::scaled(5000));
        QCOMPARE(disconnected.count(), 0);
        QCOMPARE(client->socket()->state(), QAbstractSocket::ConnectedState);
    }

    void oversizedMessageEndsTheLink()
    {
        FakeRecognitionServer server;
        auto client = makeClient();
        QVERIFY(connectTo(*client, server));
        QSignalSpy sound(client->messageProcessor(), &DataMessageProcessor::ttsSound);
        QSignalSpy disconnected(client.get(), &WebSocketConnection::disconnected);
        // The size limit is inclusive: a message of exactly this many bytes is still delivered.
        const int limit = int(WebSocketClient::MaxIncomingMessageBytes);

        QVERIFY(server.sendBinary(QByteArray(limit, 'x')));
        // Long time-outs, because a message at the limit takes a while to transfer.
        QTRY_COMPARE_WITH_TIMEOUT(sound.count(), 1, TestHome::scaled(20000));
        QCOMPARE(sound.at(0).at(0).toByteArray().size(), limit);
        QCOMPARE(disconnected.count(), 0);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Websocket closed: a message over the limit"));
        // One byte more ends the link instead of delivering the message.
        QVERIFY(server.sendBinary(QByteArray(limit + 1, 'x')));
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TestHome::scaled(20000));
        QCOMPARE(sound.count(), 1);
        // The client closes with close code 1009, too much data.
        QTRY_COMPARE_WITH_TIMEOUT(server.lastCloseCode(), int(QWebSocketProtocol::CloseCodeTooMuchData),
                                  TestHome::scaled(5000));
        // The cause names host:port and the close code.
        QCOMPARE(client->failureCause(),
                 QStringLiteral("соединение с 127.0.0.1:%1 прервано: слишком большое сообщение (код 1009)").arg(server.port()));

        // The same client opens again with a clean cause.
        QVERIFY(connectTo(*client, server));
        QCOMPARE(client->failureCause(), QString());
    }

    // A server that makes the client answer more than it reads (Qt answers
    // pings by itself): the link is aborted at its bound on unsent bytes, the
    // memory comes back, and the client opens again. Qt makes a socket of its
    // own for each open: the bound holds on the third as on the first, after
    // an abort or after the server dropped the link.
    void floodedLinkIsCutOff_data()
    {
        QTest::addColumn<int>("clientBytes");
        QTest::addColumn<bool>("floodsFirstOpen");
        // The relay discards the client's pong answers, so it is flooded on the very first open.
        QTest::newRow("pings, answers read") << int(FloodingRelay::ClientBytes::Dropped) << true;
        // Nothing is read from the client, so its unsent bytes pile up. The first open is ended by
        // the server instead, so an abort follows a server drop.
        QTest::newRow("pings, nothing read") << int(FloodingRelay::ClientBytes::Unread) << false;
    }
    void floodedLinkIsCutOff()
    {
        QFETCH(int, clientBytes);
        QFETCH(bool, floodsFirstOpen);
        FakeRecognitionServer server;
        QVERIFY(server.listen());
        // Pings flow from the relay to the client; the client's answers go back through the relay.
        FloodingRelay relay(server.port());
        auto client = makeClient();
        // Memory baseline, taken once for all three opens.
        const qint64 startMb = ResidentMemory::megabytes();
        for (int open = 1; open <= 3; ++open) {
            QVERIFY(connectTo(*client, server, false, relay.port()));
            QCOMPARE(client->failureCause(), QString());
            // Open 2 is always ended by the server. Open 1 is too when the row does not flood it.
            // The flooded opens then each follow a different kind of ending.
            if (open == 2 || (open == 1 && !floodsFirstOpen)) {
                QSignalSpy dropped(client.get(), &WebSocketConnection::disconnected);
                server.disconnectClient();
                QVERIFY(dropped.wait(TestHome::scaled(5000)));
                continue;
            }
            QSignalSpy disconnected(client.get(), &WebSocketConnection::disconnected);
            qint64 mostMb = startMb;
            qint64 mostUnsent = 0;
            // Every 20 ms the probe records peaks of unsent bytes and resident memory. Each check
            // reads only that probe's maximum.
            QTimer probe;
            connect(&probe, &QTimer::timeout, this, [&] {
                mostUnsent = std::max(mostUnsent, client->socket()->bytesToWrite());
                mostMb = std::max(mostMb, ResidentMemory::megabytes());
            });
            probe.start(20);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Websocket aborted: more than \\d+ bytes wait to be sent"));
            // A 125-byte payload is the largest a WebSocket control frame may carry.
            const QByteArray ping = FloodingRelay::pingFrame(QByteArray(125, 'p'));
            // The same ping is sent over and over, without a set end, until relay.stop().
            relay.flood({[ping](qint64) { return ping; }, std::numeric_limits<qint64>::max(), 0, 0,
                         FloodingRelay::ClientBytes(clientBytes)});
            // Given up at once when the memory runs away (the sanitizer's quarantine grows on its own).
            QTRY_VERIFY_WITH_TIMEOUT(!disconnected.isEmpty() || (ResidentMemory::tells && mostMb > startMb + 100),
                                     TestHome::scaled(10000));
            relay.stop();
            probe.stop();
            const QString where = QStringLiteral("open %1: ").arg(open);
            // Memory checks apply only where ResidentMemory::tells. Growth of more than 100 MB
            // fails the open.
            QVERIFY2(!ResidentMemory::tells || mostMb <= startMb + 100,
                     qPrintable(where + QStringLiteral("%1 -> %2 MB").arg(startMb).arg(mostMb)));
            QCOMPARE(disconnected.count(), 1);
            // What was read when the bound was passed is answered before the abort.
            QVERIFY2(mostUnsent <= WebSocketClient::MaxUnsentBytes + WebSocketClient::ReadBufferBytes * 11 / 10,
                     qPrintable(where + QString::number(mostUnsent)));
            QCOMPARE(client->failureCause(),
                     QStringLiteral("соединение с 127.0.0.1:%1 прервано: сервер не принимает ответы клиента").arg(relay.port()));
            // After the abort, memory falls back to within 16 MB of the baseline.
            if (ResidentMemory::tells)
                QTRY_VERIFY_WITH_TIMEOUT(ResidentMemory::megabytes() <= startMb + 16, TestHome::scaled(5000));
        }
    }

    // Why a link was closed is in the log: the code and the reason Qt or the
    // server gave, never a frame's content, nor the server's line breaks.
    void closeReasonIsLogged()
    {
        FakeRecognitionServer server;
        QVERIFY(server.listen());
        FloodingRelay relay(server.port());
        auto client = makeClient();
        QSignalSpy disconnected(client.get(), &WebSocketConnection::disconnected);
        QVERIFY(connectTo(*client, server, false, relay.port()));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Websocket closed: code 1007 \\(text not in UTF-8\\): \"Invalid UTF-8[^\"]*\"$"));
        // A single text frame that starts with byte 0xff, which is not valid UTF-8.
        relay.flood({[](qint64) { return FloodingRelay::textFrame("\xff тайна"); }, 1});
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TestHome::scaled(5000));
        // The same client reconnects after the protocol error.
        QVERIFY(connectTo(*client, server, false, relay.port()));
        // The line break in the server's reason appears as a space in the log.
        QTest::ignoreMessage(QtWarningMsg, "Websocket closed: code 1011 (server error): \"перегружен вторая строка\"");
        server.disconnectClient(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("перегружен\nвторая строка"));
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 2, TestHome::scaled(5000));
    }

    void socketGoesWithItsConnection()
    {
        FakeRecognitionServer server;
        auto client = makeClient();
        QVERIFY(connectTo(*client, server));
        // QPointer turns null once the socket object is deleted.
        const QPointer<QWebSocket> socket = client->socket();
        // No event loop turns here, as when the link's thread has already ended.
        client.reset();
        QVERIFY(socket.isNull());
        // The server notices the closed link only later, hence the poll.
        QTRY_VERIFY_WITH_TIMEOUT(!server.hasClient(), TestHome::scaled(5000));
    }

    void tlsVerification()
    {
        // Self-signed, so only a client that skips verification can connect.
        const SelfSignedCertificate certificate;
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
        // Any letter case; a name that means nothing is taken as the strict one.
        for (const QString& mode : QStringList{"Strict", "strict", "Insecure", "INSECURE", "no such mode"}) {
            SslSettings settings;
            settings.SslCertificateVerification = mode;
            // sync writes the setting before the client reads it.
            settings.sync();
            FakeRecognitionServer server;
            QVERIFY(server.listenSecure(certificate.serverConfiguration()));
            auto client = makeClient();
            QSignalSpy disconnected(client.get(), &WebSocketConnection::disconnected);
            const bool connected = connectTo(*client, server, true);
            // Only "insecure", in any case, connects. Unknown names behave like strict.
            QCOMPARE(connected, mode.toLower() == "insecure");
            // A refused handshake emits disconnected; a successful one does not.
            QCOMPARE(disconnected.isEmpty(), connected);
            QCOMPARE(server.connectionCount(), connected ? 1 : 0);
        }
    }

    // Whole seconds of the clock count, and the lag must exceed 10 of them.
    void heartbeatLimit_data()
    {
        QTest::addColumn<int>("startMs");
        QTest::addColumn<QList<int>>("stepsMs");
        QTest::addColumn<bool>("timesOut");
        // Start 0.3 s, step 10.305 s: whole seconds 0 and 10 differ by 10, which does not exceed
        // 10.
        QTest::newRow("fifth step a little late") << 300 << QList<int>{10305} << false;
        // 0 s and 10 s differ by 10, so no time-out.
        QTest::newRow("10.999 s") << 0 << QList<int>{10999} << false;
        // 0 s and 11 s differ by 11, which exceeds 10.
        QTest::newRow("11 s") << 0 << QList<int>{11000} << true;
        // Only 10.1 s pass, but the whole seconds run from 0 to 11.
        QTest::newRow("second boundaries") << 900 << QList<int>{11000} << true;
        // After the jump back to -3600 s, the lag is measured from there: -3589 is 11 s later, so
        // the link times out.
        QTest::newRow("clock set back") << 0 << QList<int>{-3600000, -3595000, -3589000} << true;
        // -3591 is only 9 s after -3600, so the link stays up.
        QTest::newRow("clock set back, link alive") << 0 << QList<int>{-3600000, -3591000} << false;
    }
    void heartbeatLimit()
    {
        QFETCH(int, startMs);
        QFETCH(QList<int>, stepsMs);
        QFETCH(bool, timesOut);
        // A fixed origin in UTC, so the whole-second boundaries fall the same way on every run.
        const QDateTime origin = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        QDateTime now = origin.addMSecs(startMs);
        // The heartbeat reads time only through this function, so each step sets `now` exactly.
        ConnectionHeartbeat heartbeat(nullptr, 2000, [&now] { return now; });
        QSignalSpy timeouts(&heartbeat, &ConnectionHeartbeat::timeout);
        CancellationCondition condition;
        // initialize takes the start time that the first step is measured from.
        heartbeat.initialize();
        for (int step : stepsMs) {
            now = origin.addMSecs(step);
            heartbeat.repeatableWork(&condition);
        }
        QCOMPARE(timeouts.count(), timesOut ? 1 : 0);
        // A time-out also cancels the condition passed to repeatableWork.
        QCOMPARE(condition.isCanceled(), timesOut);
    }

    // Answers come late enough that a step sees the ping still open, but within the
    // limit: measured from the session's start alone, the link would drop.
    void heartbeat()
    {
        WebSocketClient client;
        // The 10 s limit takes 400 ms, longer under load: the answer below must come well within it.
        const double stretch = TestHome::scaled(1000) / 1000.0;
        // The clock runs 25 times fast, divided by the stretch, so the 10 s limit takes about 400
        // ms of real time.
        auto* heartbeat = new ConnectionHeartbeat(&client, 20, acceleratedClock(25 / stretch));
        std::atomic<bool> answering{true};
        // Each ping is answered 150 ms later, unless answering is off. onPong is invoked by name,
        // queued on the client.
        connect(heartbeat, &ConnectionHeartbeat::ping, &client, [&client, &answering] {
            QTimer::singleShot(150, &client, [&client, &answering] {
                if (answering)
                    QMetaObject::invokeMethod(&client, "onPong");
            });
        }, Qt::QueuedConnection);
        QSignalSpy pings(heartbeat, &ConnectionHeartbeat::ping);
        QSignalSpy timeouts(heartbeat, &ConnectionHeartbeat::timeout);
        // SubService drives the heartbeat's work every 10 ms once started.
        SubService service(heartbeat, true);
        service.setPollInterval(10);
        service.Start();
        // Six answered pings pass with no time-out, although answers come later than a single
        // check would allow.
        QTRY_VERIFY_WITH_TIMEOUT(pings.count() >= 6, TestHome::scaled(10000));
        QCOMPARE(timeouts.count(), 0);

        // The server falls silent: one time-out, and no pings while the last stays unanswered.
        answering = false;
        QElapsedTimer silence;
        silence.start();
        QTRY_COMPARE_WITH_TIMEOUT(timeouts.count(), 1, TestHome::scaled(5000));
        // The time-out may not come before about half the sped-up limit has passed.
        QVERIFY(silence.elapsed() >= 200);
        const int pingsAtTimeout = pings.count();
        // After Stop, neither pings nor time-outs may be added.
        service.Stop();
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(pings.count(), pingsAtTimeout);
    }
};

// Runs the tests with a console application and no GUI. The moc output included below is required
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestServerLink)
#include "TestServerLink.moc"
