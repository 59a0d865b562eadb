#pragma once

#include <QtGlobal>

class QIODevice;

// Follows the frame heads in what a WebSocket client sends (RFC 6455, 5.2),
// to find a frame without a mask: Qt's server takes such frames as they are.
// Qt reads the socket in a call queued after readyRead; what it has not read
// yet stays in the socket's buffer, behind the bytes already looked at here.
// Lives in the thread of the socket it follows.
class FrameHeadReader
{
public:
    // Looks at what arrived on the socket since the last look, without reading
    // it; false when a frame without a mask begins in it.
    bool look(QIODevice* socket);
    // Once Qt has read what it could, all that is left has been looked at.
    void afterQtRead(QIODevice* socket);
    // Follows the next bytes of the stream; false when a frame without a mask begins in them.
    bool follow(const char* data, qint64 size);
private:
    qint64 seen = 0;
    quint64 payloadLeft = 0;
    uchar head[14] = {};
    int headSize = 0;
    bool stopped = false;
};
