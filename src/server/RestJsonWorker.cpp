/*
 * Turns a finished reply into the JSON object callers read. An oversized reply or a network error
 * becomes the standard error object, a JSON object body passes as it is, and a top-level array is
 * wrapped in one.
 */
#include "RestJsonWorker.h"

#include "Exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>

RestJsonWorker::~RestJsonWorker() = default;

QString RestJsonWorker::defaultErrorText()
{
    return QStringLiteral("Не удалось получить данные с сервера. Попробуйте выполнить запрос позднее");
}

// Error objects have the shape {"Error": {"Text", "DebugText"}, "Data": ""}. RestHttpWorker
// serializes this same object as the body of its 502 and 504 answers.
QJsonObject RestJsonWorker::createErrorResult(QString text, QString debugText)
{
    QJsonObject error;
    error.insert(QStringLiteral("Text"), text);
    error.insert(QStringLiteral("DebugText"), debugText);
    QJsonObject result;
    result.insert(QStringLiteral("Error"), error);
    result.insert(QStringLiteral("Data"), QString(QLatin1String("")));
    return result;
}

QJsonObject RestJsonWorker::createDefaultErrorResult(QString debugText)
{
    return createErrorResult(defaultErrorText(), debugText);
}

QJsonObject RestJsonWorker::createResult(QNetworkReply* reply)
{
    if (replyTooLarge())
        return createDefaultErrorResult(tooLargeText());
    // An HTTP error status also counts as a network error here, so its body is dropped in favour
    // of the error object.
    if (reply->error() != QNetworkReply::NoError)
        return createDefaultErrorResult(networkErrorText(reply->error(), reply->errorString()));

    QJsonDocument document;
    {
        // The text goes as soon as it is parsed: a list of many megabytes is not held twice.
        const QByteArray body = takeBody();
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            qDebug().noquote() << "Json parse error: \n" + QString::fromUtf8(body);
            // Malformed JSON throws instead of returning an error object, after the whole body is
            // logged at debug level.
            throw Exception(parseError.errorString());
        }
    }
    if (document.isObject())
        return document.object();
    if (document.isArray()) {
        QJsonObject wrapped;
        // For example, the body [1,2] comes back as {"non_field_data": [1,2]}.
        wrapped.insert(QStringLiteral("non_field_data"), document.array());
        return wrapped;
    }
    // Any other document yields an empty object with no Error key.
    return QJsonObject();
}
