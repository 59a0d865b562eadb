/*
 * Relays one web form's WebSocket session to the recognition server through a WebSocketClient, and
 * the server's answers back to the form. The constructor takes the MIS cookies from the handshake,
 * gives them to the client's cookie source and relays the form's info; closing clears them and
 * relays a closed notice. Form text frames pass rate and backlog checks, update the dictation
 * target through applyFormMessage and go out renumbered by MessageTypeMapper. Server frames arrive
 * through proxyTextMessageReceived, are renumbered, adjusted by prepareForForm and sent to the
 * form. Once refuseForm has set refused, both directions stop.
 */
#include "WebSocketProxyServerSession.h"

#include "AsrManager.h"
#include "ClientThemeInfo.h"
#include "CookiesSource.h"
#include "DataMessageProcessor.h"
#include "ElementInfo.h"
#include "FormMetadata.h"
#include "LaunchSettings.h"
#include "LogCategories.h"
#include "MessageTypeMapper.h"
#include "ResultManager.h"
#include "TargetModeInfo.h"
#include "WebSocketClient.h"
#include "WebSocketServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>

namespace {
const QString TypeField = QStringLiteral("MessageType");
const QString DataField = QStringLiteral("Data");

struct Envelope
{
    int type = 0;
    QJsonValue data;
};

// Anything that is not a JSON object reads as type 0 with null Data.
Envelope readEnvelope(const QString& message)
{
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    Envelope envelope;
    // A MessageType sent as a JSON string reads as 0.
    envelope.type = object.value(TypeField).toInt(0);
    envelope.data = object.value(DataField);
    // Data left out becomes an explicit null, so what is relayed always carries a Data value.
    if (envelope.data.isUndefined())
        envelope.data = QJsonValue(QJsonValue::Null);
    return envelope;
}

// The handshake's MIS cookies, names matched without regard to case, each kept
// under its upper-case name with the value as sent.
QList<QNetworkCookie> misCookies(const QByteArray& cookieHeader, MISInfo* info)
{
    static const QList<QByteArray> names{"MIS_TYPE", "MIS_VERSION", "MIS_USER"};
    QList<QNetworkCookie> result;
    // Example: "mis_type = A; other=1" gives name MIS_TYPE at index 0 and value "A"; "other" is
    // skipped. A repeated name overwrites the info field and adds a second cookie.
    for (const QByteArray& pair : cookieHeader.split(';')) {
        const int equals = pair.indexOf('=');
        const QByteArray name = pair.left(equals).trimmed().toUpper();
        const int index = names.indexOf(name);
        if (index < 0)
            continue;
        // A pair with no '=' keeps an empty value.
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1).trimmed();
        // It travels on in the recognition server's handshake.
        if (std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; })) {
            // Only the name is logged, never the value.
            qCWarning(lcWebSocketServer).noquote() << "Cookie" << QString::fromLatin1(name) << "ignored: control characters";
            continue;
        }
        const QString text = QString::fromUtf8(value);
        // The index into names picks the MISInfo setter, so the order of names and of these
        // branches must match.
        if (index == 0)
            info->setTypeId(text);
        else if (index == 1)
            info->setVersion(text);
        else
            info->setUser(text);
        result.append(QNetworkCookie(name, value));
    }
    return result;
}
} // namespace

WebSocketProxyServerSession::WebSocketProxyServerSession(WebSocketClient* client, QWebSocket* socket,
                                                         ResultManager* resultManager, AsrManager* asrManager,
                                                         QObject* parent)
    : WebSocketServerSession(socket, parent)
    , client(client)
    , resultManager(resultManager)
    , asrManager(asrManager)
{
    // The server stores the handshake's Cookie header as this socket property; the request's own
    // header is only the fallback.
    const QVariant rawCookies = socket->property(WebSocketServer::RawCookieProperty);
    const QList<QNetworkCookie> cookies
        = misCookies(rawCookies.isValid() ? rawCookies.toByteArray() : socket->request().rawHeader("Cookie"), &info);
    QString more;
    if (passSessionLine(&more))
        qCInfo(lcWebSocketServer).noquote() << QStringLiteral("Form connected with %1 MIS cookies").arg(cookies.size()) << more;
    // Reported before the client check, so the manager learns of the form even with no link to the
    // server.
    if (asrManager)
        asrManager->setFormConnected(true);
    // Without a client nothing is relayed; textMessageReceived drops every frame as well.
    if (!client)
        return;
    // Server frames reach this session from here on; the connection ends with this object.
    connect(client->messageProcessor(), &DataMessageProcessor::textMessageReceived, this,
            &WebSocketProxyServerSession::proxyTextMessageReceived);
    client->getCookiesSource()->setAdditionalCookies(cookies);
    // Through the form's queue: this form's opening goes after the previous form's last messages.
    client->relayJson(MessageTypeMapper::toAsr(FormMisInfoCode), info.toJson());
}

WebSocketProxyServerSession::~WebSocketProxyServerSession() = default;

bool WebSocketProxyServerSession::passSessionLine(QString* summary)
{
    // One count for all the server's sessions: each of them lives for a moment in a flood.
    auto* server = qobject_cast<WebSocketServer*>(parent());
    // A session with no WebSocketServer parent logs every line.
    return !server || server->passSessionLine(summary);
}

void WebSocketProxyServerSession::closing()
{
    QString more;
    if (passSessionLine(&more)) {
        // The server closes with this code when a form's message passes MaxMessageSize.
        if (socket()->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            qCWarning(lcWebSocketServer).noquote() << "Form session closed: the form sent a message of more than"
                                                   << WebSocketServer::MaxMessageSize << "bytes" << more;
        else
            qCInfo(lcWebSocketServer).noquote()
                << QStringLiteral("Form session closed after %1 messages relayed").arg(relayed) << more;
    }
    if (asrManager)
        asrManager->setFormConnected(false);
    if (!client)
        return;
    // An empty list takes the form's cookies off later requests.
    client->getCookiesSource()->setAdditionalCookies({});
    client->relayJson(MessageTypeMapper::toAsr(FormClosedCode), QJsonValue(QJsonValue::Null));
}

void WebSocketProxyServerSession::refuseForm(const QString& why)
{
    // Set first, so that both message handlers return at once from here on.
    refused = true;
    QString more;
    if (passSessionLine(&more))
        qCWarning(lcWebSocketServer).noquote() << "Form closed (1008):" << why << more;
    // Qt still reads what the form sends until it answers the close: no more signals for it.
    disconnect(socket(), &QWebSocket::textMessageReceived, this, nullptr);
    disconnect(socket(), &QWebSocket::binaryMessageReceived, this, nullptr);
    // closeSocket also aborts the socket if the form never answers the close.
    WebSocketServer::closeSocket(socket(), QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too much traffic"));
    emit trafficRefused(socket()->origin());
}

void WebSocketProxyServerSession::textMessageReceived(QString message)
{
    if (isFinished() || refused || !client)
        return;
    // Checked before any parsing, so a flood costs the form server next to nothing.
    if (!messageBudget.take() || !byteBudget.take(message.size())) {
        refuseForm(QStringLiteral("more than %1 messages or %2 bytes a second")
                       .arg(MaxMessagesPerSecond)
                       .arg(MaxBytesPerSecond));
        return;
    }
    // Checked on every message, so a slow link to the server closes the form rather than growing
    // the client's queue.
    if (client->relayBacklog() > MaxRelayBacklogBytes) {
        refuseForm(QStringLiteral("more than %1 bytes wait for the link to the server").arg(MaxRelayBacklogBytes));
        return;
    }
    const Envelope envelope = readEnvelope(message);
    TargetModeInfo* target = asrManager ? asrManager->getTargetModeInfo() : nullptr;
    // With no target, Data passes on unchanged.
    const QJsonValue data = target ? applyFormMessage(envelope.type, envelope.data, target) : envelope.data;
    const int type = MessageTypeMapper::toAsr(MessageFromClientCode(envelope.type));
    QString more;
    // isDebugEnabled comes first, so the throttle is not used up while debug is off.
    if (lcWebSocketServer().isDebugEnabled() && formLog.pass(&more))
        qCDebug(lcWebSocketServer).noquote()
            << QStringLiteral("Form code %1 -> type %2, %3 bytes").arg(envelope.type).arg(type).arg(message.size()) << more;
    // An unmapped code is dropped only after its local effect on the target.
    if (type == MessageTypeMapper::None)
        return;
    client->relayJson(type, data);
    ++relayed;
}

QJsonValue WebSocketProxyServerSession::applyFormMessage(int code, const QJsonValue& data, TargetModeInfo* target)
{
    switch (code) {
    // A Data that is not a string backs up an empty element key.
    case FormElementCode: {
        const QString element = data.toString();
        target->BackupTargetElement(&element);
        break;
    }
    case FormMetadataCode: {
        const FormMetadata form(data.toObject());
        // Mode 0 means a templated form; every other value means a wizard form.
        const RecognitionMode mode
            = form.mode() == 0 ? RecognitionModeNamespace::TemplatedForm : RecognitionModeNamespace::TemplatedWizardForm;
        target->BackupTargetMode(&mode, &form, nullptr, asrManager->getSelectedTheme().id());
        break;
    }
    // The idle code's Data is replaced: 1 when voice activation is on and set as the mode, 0 when
    // the target mode is reset.
    case FormIdleModeCode:
        if (LaunchSettings().VoiceActivationEnabled) {
            const RecognitionMode mode = RecognitionModeNamespace::VoiceActivation;
            target->BackupTargetMode(&mode, nullptr, nullptr, asrManager->getSelectedTheme().id());
            return 1;
        }
        target->ResetTargetMode();
        return 0;
    case FormThemeCode:
        target->UpdateTargetTheme(ClientThemeInfo(data.toObject()).id());
        break;
    case FormSettingsCode:
        target->UpdateTargetFormSettings(data.toObject());
        break;
    case FormCommandSetCode:
        target->UpdateTargetCommandSet(data.toArray());
        break;
    // Codes with no local effect pass their Data on as sent.
    default:
        break;
    }
    return data;
}

void WebSocketProxyServerSession::proxyTextMessageReceived(QString message)
{
    // No client check is needed: only the client's processor delivers these frames.
    if (isFinished() || refused)
        return;
    Envelope envelope = readEnvelope(message);
    const int code = MessageTypeMapper::toServerMessage(MessageType(envelope.type));
    if (code == MessageTypeMapper::None)
        return;
    TargetModeInfo* target = asrManager ? asrManager->getTargetModeInfo() : nullptr;
    // prepareForForm may rewrite Data in place before it is sent.
    if (!prepareForForm(code, &envelope.data, target))
        return;
    QString more;
    if (lcWebSocketServer().isDebugEnabled() && serverLog.pass(&more))
        qCDebug(lcWebSocketServer).noquote()
            << QStringLiteral("Server type %1 -> form code %2, %3 bytes").arg(envelope.type).arg(code).arg(message.size())
            << more;
    // A form that does not read must not make the client keep everything for it.
    if (WebSocketServer::abortWhenBacklogged(socket()))
        return;
    sendJson(code, envelope.data);
}

bool WebSocketProxyServerSession::prepareForForm(int code, QJsonValue* data, TargetModeInfo* target)
{
    switch (code) {
    // These messages reach the form only while the ASR manager exists and is enabled.
    case FormAnyCode:
        return asrManager && asrManager->getEnabled();
    case FormValuedElementCode:
        // A Data that is not an object passes on untouched.
        if (data->isObject()) {
            QJsonObject element = data->toObject();
            processValuedElement(element);
            *data = element;
        }
        break;
    case FormFocusedElementCode:
        if (target) {
            const QString key = ElementInfo(data->toObject()).key();
            target->BackupTargetElement(&key);
        }
        break;
    case FormValuedElementsCode:
        // Each group that is an array has its elements formatted; any other entry is kept as sent.
        if (data->isArray()) {
            QJsonArray groups;
            for (const QJsonValue& group : data->toArray())
                groups.append(group.isArray() ? QJsonValue(processedElements(group.toArray())) : group);
            *data = groups;
        }
        break;
    case FormInterimTextCode:
        // Interim text is formatted as not final, unlike element values, which are formatted as
        // final.
        if (data->isString())
            *data = formatted(data->toString(), false);
        break;
    default:
        break;
    }
    return true;
}

QJsonArray WebSocketProxyServerSession::processedElements(const QJsonArray& elements)
{
    QJsonArray result;
    for (const QJsonValue& value : elements) {
        if (!value.isObject()) {
            result.append(value);
            continue;
        }
        QJsonObject element = value.toObject();
        processValuedElement(element);
        result.append(element);
    }
    return result;
}

void WebSocketProxyServerSession::processValuedElement(QJsonObject& element)
{
    static const QString valueField = QStringLiteral("Value");
    // A missing Type reads as 0, so such an element is formatted.
    const int type = element.value(QStringLiteral("Type")).toInt(0);
    // Only text values are formatted: a number or a list read as text would be lost.
    if ((type != 0 && type != 7) || !element.value(valueField).isString())
        return;
    element.insert(valueField, formatted(element.value(valueField).toString(), true));
}

QString WebSocketProxyServerSession::formatted(const QString& text, bool isFinal)
{
    // Without a result manager the text is returned as received.
    return resultManager ? resultManager->formatTextResult(text, isFinal) : text;
}
