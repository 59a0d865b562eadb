#include "FrameHeadReader.h"

#include <QtTest>

#include <QBuffer>

namespace {
// A client frame of `length` payload bytes, its length in the given form (7, 16 or 64 bits).
QByteArray frame(bool masked, int lengthBits, quint64 length)
{
    QByteArray bytes(1, char(0x82));
    const char mask = masked ? char(0x80) : 0;
    if (lengthBits == 7) {
        bytes += char(mask | length);
    } else {
        const int size = lengthBits / 8;
        bytes += char(mask | (size == 2 ? 126 : 127));
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
            bytes += char((length >> shift) & 0xff);
    }
    if (masked)
        bytes += QByteArray(4, '\x5a');
    // Payload bytes that would read as an unmasked head if taken for one.
    return bytes + QByteArray(int(length), '\x01');
}
} // namespace

class TestFrameHeadReader : public QObject
{
    Q_OBJECT

private slots:
    void unmaskedFrameFound_data();
    void unmaskedFrameFound();
    void looksOnlyAtWhatQtHasNotRead();
};

void TestFrameHeadReader::unmaskedFrameFound_data()
{
    QTest::addColumn<int>("lengthBits");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<int>("piece");

    for (int piece : {1, 3, 1 << 20}) {
        QTest::addRow("7-bit length, pieces of %d", piece) << 7 << quint64(125) << piece;
        QTest::addRow("16-bit length, pieces of %d", piece) << 16 << quint64(300) << piece;
        QTest::addRow("64-bit length, pieces of %d", piece) << 64 << quint64(70000) << piece;
    }
}

// However the stream is cut, masked frames pass and the first unmasked one is found where it begins.
void TestFrameHeadReader::unmaskedFrameFound()
{
    QFETCH(int, lengthBits);
    QFETCH(quint64, length);
    QFETCH(int, piece);
    const QByteArray masked = frame(true, lengthBits, length) + frame(true, 7, 0) + frame(true, lengthBits, length);
    const QByteArray stream = masked + frame(false, 7, 2);
    FrameHeadReader reader;
    int at = 0;
    bool passed = true;
    for (; at < stream.size() && passed; at += piece)
        passed = reader.follow(stream.constData() + at, std::min(piece, stream.size() - at));
    QVERIFY(!passed);
    // Found in the piece holding the unmasked frame's second byte, not before.
    QCOMPARE((at - piece) / piece, (masked.size() + 1) / piece);
}

void TestFrameHeadReader::looksOnlyAtWhatQtHasNotRead()
{
    QByteArray bytes = frame(true, 16, 1000);
    QBuffer socket(&bytes);
    QVERIFY(socket.open(QIODevice::ReadOnly));
    FrameHeadReader reader;
    QVERIFY(reader.look(&socket));
    // Qt reads half the frame; the rest and an unmasked frame arrive.
    socket.read(500);
    reader.afterQtRead(&socket);
    bytes += frame(false, 7, 4);
    QVERIFY(!reader.look(&socket));

    // Bytes read by Qt before they were looked at: the place is lost, nothing is closed on a guess.
    QByteArray other = frame(true, 7, 10);
    QBuffer lost(&other);
    QVERIFY(lost.open(QIODevice::ReadOnly));
    FrameHeadReader guessless;
    QVERIFY(guessless.look(&lost));
    lost.read(other.size());
    other += frame(false, 7, 4);
    QVERIFY(guessless.look(&lost));
}

QTEST_APPLESS_MAIN(TestFrameHeadReader)
#include "TestFrameHeadReader.moc"
