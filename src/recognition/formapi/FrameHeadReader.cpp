/*
 * Follows WebSocket frame boundaries in the bytes a socket buffers by peeking, without consuming
 * them, and checks that each frame from the peer sets the mask bit. seen counts the buffered bytes
 * already followed, and afterQtRead() lowers it once Qt consumes bytes. follow() gathers each
 * header byte by byte, then skips the payload by counting down payloadLeft.
 */
#include "FrameHeadReader.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

bool FrameHeadReader::look(QIODevice* socket)
{
    const qint64 buffered = socket->bytesAvailable();
    // Qt read outside its queued call, or the frame was told of: the place
    // in the stream is lost, and a guess could close a sound form.
    if (stopped || buffered < seen) {
        stopped = true;
        return true;
    }
    const qint64 fresh = buffered - seen;
    // New bytes that lie wholly inside the current payload are counted off without a peek.
    if (payloadLeft >= quint64(fresh)) {
        payloadLeft -= quint64(fresh);
    } else {
        const QByteArray bytes = socket->peek(buffered);
        if (!follow(bytes.constData() + seen, bytes.size() - seen))
            return false;
    }
    seen = buffered;
    return true;
}

void FrameHeadReader::afterQtRead(QIODevice* socket)
{
    seen = std::min(seen, socket->bytesAvailable());
}

bool FrameHeadReader::follow(const char* data, qint64 size)
{
    if (stopped)
        return true;
    for (qint64 at = 0; at < size;) {
        if (payloadLeft > 0) {
            const quint64 step = std::min(payloadLeft, quint64(size - at));
            payloadLeft -= step;
            at += qint64(step);
            continue;
        }
        head[headSize++] = uchar(data[at++]);
        if (headSize < 2)
            continue;
        // A frame without the mask bit stops all further checks and makes look() answer false.
        if (!(head[1] & 0x80)) {
            stopped = true;
            return false;
        }
        const int lengthCode = head[1] & 0x7f;
        // For code 126 the header needs 2 + 2 + 4 = 8 bytes. The length bytes 0x01 0x00 give 256
        // payload bytes, read big-endian below.
        const int lengthSize = lengthCode == 127 ? 8 : lengthCode == 126 ? 2 : 0;
        if (headSize < 2 + lengthSize + 4)
            continue;
        payloadLeft = lengthSize == 0 ? quint64(lengthCode) : 0;
        for (int i = 2; i < 2 + lengthSize; ++i)
            payloadLeft = (payloadLeft << 8) | head[i];
        headSize = 0;
    }
    return true;
}
