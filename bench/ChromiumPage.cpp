/*
 * Writes a page with one autofocused textarea into a temporary folder, starts Chromium in app mode
 * on it with a remote debugging port, and waits until both its X window and the port file exist.
 * It then asks the port's HTTP list for the page's WebSocket URL and connects a socket to it.
 * length() and text() read the textarea through evaluate(), which sends Runtime.evaluate over that
 * socket and waits for the reply carrying its id. start() must succeed first, because the socket
 * does not exist before it.
 */
#include "ChromiumPage.h"

#include "X11Windows.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

namespace {
// The literal BUSY is replaced by true or false in start(). Every input event stamps
// window.lastChange with Date.now(), and on a busy page it also sets the title.
const char* page = R"(<html><head><title>page</title></head><body>
<textarea id="t" autofocus style="width:90%;height:90%"></textarea>
<script>
var changes = 0; window.lastChange = 0;
document.getElementById('t').addEventListener('input', function () {
  window.lastChange = Date.now();
  if (BUSY) document.title = 'typed ' + (++changes);
});
</script></body></html>)";

// Waits for the reply, the event loop turning; the body, empty on failure.
QByteArray waitFor(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply still unfinished after 5 s counts as a failure. Its empty body parses to an empty
    // array, so the caller simply tries again.
    const QByteArray body = reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}
} // namespace

ChromiumPage::ChromiumPage() = default;

ChromiumPage::~ChromiumPage()
{
    // The socket is closed before the browser's process group is ended.
    debugger.reset();
    process.endGroup();
    process.waitForFinished(5000);
}

QString ChromiumPage::browser()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

bool ChromiumPage::start(bool busyPage, QString* error)
{
    QFile file(profile.filePath(QStringLiteral("page.html")));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(QByteArray(page).replace("BUSY", busyPage ? "true" : "false"));
    file.close();
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(browser(), {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--user-data-dir=") + profile.filePath(QStringLiteral("profile")),
                              QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--remote-allow-origins=*"),
                              QStringLiteral("--app=file://") + file.fileName()});
    const QString portFile = profile.filePath(QStringLiteral("profile/DevToolsActivePort"));
    const auto found = [&] {
        // The width test passes over Chromium's small windows and keeps the app window. The
        // process id ties the window to this browser and not to another one.
        const auto shown = X11Windows::find([this](const X11Windows::Window& w) {
            return w.className == QLatin1String("Chromium") && w.pid == process.processId() && w.viewable
                && w.geometry.width() > 100;
        });
        windowId = shown ? shown->id : 0;
        // Both are needed: the window shows that the page is up, and the file holds the port the
        // browser chose for --remote-debugging-port=0.
        return windowId != 0 && QFile::exists(portFile);
    };
    if (!process.waitForStarted(10000) || !QTest::qWaitFor(found, 30000)) {
        *error = QStringLiteral("Chromium showed no window: ") + QString::fromLocal8Bit(process.readAll().right(2000));
        return false;
    }
    QFile ports(portFile);
    ports.open(QIODevice::ReadOnly);
    // The chosen port is on the file's first line.
    const int port = ports.readLine().trimmed().toInt();
    QNetworkAccessManager network;
    QString socketUrl;
    // Up to 50 tries, 100 ms apart, each of which may wait up to 5 s for the reply. When several
    // targets are pages, the last one listed wins.
    for (int attempt = 0; attempt < 50 && socketUrl.isEmpty(); ++attempt) {
        const QJsonArray targets =
            QJsonDocument::fromJson(waitFor(network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))))))
                .array();
        for (const QJsonValue& target : targets) {
            if (target.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
                socketUrl = target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
        }
        if (socketUrl.isEmpty())
            QTest::qWait(100);
    }
    debugger.reset(new QWebSocket);
    QEventLoop loop;
    QObject::connect(debugger.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    debugger->open(QUrl(socketUrl));
    loop.exec();
    // A length of 0 or more means the page evaluated the script, so the textarea exists.
    if (debugger->state() != QAbstractSocket::ConnectedState || !QTest::qWaitFor([this] { return length() >= 0; }, 10000)) {
        *error = QStringLiteral("The page's debugging port did not answer");
        return false;
    }
    return true;
}

QString ChromiumPage::evaluate(const QString& expression)
{
    // Ids keep growing, so a late reply to an earlier request that timed out is skipped by the id
    // check.
    const int id = ++nextId;
    QString result;
    bool answered = false;
    QEventLoop loop;
    const auto connection = QObject::connect(debugger.get(), &QWebSocket::textMessageReceived, &loop, [&](const QString& message) {
        const QJsonObject reply = QJsonDocument::fromJson(message.toUtf8()).object();
        if (reply.value(QStringLiteral("id")).toInt() != id)
            return;
        // Both expressions build a string, so the value read here is always a string.
        result = reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toString();
        answered = true;
        loop.quit();
    });
    const QJsonObject request{{QStringLiteral("id"), id},
                              {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
                              {QStringLiteral("params"), QJsonObject{{QStringLiteral("expression"), expression},
                                                                     {QStringLiteral("returnByValue"), true}}}};
    debugger->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The loop runs only if the reply has not already arrived.
    if (!answered)
        loop.exec();
    QObject::disconnect(connection);
    return answered ? result : QString();
}

int ChromiumPage::length(qint64* lastChangeMs)
{
    const QStringList answer =
        evaluate(QStringLiteral("document.getElementById('t').value.length + ' ' + window.lastChange")).split(' ');
    if (answer.size() != 2)
        return -1;
    if (lastChangeMs)
        *lastChangeMs = answer[1].toLongLong();
    return answer[0].toInt();
}

QString ChromiumPage::text(qint64* lastChangeMs)
{
    // The timestamp comes first because the text may itself contain spaces, so only the first
    // space is taken as the separator.
    const QString answer = evaluate(QStringLiteral("window.lastChange + ' ' + document.getElementById('t').value"));
    const int space = answer.indexOf(' ');
    if (space < 0)
        return QString();
    if (lastChangeMs)
        *lastChangeMs = answer.left(space).toLongLong();
    return answer.mid(space + 1);
}
