/*
 * Checks how LoopbackPeerOwner finds the user owning the other end of a loopback TCP connection.
 * ownerInTable gives fixed tcp and tcp6 table texts to findIn and compares the uid it returns, or
 * -1 for none, with each row's expectation. ownerOfRealConnection opens a real loopback connection
 * inside the test process and expects ofSocket and fromTables both to name the effective user. It
 * then points fromTables at a temporary directory holding a long hand-written tcp table, and at a
 * missing directory, whose failure must be explained in the why text.
 */
#include "LoopbackPeerOwner.h"

#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

using Endpoint = LoopbackPeerOwner::Endpoint;
using Table = LoopbackPeerOwner::Table;
// Both types are registered with the meta-type system so QTest can keep them in data columns and
// QFETCH can read them back.
Q_DECLARE_METATYPE(Table)
Q_DECLARE_METATYPE(Endpoint)

namespace {
// As a little-endian kernel prints them: a listener on 127.0.0.1:40000 (9C40),
// the accepted end of a connection from port 54321 (D431) owned by the server's
// user, the peer's end owned by another, and a closed connection's leftover.
const char Tcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:9C40 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 7000 1 0 100 0 0 10 0\n"
    "   1: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 7001 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:9C40 01 00000000:00000000 00:00000000 00000000 65534        0 7002 1 0 20 4 30 10 -1\n"
    "   3: 0200007F:D431 0100007F:9C40 06 00000000:00000000 03:000014FC 00000000     0        0 0 3 0";
// An IPv6 connection on ::1 and an IPv4 peer through an IPv6 socket (::ffff:127.0.0.1).
const char Tcp6[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:D432 00000000000000000000000001000000:9C41 01 00000000:00000000 "
    "00:00000000 00000000  1001        0 8001 1 0 20 4 30 10 -1\n"
    "   1: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:9C40 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 8002 1 0 20 4 30 10 -1\n";

// Builds an Endpoint from a textual address, so rows can give IPv4, IPv6 and v4-mapped forms the
// same way.
Endpoint endpoint(const char* address, quint16 port)
{
    return {QHostAddress(QString::fromLatin1(address)), port};
}
} // namespace

class TestLoopbackPeerOwner : public QObject
{
    Q_OBJECT

private slots:
    void ownerInTable_data();
    void ownerInTable();
    void ownerOfRealConnection();
};

// peer is the connecting side and local is the server's side. The expected owner comes from the
// table line whose local end is the peer and whose remote end is the server. In the first row, the
// accepted end (uid 1000) has the same two ports the other way round, so 65534 from the peer's
// line is expected.
void TestLoopbackPeerOwner::ownerInTable_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<Endpoint>("peer");
    QTest::addColumn<Endpoint>("local");
    QTest::addColumn<int>("owner");

    const Endpoint server = endpoint("127.0.0.1", 40000);
    QTest::newRow("the peer's end, not the accepted one") << Table::Tcp << endpoint("127.0.0.1", 54321) << server << 65534;
    QTest::newRow("a v4-mapped peer address") << Table::Tcp << endpoint("::ffff:127.0.0.1", 54321) << server << 65534;
    QTest::newRow("TIME_WAIT names no owner") << Table::Tcp << endpoint("127.0.0.2", 54321) << server << -1;
    QTest::newRow("another server port") << Table::Tcp << endpoint("127.0.0.1", 54321) << endpoint("127.0.0.1", 40001) << -1;
    QTest::newRow("IPv6 on ::1") << Table::Tcp6 << endpoint("::1", 54322) << endpoint("::1", 40001) << 1001;
    QTest::newRow("an IPv4 peer's IPv6 socket") << Table::Tcp6 << endpoint("127.0.0.1", 54321) << server << 1002;
    // A v6 peer is looked for only in the table it was asked about, so the tcp text yields
    // nothing.
    QTest::newRow("an IPv6 peer in the IPv4 table") << Table::Tcp << endpoint("::1", 54322) << endpoint("::1", 40001) << -1;
}

void TestLoopbackPeerOwner::ownerInTable()
{
    QFETCH(Table, table);
    QFETCH(Endpoint, peer);
    QFETCH(Endpoint, local);
    QFETCH(int, owner);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        QSKIP("The sample tables are as a little-endian kernel prints them");
    const QByteArray text = table == Table::Tcp ? QByteArray(Tcp) : QByteArray(Tcp6);
    // findIn takes the text with its length and returns an empty optional when no line matches,
    // which is mapped to -1 here.
    const std::optional<uint> found = LoopbackPeerOwner::findIn(text.constData(), text.size(), table, peer, local);
    QCOMPARE(found ? int(*found) : -1, owner);
}

void TestLoopbackPeerOwner::ownerOfRealConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* accepted = server.nextPendingConnection();
    QString why;
    // The test process owns both ends, so its effective uid is expected from the descriptor lookup
    // and from the real tables alike.
    const std::optional<uint> user(::geteuid());
    QCOMPARE(LoopbackPeerOwner::ofSocket(accepted->socketDescriptor(), &why), user);
    QCOMPARE(LoopbackPeerOwner::fromTables(accepted->socketDescriptor(), &why), user);

    // A table of many pieces, read to its end.
    QTemporaryDir procNet;
    QFile table(procNet.filePath(QStringLiteral("tcp")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    // Index 2 of the split sample is the accepted end's line, which cannot match this connection's
    // peer. Two thousand copies push the matching line roughly 300 KB into the file.
    const QByteArray filler = QByteArray(Tcp).split('\n').at(2);
    for (int i = 0; i < 2000; ++i)
        table.write(filler + '\n');
    // The one matching line: local end is the peer's port and remote end is the server's port,
    // each as four upper-case hex digits, and uid 4242 is in the same column as in the samples. It
    // has no trailing newline, so the last line must be read too.
    table.write(QStringLiteral("  9: 0100007F:%1 0100007F:%2 01 0:0 0:0 0 4242 0 1")
                    .arg(accepted->peerPort(), 4, 16, QLatin1Char('0'))
                    .arg(server.serverPort(), 4, 16, QLatin1Char('0'))
                    .toUpper()
                    .toLatin1());
    table.close();
    // The third argument replaces the directory the tcp tables are read from.
    QCOMPARE(LoopbackPeerOwner::fromTables(accepted->socketDescriptor(), &why, procNet.path()), std::optional<uint>(4242));

    // Without the tables, no owner, and why.
    QCOMPARE(LoopbackPeerOwner::fromTables(accepted->socketDescriptor(), &why, QStringLiteral("/nonexistent")), std::nullopt);
    // The reason names the file that could not be read, followed by a colon.
    QVERIFY2(why.contains(QLatin1String("/nonexistent/tcp: ")), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestLoopbackPeerOwner)
#include "TestLoopbackPeerOwner.moc"
