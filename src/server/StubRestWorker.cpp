/*
 * Runs one HTTP request on its own QThread. The constructor creates the thread and the manager and
 * moves the worker there; restExecute then sends the request. readArrived collects the body under
 * MaxReplySize, and onExecuteFinished stores the outcome under the mutex and quits the thread. The
 * caller reads the outcome through mutex-guarded getters, then either deletes the worker after the
 * thread ends or calls abandon, after which the worker deletes itself. Subclasses choose header
 * filtering, target logging and the result's form.
 */
#include "StubRestWorker.h"

#include "ClientInfoSettings.h"
#include "ConnectionHelper.h"
#include "SingleSendBody.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace {
const QString separatorLine(59, QLatin1Char('-'));

// Web forms' requests pass through here and may carry patient data in their
// query: the log names its size only.
QString described(const QUrl& url)
{
    // "?a=1&b=2" becomes "?<7 characters>", and user info and fragment are dropped.
    const QString query = url.query(QUrl::FullyEncoded);
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
        + (query.isEmpty() ? QString() : QStringLiteral("?<%1 characters>").arg(query.size()));
}
} // namespace

StubRestWorker::StubRestWorker(const QSslConfiguration* sslConfiguration,
                               const QMap<QByteArray, QByteArray>& headers)
    : useSsl(sslConfiguration != nullptr)
    , sslConfiguration(sslConfiguration ? *sslConfiguration : QSslConfiguration())
    , manager(new QNetworkAccessManager(this))
    , workerThread(new QThread())
    , headers(headers)
{
    workerThread->setObjectName(QStringLiteral("RestWorker"));
    // Runs in the worker thread while it ends, so the manager and its replies
    // die in the thread they belong to.
    connect(workerThread, &QThread::finished, workerThread, [this] { onThreadFinished(); }, Qt::DirectConnection);
    connect(manager, &QNetworkAccessManager::sslErrors, this, &StubRestWorker::onSsslError);
    // Moved before start, so the worker's slots and its child manager run in the new thread from
    // the first event.
    moveToThread(workerThread);
    workerThread->start(QThread::InheritPriority);
}

StubRestWorker::~StubRestWorker()
{
    // Once abandoned, the thread is deleted by the deleteLater that onThreadFinished schedules.
    if (!abandoned)
        delete workerThread;
}

bool StubRestWorker::waitForFinished(int msecs)
{
    // Negative waits count as 0. The call then returns at once, true only when the thread has
    // already ended.
    return workerThread->wait(static_cast<unsigned long>(qMax(0, msecs)));
}

void StubRestWorker::abortLater()
{
    // Queued, so the abort runs in the worker thread that owns the reply.
    QMetaObject::invokeMethod(this, [this] { abortPending(); }, Qt::QueuedConnection);
}

void StubRestWorker::abandon()
{
    QMutexLocker lock(&lifeMutex);
    // lifeMutex orders this call against onThreadFinished. Whichever runs second deletes the
    // worker, so the deletion happens once.
    if (threadDone) {
        lock.unlock();
        workerThread->wait();
        delete this;
        return;
    }
    // The thread object is deleted by the event loop of the main thread, which
    // waits for the last steps of the ending thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        workerThread->moveToThread(app->thread());
    // From here on onThreadFinished may delete the worker, so the caller must not touch it again.
    abandoned = true;
}

int StubRestWorker::networkError()
{
    QMutexLocker lock(&mutex);
    return replyError;
}

int StubRestWorker::httpStatus()
{
    QMutexLocker lock(&mutex);
    return replyStatus;
}

bool StubRestWorker::resultFromReply()
{
    QMutexLocker lock(&mutex);
    return replyStored;
}

qint64 StubRestWorker::bodySize()
{
    QMutexLocker lock(&mutex);
    return bodyRead;
}

QString StubRestWorker::networkErrorText(int code, const QString& errorString)
{
    return QStringLiteral("Код: ") + QString::number(code) + QStringLiteral("\nОшибка: ") + errorString;
}

QString StubRestWorker::abortedText()
{
    return networkErrorText(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

QString StubRestWorker::tooLargeText()
{
    return QStringLiteral("The server's reply is larger than %1 bytes").arg(MaxReplySize);
}

void StubRestWorker::abortPending()
{
    QMutexLocker lock(&mutex);
    // Null before a reply exists and after it finished, so a late abort does nothing.
    if (pendingReply)
        pendingReply->abort();
}

void StubRestWorker::checkDeclaredSize(QNetworkReply* reply)
{
    // A declared length past the cap ends the reply before its body comes.
    if (!tooLarge && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxReplySize)
        abortTooLarge(reply);
}

void StubRestWorker::readArrived(QNetworkReply* reply)
{
    if (tooLarge)
        return;
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    // Written as a subtraction so that the body size plus available cannot overflow. With 100
    // bytes left under the cap, 200 arriving bytes abort the reply.
    if (available > MaxReplySize - body.size()) {
        abortTooLarge(reply);
        return;
    }
    const int before = body.size();
    body.resize(before + int(available));
    // The buffer grows for everything available, then is cut to what read returned. A failed read
    // (-1) keeps nothing new.
    body.resize(before + int(qMax<qint64>(0, reply->read(body.data() + before, available))));
    QMutexLocker lock(&mutex);
    // Only the count crosses threads; the body itself stays in the worker thread.
    bodyRead = body.size();
}

void StubRestWorker::abortTooLarge(QNetworkReply* reply)
{
    qWarning().noquote() << tooLargeText() + ": aborted";
    tooLarge = true;
    body = QByteArray();
    reply->abort();
}

QByteArray StubRestWorker::takeBody()
{
    QByteArray taken;
    // Leaves body empty, so a second take returns an empty array.
    taken.swap(body);
    return taken;
}

void StubRestWorker::onThreadFinished()
{
    // Runs in the worker thread, so the manager and the replies it owns are deleted in their own
    // thread.
    delete manager;
    manager = nullptr;
    QMutexLocker lock(&lifeMutex);
    threadDone = true;
    if (abandoned) {
        workerThread->deleteLater();
        deleteLater();
    }
}

void StubRestWorker::quitThread()
{
    workerThread->quit();
}

void StubRestWorker::failWithCurrentException()
{
    QString errorText;
    try {
        // Rethrows the exception being handled, so this may only be called from within a catch
        // block.
        throw;
    } catch (const std::exception& e) {
        errorText = QString::fromUtf8(e.what());
        qWarning().noquote() << QStringLiteral("Request error: ") + errorText;
    } catch (...) {
        qWarning().noquote() << "Unknown request error!";
    }
    QMutexLocker lock(&mutex);
    // Exceptions not derived from std::exception leave the error text empty.
    storeDefaultError(errorText);
}

// The base worker passes every header and logs the full target; RestHttpWorker overrides both.
bool StubRestWorker::passesHeader(const QByteArray&) const
{
    return true;
}

bool StubRestWorker::logsTarget() const
{
    return true;
}

void StubRestWorker::restExecute(QString url, Method httpMethod, QByteArray data,
                                 QMap<QString, QString> const& parameters)
{
    try {
        qInfo().noquote() << separatorLine;
        qInfo().noquote() << "SSL build Version: " + QSslSocket::sslLibraryBuildVersionString();
        qInfo().noquote() << "SSL runtime Version: " + QSslSocket::sslLibraryVersionString();
        qInfo().noquote() << QStringLiteral("SSL support: ")
                + (QSslSocket::supportsSsl() ? QStringLiteral("true") : QStringLiteral("false"));
        qInfo().noquote() << separatorLine;

        QUrl requestUrl(url, QUrl::TolerantMode);
        if (!parameters.isEmpty()) {
            QUrlQuery query;
            for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
                query.addQueryItem(it.key(), it.value());
            // Replaces any query already in the URL.
            requestUrl.setQuery(query);
        }

        QNetworkRequest request(requestUrl);
        // Set before the custom headers, so a custom Content-Type replaces it.
        request.setRawHeader("Content-Type", "application/json");
        if (useSsl)
            request.setSslConfiguration(sslConfiguration);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
            if (passesHeader(it.key()))
                request.setRawHeader(it.key(), it.value());
        }

        if (ClientInfoSettings().UseProxy)
            manager->setProxy(ConnectionHelper::getProxy(requestUrl));
        else
            manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

        // When the target is not logged, the info lines show only the path's length, and the full
        // target appears at debug level only.
        const QString target = logsTarget()
            ? described(requestUrl)
            : QStringLiteral("(path of %1 characters)")
                  .arg(requestUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).size());
        if (!logsTarget())
            qDebug().noquote() << "Request target: " + described(requestUrl);
        // pendingReply is written under the mutex that abortPending takes.
        QMutexLocker lock(&mutex);
        QNetworkReply* reply = nullptr;
        switch (httpMethod) {
        case POST: {
            qInfo().noquote() << "POST REQUEST " + target + "\n";
            auto* body = new SingleSendBody(data);
            reply = manager->post(request, body);
            // Parented to the reply, so the body goes when the reply is deleted.
            body->setParent(reply);
            break;
        }
        case PUT:
            qInfo().noquote() << "PUT REQUEST " + target + "\n";
            reply = manager->put(request, data);
            break;
        case GET:
        // Any other method is sent as GET.
        default:
            qInfo().noquote() << "GET REQUEST " + target + "\n";
            reply = manager->get(request);
            break;
        }
        pendingReply = reply;
        // The network layer reads no further than its buffer until the worker
        // reads, and the worker reads each piece as it comes, so the reply
        // costs the cap and no more, however fast it is sent. A request with a
        // body starts only on the next turn of the event loop, and a size set
        // before that never reaches the network layer's thread: set again then.
        reply->setReadBufferSize(ReadBufferBytes);
        QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(ReadBufferBytes); }, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { checkDeclaredSize(reply); });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readArrived(reply); });
        connect(reply, &QNetworkReply::finished, this, &StubRestWorker::onExecuteFinished);
        // Returning keeps the thread's event loop running until the reply finishes.
        return;
    } catch (...) {
        failWithCurrentException();
    }
    // A request that failed before it was sent ends the thread at once.
    quitThread();
}

void StubRestWorker::onExecuteFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // A last read picks up bytes that arrived together with the finish.
    readArrived(reply);
    try {
        QMutexLocker lock(&mutex);
        replyError = reply->error();
        replyStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        storeResult(reply);
        // A result is stored for every reply, but only an error-free reply counts as a result from
        // the reply.
        replyStored = replyError == QNetworkReply::NoError;
        pendingReply = nullptr;
    } catch (...) {
        failWithCurrentException();
    }
    {
        QMutexLocker lock(&mutex);
        // Cleared again for the case where the try block threw before it could clear the pointer.
        pendingReply = nullptr;
    }
    reply->deleteLater();
    // waitForFinished returns once the thread ends.
    quitThread();
}

void StubRestWorker::onSsslError(QNetworkReply*, QList<QSslError> const& errors)
{
    QSslCertificate lastPrinted;
    for (const QSslError& error : errors) {
        const QSslCertificate certificate = error.certificate();
        if (!certificate.isNull() && certificate.isSelfSigned())
            qWarning() << "Self signed SSL certificate";
        qWarning().noquote() << QStringLiteral("SSL error: ") + error.errorString() + "\n";
        // A certificate is printed once for each run of consecutive errors that share it.
        if (certificate != lastPrinted) {
            lastPrinted = certificate;
            qDebug().noquote() << certificate.toText() + "\n";
        }
    }
}
