/*
 * Hands a socket whose answer is written to an object parented to it, so the object goes when the
 * socket is deleted. The constructor starts the write timeout and then calls both handlers once
 * itself, because bytes that arrived earlier, or an answer already sent, raise no later signal.
 * Once nothing is left to write, the sending side is shut down and the timer restarts with
 * lingerMs. The first of timeout, drain limit, disconnect or error deletes the socket.
 */
#include "LingeringClose.h"

#include <QTcpSocket>

#include <sys/socket.h>

void LingeringClose::start(QTcpSocket* socket, int writeTimeoutMs, int lingerMs)
{
    new LingeringClose(socket, writeTimeoutMs, lingerMs);
}

LingeringClose::LingeringClose(QTcpSocket* socket, int writeTimeoutMs, int lingerMs)
    : QObject(socket)
    , socket(socket)
    , lingerMs(lingerMs)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &LingeringClose::onTimeout);
    connect(socket, &QTcpSocket::bytesWritten, this, &LingeringClose::onBytesWritten);
    connect(socket, &QTcpSocket::readyRead, this, &LingeringClose::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    timer.start(writeTimeoutMs);
    onReadyRead();
    onBytesWritten();
}

void LingeringClose::onBytesWritten()
{
    if (halfClosed || socket->bytesToWrite() > 0)
        return;
    halfClosed = true;
    if (socket->state() != QAbstractSocket::ConnectedState || ::shutdown(int(socket->socketDescriptor()), SHUT_WR) != 0) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Restarting replaces the write timeout, so lingerMs counts from the half-close.
    timer.start(lingerMs);
}

void LingeringClose::onReadyRead()
{
    drained += socket->skip(socket->bytesAvailable());
    // A peer that goes on sending gains nothing from it.
    if (drained > MaxDrainedBytes)
        onTimeout();
}

void LingeringClose::onTimeout()
{
    timer.stop();
    socket->abort();
    socket->deleteLater();
}
