/*
 * Drives the word-list view model against a loopback connection and a fake recognition server. The
 * tests check which text the model accepts, what ends up in the stored list and its file, which
 * messages the server receives, and which notifications or close questions the user sees. init
 * builds a quiet connection, waits for Ready and seeds two words. It waits until the server has
 * that list before creating and loading the model, so every test starts from the same state.
 * sentBy brackets an action with a marker message. cleanup drops the model before the link it was
 * built from.
 */
#include "AsrManager.h"
#include "ConnectionManager.h"
#include "ConnectionManagerSettings.h"
#include "KivaroViewModel.h"
#include "LocalKivaroManager.h"
#include "LoopbackConnection.h"
#include "TestHome.h"
#include "WebSocketClient.h"
#include "WebSocketWorker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include <memory>

namespace {
// Message type sent after an action: messages arrive in order on the one link, so receiving it
// means everything the action sent has already arrived.
const int Marker = 4242;

// Reads the whole file; when the open fails, readAll yields an empty array.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Answers Cancel to every question box that comes up while it lives, and remembers that one came.
class CancelQuestions : public QObject
{
public:
    // Polls every 20 ms, so a modal box opened by a blocking call is still found while that call's
    // own event loop runs.
    CancelQuestions() { startTimer(20); }
    bool asked = false;

protected:
    void timerEvent(QTimerEvent*) override
    {
        // Only a modal message box is answered; any other modal widget is left alone.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::Cancel)->click();
        }
    }
};
} // namespace

// The word-list window's model over the recognition link to a fake server:
// what is stored, what the server receives, what the user is told.
class TestKivaroViewModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void save_data();
    void save();
    void failedSaveIsReported();
    void listTooLargeIsNeitherShownNorReplaced();
    void closing_data();
    void closing();

private:
    // The message types the server got for an apply, up to a marker sent after it.
    QList<int> sentBy(const std::function<void()>& action);

    std::unique_ptr<LoopbackConnection> link;
    FakeRecognitionServer* server = nullptr;
    LocalKivaroManager* words = nullptr;
    std::unique_ptr<KivaroViewModel> model;
};

void TestKivaroViewModel::init()
{
    TestHome::useApplicationIdentity();
    TestHome::wipe();
    ConnectionManagerSettings quiet;
    quiet.QuietConnectionEnabled = true;
    quiet.sync();
    link = std::make_unique<LoopbackConnection>();
    server = link->addServer();
    link->offerServers({link->entry(QStringLiteral("A"), server->port())});
    link->build(1000);
    link->start();
    QVERIFY(link->waitForState(ConnectionManager::Ready));
    words = link->worker()->localKivaroManager();
    // The seed is the same two words in every test.
    QVERIFY(words->UpdateWords({"старое", "слово"}));
    const QJsonArray initial{"старое", "слово"};
    const auto lastList = [this] {
        const auto sent = server->messagesOfType(LocalKivaroManager::MessageType);
        return sent.isEmpty() ? QJsonValue() : sent.last().data.toObject().value(QStringLiteral("Words"));
    };
    // Waiting for the seed to reach the server keeps this send from landing inside a later sentBy
    // window and spoiling its list of types.
    QTRY_COMPARE_WITH_TIMEOUT(lastList(), QJsonValue(initial), TestHome::scaled(5000));
    model = std::make_unique<KivaroViewModel>(link->worker()->asrManager(), words);
    model->onLoad();
    // Loading shows the stored words joined by line breaks, which is the exact text the
    // "unchanged" rows reuse.
    QCOMPARE(model->get_KivaroWords()->get_Text(), QStringLiteral("старое\nслово"));
}

void TestKivaroViewModel::cleanup()
{
    // The model was built from the link's worker managers, so it is released first.
    model.reset();
    link.reset();
}

QList<int> TestKivaroViewModel::sentBy(const std::function<void()>& action)
{
    // Cleared first, so only what the action and the marker send is read below.
    server->clearReceived();
    action();
    link->worker()->wsClient()->sendJson(Marker, QJsonValue());
    // A result of {-1} means the marker never arrived in time, and it fails any comparison the
    // callers make.
    if (!QTest::qWaitFor([this] { return !server->messagesOfType(Marker).isEmpty(); }, TestHome::scaled(5000)))
        return {-1};
    QList<int> types;
    // Types are collected in arrival order up to the marker, so comparing with {MessageType, 1}
    // checks the order as well as the content.
    for (const FakeRecognitionServer::Message& message : server->textMessages()) {
        if (message.type == Marker)
            break;
        types << message.type;
    }
    return types;
}

void TestKivaroViewModel::save_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("error");

    // Error text the field must show for any refused input.
    const QString refused = "Допустимы только русские слова и разделители: пробелы, перенос строки, точки и запятые";
    QTest::newRow("comma and blank, full stop and line end")
        << "аорта, вена.\r\nЁлка" << QStringList{"аорта", "вена", "Ёлка"} << "";
    QTest::newRow("empty list") << "" << QStringList{} << "";
    // Refused text leaves the seeded list and file as they were.
    QTest::newRow("digit attached") << "аорта1" << QStringList{"старое", "слово"} << refused;
    // Same text as loaded: applying succeeds but sends nothing and tells the user nothing.
    QTest::newRow("unchanged") << "старое\nслово" << QStringList{"старое", "слово"} << "";
}

void TestKivaroViewModel::save()
{
    QFETCH(QString, text);
    QFETCH(QStringList, stored);
    QFETCH(QString, error);
    // Taken before set_Text, so it compares against the text that onLoad put in the field.
    const bool unchanged = text == model->get_KivaroWords()->get_Text();
    QSignalSpy canSave(model.get(), &KivaroViewModel::changed_CanSave);
    QSignalSpy told(model.get(), &KivaroViewModel::notifyUser);
    model->get_KivaroWords()->set_Text(text);
    QCOMPARE(model->get_KivaroWords()->get_Error(), error);
    QCOMPARE(model->get_CanSave(), error.isEmpty());
    // CanSave is already true after loading, so only a refusal changes it and emits exactly once.
    QCOMPARE(canSave.count(), error.isEmpty() ? 0 : 1);

    bool applied = false;
    const QList<int> sent = sentBy([&] { applied = model->applyCommand(); });
    QCOMPARE(applied, error.isEmpty());
    // For the "unchanged" row, error is empty and unchanged is true, so saves is false: nothing is
    // sent, no notice is shown, and the file still holds the seed.
    const bool saves = error.isEmpty() && !unchanged;
    // The list, then the request that stops a running dictation.
    QCOMPARE(sent, saves ? (QList<int>{LocalKivaroManager::MessageType, 1}) : QList<int>{});
    QCOMPARE(told.count(), saves ? 1 : 0);
    if (saves) {
        const auto notification = told.first().first().value<UserNotification>();
        QCOMPARE(notification.message(), QStringLiteral("Список слов успешно обновлён."));
        QCOMPARE(notification.type(), NotificationTypeInformation);
        const QJsonArray received = server->messagesOfType(LocalKivaroManager::MessageType).first().data.toObject()
                                        .value(QStringLiteral("Words")).toArray();
        QCOMPARE(received.toVariantList(), QVariant(stored).toList());
    }
    QCOMPARE(words->GetWords(), stored);
    // Each word is stored on its own line ending in a line feed; an empty list leaves an empty
    // file.
    QCOMPARE(contentOf(words->filePath()), stored.isEmpty() ? QByteArray() : (stored.join('\n') + '\n').toUtf8());
}

void TestKivaroViewModel::failedSaveIsReported()
{
    // Root ignores permissions: a folder in the file's place refuses the write for anyone.
    QVERIFY(QFile::remove(words->filePath()));
    QVERIFY(QDir().mkpath(words->filePath()));
    const QByteArray before = contentOf(words->filePath());

    QSignalSpy told(model.get(), &KivaroViewModel::notifyUser);
    model->get_KivaroWords()->set_Text(QStringLiteral("новое"));
    bool applied = true;
    const QList<int> sent = sentBy([&] { applied = model->applyCommand(); });
    QVERIFY(!applied);
    QCOMPARE(told.count(), 1);
    const auto notification = told.first().first().value<UserNotification>();
    QCOMPARE(notification.title(), QStringLiteral("Мои слова"));
    QCOMPARE(notification.message(), QStringLiteral("Не удалось обновить список слов. Попробуйте снова через некоторое "
                                                    "время или обратитесь к системному администратору."));
    QCOMPARE(notification.type(), NotificationTypeCritical);
    QVERIFY(notification.force());
    // The server has the list all the same; the file is as it was.
    QCOMPARE(sent, (QList<int>{LocalKivaroManager::MessageType, 1}));
    QCOMPARE(contentOf(words->filePath()), before);
    // Nothing was stored: closing still asks.
    CancelQuestions cancel;
    // The helper answers the close question with Cancel, so cancelCommand returns false and the
    // window stays open.
    QVERIFY(!model->cancelCommand());
}

// A 3 GB list once stopped every start; one beyond the cap is refused whole,
// and the window's empty field must not be saved over it.
void TestKivaroViewModel::listTooLargeIsNeitherShownNorReplaced()
{
    QFile stored(words->filePath());
    // A 3 GiB file, far past the 1 MB cap named in the refusal text.
    QVERIFY(stored.resize(qint64(3) << 30));
    // A new manager over the same file is refused as soon as it is constructed, and it exposes no
    // words.
    LocalKivaroManager tooLarge(link->worker()->wsClient());
    QVERIFY(tooLarge.isRefused());
    QCOMPARE(tooLarge.GetWords(), QStringList());
    KivaroViewModel window(link->worker()->asrManager(), &tooLarge);
    QVERIFY2(window.get_Refusal().contains(QStringLiteral("файл %1 больше 1 МБ").arg(words->filePath())),
             qPrintable(window.get_Refusal()));
    QCOMPARE(window.startNotice(), window.get_Refusal());
    QVERIFY(!window.get_CanSave());

    bool applied = true;
    // Loading, editing, applying and an explicit SendKivaroInfo all run inside one marker window;
    // the empty result shows that none of them sent a list.
    const QList<int> sent = sentBy([&] {
        window.onLoad();
        window.get_KivaroWords()->set_Text(QStringLiteral("новое"));
        applied = window.applyCommand();
        tooLarge.SendKivaroInfo();
    });
    QVERIFY(!applied);
    QCOMPARE(sent, QList<int>());
    // The size is unchanged, so nothing truncated or rewrote the file.
    QCOMPARE(QFileInfo(words->filePath()).size(), qint64(3) << 30);
}

void TestKivaroViewModel::closing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("saveFirst");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");

    QTest::newRow("unchanged") << "старое\nслово" << false << false << true;
    QTest::newRow("changed: the question, Cancel keeps it open") << "другое" << false << true << false;
    QTest::newRow("saved: closes without asking") << "другое" << true << false << true;
}

void TestKivaroViewModel::closing()
{
    QFETCH(QString, text);
    QFETCH(bool, saveFirst);
    model->get_KivaroWords()->set_Text(text);
    if (saveFirst)
        QVERIFY(model->applyCommand());
    // Created only after any save, so it catches just a question raised by cancelCommand; when no
    // box appears, asked stays false.
    CancelQuestions question;
    // QTEST compares the result with the named column of the current data row.
    QTEST(model->cancelCommand(), "closes");
    QTEST(question.asked, "asked");
}

QTEST_MAIN(TestKivaroViewModel)
#include "TestKivaroViewModel.moc"
