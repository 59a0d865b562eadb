/*
 * Wraps one QWebSocket so that every outgoing message passes through the sendText and sendBytes
 * signals. sendJson puts a value in the envelope and emits sendText; sendDataBytes emits
 * sendBytes. Both signals reach the socket through lambdas whose context is m_outlet, so sends
 * from another thread are posted there and run in order. sendWaiting delivers those posted sends
 * at once. Each write is flushed straight away, and closing falls back to abort when close throws.
 */
#include "WebSocketConnection.h"

#include "ConnectionHelper.h"
#include "Exception.h"
#include "JsonConvertable.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QWebSocket>
#include <QtDebug>

#include <exception>
#include <mutex>

WebSocketConnection::WebSocketConnection(QObject* parent, QWebSocket* socket)
    : QObject(parent)
    , m_socket(socket ? socket : new QWebSocket(QString(), QWebSocketProtocol::Version13))
    , m_outlet(new QObject(this))
{
    // Registered once per process, so that the socket error enum can travel through queued
    // connections.
    static std::once_flag registered;
    std::call_once(registered, [] { qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError"); });

    // A socket passed in is taken over too, and is deleted along with this object.
    m_socket->setParent(this);

#ifndef QT_NO_SSL
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Only the verify mode changes from the application default; WebSocketClient::onOpen reads it
    // to decide whether to ignore certificate errors.
    ssl.setPeerVerifyMode(ConnectionHelper::peerVerifyMode());
    m_socket->setSslConfiguration(ssl);
#endif

    connect(m_socket, &QWebSocket::connected, this, &WebSocketConnection::connected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
    // With the outlet as context, a send emitted in another thread is queued to it, while one from
    // the socket's own thread runs directly.
    connect(this, &WebSocketConnection::sendText, m_outlet, [this](const QString& text) { onSendText(text); });
    connect(this, &WebSocketConnection::sendBytes, m_outlet, [this](const QByteArray& bytes) { onSendBytes(bytes); });
    connect(this, &WebSocketConnection::close, this, &WebSocketConnection::onClose);
}

// The socket goes with this object as its child: a deleteLater would be lost
// when this is destroyed after its thread's event loop ended.
WebSocketConnection::~WebSocketConnection() = default;

QString WebSocketConnection::envelope(int type, const QJsonValue& value)
{
    // For example, type 3 with value 5 gives {"Data":5,"MessageType":3}, because the keys come out
    // sorted.
    const QJsonObject message{{QStringLiteral("MessageType"), type}, {QStringLiteral("Data"), value}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void WebSocketConnection::sendJson(int type, QJsonValue value)
{
    emit sendText(envelope(type, value));
}

void WebSocketConnection::sendObject(int type, QJsonValue jsonObject)
{
    sendJson(type, jsonObject);
}

void WebSocketConnection::sendData(int type, JsonConvertable* obj)
{
    if (!obj) {
        qWarning() << "WebSocketConnection::sendData: no record for message type" << type;
        return;
    }
    sendJson(type, obj->toJson());
}

void WebSocketConnection::sendDataBytes(QByteArray arr)
{
    emit sendBytes(arr);
}

void WebSocketConnection::onSendText(QString text)
{
    m_socket->sendTextMessage(text);
    // Qt would write on its way back to the event loop, which a burst of
    // frames from the peer keeps away.
    m_socket->flush();
}

void WebSocketConnection::onSendBytes(QByteArray arr)
{
    m_socket->sendBinaryMessage(arr);
    m_socket->flush();
}

void WebSocketConnection::sendWaiting()
{
    // Delivers only the queued calls waiting on the outlet, in the order they were posted, and
    // leaves other pending events alone.
    QCoreApplication::sendPostedEvents(m_outlet, QEvent::MetaCall);
}

void WebSocketConnection::onClose()
{
    qInfo() << "Webocket close called";
    try {
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    } catch (...) {
        qInfo() << "Webocket close exception, calling websocket.abort";
        m_socket->abort();
    }
}
