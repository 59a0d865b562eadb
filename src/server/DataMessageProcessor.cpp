/*
 * Decodes each server text frame as a JSON object and reads its MessageType and Data; for the six
 * known types it builds the matching record and emits one signal. Other types are only logged,
 * through a throttle, as form frames or unknown ones. Binary frames pass on unparsed as ttsSound.
 * Each text frame first asks the heap trimmer to run later for twice its character count.
 */
#include "DataMessageProcessor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaType>
#include <QtDebug>

namespace {
// Frames carry recognised text and form values: the log names a frame by its
// type and size, never by its content.
QString described(const QString& message)
{
    // Gives only the length, for example "42 characters", so no frame content reaches the log.
    return QStringLiteral("%1 characters").arg(message.size());
}
} // namespace

DataMessageProcessor::DataMessageProcessor(QObject* parent)
    : QObject(parent)
    , heapTrim(new HeapTrim(this))
{
    // Listeners in other threads get the records through queued connections.
    qRegisterMetaType<RecognitionModeInfo>("RecognitionModeInfo");
    qRegisterMetaType<TextResult>("TextResult");
    qRegisterMetaType<UserNotification>("UserNotification");
    qRegisterMetaType<ServerThemesInfo>("ServerThemesInfo");
    qRegisterMetaType<TtsStateInfo>("TtsStateInfo");
}

DataMessageProcessor::~DataMessageProcessor() = default;

void DataMessageProcessor::onTextMessageReceived(QString message)
{
    // Runs once this message and the records handed on are gone.
    heapTrim->after(qint64(message.size()) * 2);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    // A parse failure ends here, and so does valid JSON whose top level is an array or a scalar;
    // the latter is reported as the wrong top level.
    if (!document.isObject()) {
        qWarning().noquote() << "DataMessageProcessor: dropped a frame that is not a JSON object ("
                                + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("wrong top level"))
                                + "): " + described(message);
        return;
    }
    const QJsonObject envelope = document.object();
    const QJsonValue typeValue = envelope.value(QStringLiteral("MessageType"));
    // A missing or non-numeric MessageType gives 0, which no case matches, so the frame is logged
    // as unknown type 0; a missing Data gives the records an empty object.
    const int type = typeValue.toInt(0);
    const QJsonObject data = envelope.value(QStringLiteral("Data")).toObject();

    try {
        // After the unsigned cast a negative type matches no case and falls to default, which
        // tests the signed value again.
        switch (static_cast<unsigned>(type)) {
        case ModeChanged: {
            const RecognitionModeInfo info(data);
            // A mode report whose mode or state is not known emits nothing; its raw Mode and State
            // values are logged instead.
            if (!info.isKnown()) {
                qWarning().noquote() << "DataMessageProcessor: dropped a mode report with an unknown mode or state:"
                                     << data.value(QStringLiteral("Mode")) << data.value(QStringLiteral("State"));
                return;
            }
            emit modeChanged(info);
            return;
        }
        case Result:
            emit resultReceived(TextResult(data));
            return;
        case Notification:
            emit userNotified(UserNotification(data));
            return;
        case ThemeChoices:
            emit themeChoicesReceived(ServerThemesInfo(data));
            return;
        case TtsState:
            emit ttsStateReceived(TtsStateInfo(data));
            return;
        case WorkDenied:
            emit workDenied();
            return;
        default: {
            // A server can send these as fast as it likes: a few lines and a count.
            QString more;
            // When the throttle refuses a line, the frame is dropped unlogged; otherwise any text
            // the throttle puts in more ends the log line.
            if (!otherFrameLog.pass(&more))
                return;
            if (!isFormMessageType(type)) {
                qWarning().noquote() << QStringLiteral("DataMessageProcessor: dropped a frame of unknown type %1: %2")
                                            .arg(type)
                                            .arg(described(message))
                                     << more;
            } else if (isSignalConnected(QMetaMethod::fromSignal(&DataMessageProcessor::textMessageReceived))) {
                // With a receiver on textMessageReceived the line goes out at debug level; without
                // one it is logged at info.
                qDebug().noquote() << QStringLiteral("DataMessageProcessor: frame of type %1 relayed to the web form: %2")
                                          .arg(type)
                                          .arg(described(message))
                                   << more;
            } else {
                qInfo().noquote() << QStringLiteral("DataMessageProcessor: frame of type %1 for a web form, none connected: %2")
                                         .arg(type)
                                         .arg(described(message))
                                  << more;
            }
            return;
        }
        }
    } catch (const std::exception& e) {
        // A listener connected directly threw; the frame is lost, the link is not.
        qWarning().noquote() << "DataMessageProcessor: error while handling a frame: "
                                + QString::fromLocal8Bit(e.what());
    }
}

bool DataMessageProcessor::isFormMessageType(int type)
{
    // Both ends count: 200 and 218 are form types, 219 is not, and 800000 is the only one outside
    // the range.
    return (type >= 200 && type <= 218) || type == 800000;
}

void DataMessageProcessor::onBinaryMessageReceived(QByteArray message)
{
    emit ttsSound(message);
}
