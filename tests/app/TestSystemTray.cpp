/*
 * Checks the tray's menu, tooltip and balloons, and the notice queue behind them, against settings
 * and connection states. RecordingTray overrides showMessage, so its balloons land in a list
 * instead of on screen. The last test uses a plain SystemTray, so its messages pass through the
 * tray's NoticeQueue. Each test starts from a wiped home, so settings written in one test never
 * reach the next.
 */
#include "SystemTray.h"
#include "TestHome.h"

#include "ASRSettings.h"
#include "SelfTestSettings.h"

#include <QtTest>

#include <QAction>
#include <QMenu>

namespace {

class RecordingTray : public SystemTray
{
public:
    using SystemTray::SystemTray;
    void showMessage(QString title, QString msg, QSystemTrayIcon::MessageIcon icon) override
    {
        // Records each balloon as "title|text|icon" with the icon as its MessageIcon number, so a
        // Critical balloon ends in 3 and a Warning in 2.
        messages << QStringLiteral("%1|%2|%3").arg(title, msg).arg(int(icon));
    }
    QStringList messages;
};

ConnectionStateInfo stateInfo(int state, const QString& message = QString())
{
    ConnectionStateInfo info;
    info.setState(state);
    info.setMessage(message);
    info.setBalancerHost(QStringLiteral("balancer.local"));
    info.setServerHost(QStringLiteral("asr.local"));
    return info;
}

// Lists the visible entries in menu order, writing each separator as "-", so a test can compare
// the whole menu as one string list.
QStringList visibleEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isVisible())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

} // namespace

class TestSystemTray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultMenu();
    void optionalEntries();
    void connectionStates();
    void failureMessageShownOnceUntilReady();
    void menuSignals();
    void noticeOrder();
    void balloonWaitsForTheMenu();
};

// Runs before every test, so the settings SystemTray reads come from a freshly wiped home.
void TestSystemTray::init()
{
    TestHome::useApplicationIdentity();
    TestHome::wipe();
}

void TestSystemTray::defaultMenu()
{
    RecordingTray tray;
    QCOMPARE(visibleEntries(tray.menu()),
             (QStringList{QStringLiteral("Подключиться к серверу"), QStringLiteral("-"), QStringLiteral("Настройки"),
                          QStringLiteral("Автозамена"), QStringLiteral("-"), QStringLiteral("Обратная связь"),
                          QStringLiteral("-"), QStringLiteral("Выход")}));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quillora Client"));
    QVERIFY(!tray.menu()->styleSheet().isEmpty());
    QVERIFY(!tray.trayIcon()->icon().isNull());
}

void TestSystemTray::optionalEntries()
{
    {
        // The tray is built only after this block ends, so its constructor sees both options
        // switched on.
        ASRSettings asr;
        asr.CanEditKivaroWords = true;
        SelfTestSettings selfTest;
        selfTest.Enabled = true;
    }
    RecordingTray tray;
    QStringList entries = visibleEntries(tray.menu());
    QVERIFY(entries.contains(QStringLiteral("Мои слова")));
    // The default menu ends with feedback, a separator and exit, so the tests entry being third
    // from the end puts it just before the last separator.
    QCOMPARE(entries.at(entries.size() - 3), QStringLiteral("Тесты"));
    QVERIFY(!entries.contains(QStringLiteral("Руководство пользователя"))); // no help file here

    // The words entry follows the recognition parameters, not only the setting read when the tray
    // is built.
    tray.onRecognitionParametersChanged(false);
    QVERIFY(!visibleEntries(tray.menu()).contains(QStringLiteral("Мои слова")));
}

void TestSystemTray::connectionStates()
{
    RecordingTray tray;
    // State 3 names the server being reached in the tooltip and leaves the first entry, the
    // connect entry, disabled.
    tray.onConnectionStateChanged(stateInfo(3));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quillora Client\nПодключается к asr.local\nБалансер balancer.local"));
    QVERIFY(!tray.menu()->actions().first()->isEnabled());

    // In state 14 the connect entry is hidden rather than disabled, so the visible menu starts
    // with the settings entry.
    tray.onConnectionStateChanged(stateInfo(14));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quillora Client\nСервер asr.local\nБалансер balancer.local"));
    QVERIFY(!visibleEntries(tray.menu()).contains(QStringLiteral("Подключиться к серверу")));
    QCOMPARE(visibleEntries(tray.menu()).first(), QStringLiteral("Настройки"));

    // Back in state 1 the connect entry is shown and enabled again, and none of these three states
    // raises a balloon.
    tray.onConnectionStateChanged(stateInfo(1));
    QCOMPARE(tray.toolTip(), QStringLiteral("Quillora Client\nОтключен от сервера\nБалансер balancer.local"));
    QVERIFY(tray.menu()->actions().first()->isVisible());
    QVERIFY(tray.menu()->actions().first()->isEnabled());
    QVERIFY(tray.messages.isEmpty());
}

void TestSystemTray::failureMessageShownOnceUntilReady()
{
    RecordingTray tray;
    // A failure with a message raises one Critical balloon with an empty title. State 2 in between
    // does not rearm it, so the repeated failure stays silent.
    tray.onConnectionStateChanged(stateInfo(0, QStringLiteral("Нет доступных серверов")));
    tray.onConnectionStateChanged(stateInfo(2));
    tray.onConnectionStateChanged(stateInfo(0, QStringLiteral("Нет доступных серверов")));
    QCOMPARE(tray.messages, QStringList{QStringLiteral("|Нет доступных серверов|3")});
    // The cause stays in the tooltip for whoever missed the balloon.
    QCOMPARE(tray.toolTip(), QStringLiteral("Quillora Client\nОтключен от сервера\nБалансер balancer.local\n"
                                            "Нет доступных серверов"));
    // Only after state 14 does a new failure show a balloon again, which makes two in all.
    tray.onConnectionStateChanged(stateInfo(14));
    tray.onConnectionStateChanged(stateInfo(0, QStringLiteral("снова")));
    QCOMPARE(tray.messages.size(), 2);
}

void TestSystemTray::menuSignals()
{
    RecordingTray tray;
    QSignalSpy quit(&tray, &SystemTray::signalQuit);
    QSignalSpy connectRequest(&tray, &SystemTray::signalConnectRequest);
    for (QAction* action : tray.menu()->actions()) {
        if (action->text() == QStringLiteral("Выход") || action->text() == QStringLiteral("Подключиться к серверу"))
            action->trigger();
    }
    QCOMPARE(quit.count(), 1);
    QCOMPARE(connectRequest.count(), 1);
}

void TestSystemTray::noticeOrder()
{
    NoticeQueue queue(4000);
    QStringList shown;
    connect(&queue, &NoticeQueue::show, this,
            [&shown](const QString& title, const QString&, QSystemTrayIcon::MessageIcon icon, int) {
                shown << QStringLiteral("%1 %2").arg(int(icon)).arg(title);
            });
    const auto post = [&queue](QSystemTrayIcon::MessageIcon icon, const char* title) {
        queue.post({QString::fromUtf8(title), QStringLiteral("текст"), icon});
    };
    // Start-up: before the tray icon is up, notices only wait.
    post(QSystemTrayIcon::Warning, "Настройки сброшены");
    post(QSystemTrayIcon::Warning, "Команды загружены не полностью");
    post(QSystemTrayIcon::Warning, "Настройки сброшены");
    QCOMPARE(shown, QStringList());
    queue.open();
    // A 30 ms display time lets the queue work through every waiting notice within the timeout
    // below.
    queue.setDisplayTime(30);
    // A lesser notice waits; a graver one comes at once and the one it hid returns after it.
    post(QSystemTrayIcon::Information, "Оповещение");
    post(QSystemTrayIcon::Critical, "Микрофон не работает");
    post(QSystemTrayIcon::Warning, "Звук не воспроизводится");
    post(QSystemTrayIcon::Critical, "Микрофон не работает");
    // Only two shows so far: the Critical notice displaces the Warning that was up, while the
    // Information, the second Warning and the repeated Critical wait or merge.
    QCOMPARE(shown, (QStringList{"2 Настройки сброшены", "3 Микрофон не работает"}));
    // The hidden "Настройки сброшены" returns first, then the remaining Warnings in posting order,
    // and the Information last. The eight posts give six shows because each repeated title shows
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(shown, (QStringList{"2 Настройки сброшены", "3 Микрофон не работает", "2 Настройки сброшены",
                                     "2 Команды загружены не полностью", "2 Звук не воспроизводится", "1 Оповещение"}),
                                     TestHome::scaled(5000));
    QCOMPARE(queue.waitingCount(), 0);

    // A balloon the user clicked away makes room for the next one at once.
    queue.dismissCurrent();
    // With a 60 s display time nothing moves on by itself, so only dismissCurrent advances the
    // queue here.
    queue.setDisplayTime(60000);
    shown.clear();
    post(QSystemTrayIcon::Information, "первое");
    post(QSystemTrayIcon::Information, "второе");
    queue.dismissCurrent();
    QCOMPARE(shown, (QStringList{"1 первое", "1 второе"}));

    // While the dictation monitor shows, no balloon lies over its stop button:
    // the one up goes, and it and those that come then follow once it hides.
    int hidden = 0;
    connect(&queue, &NoticeQueue::hide, this, [&hidden] { ++hidden; });
    shown.clear();
    // The balloon that is up goes at once, and the hide signal reports it exactly once.
    queue.setMonitorShown(true);
    QCOMPARE(hidden, 1);
    post(QSystemTrayIcon::Information, "второе");
    post(QSystemTrayIcon::Critical, "Команда не выполнена");
    post(QSystemTrayIcon::Information, "третье");
    queue.dismissCurrent();
    QCOMPARE(shown, QStringList());
    // That typing stopped is told when it happens, over the monitor too.
    queue.post({QStringLiteral("Печать остановлена"), QStringLiteral("текст"), QSystemTrayIcon::Information, true});
    QCOMPARE(shown, QStringList{"1 Печать остановлена"});
    queue.dismissCurrent();
    shown.clear();
    // Once the monitor hides, the Critical notice shows first even though it was posted after
    // "второе".
    queue.setMonitorShown(false);
    QCOMPARE(shown, QStringList{"3 Команда не выполнена"});
    queue.dismissCurrent();
    queue.dismissCurrent();
    // Only one "второе" shows: the one the monitor hid and the one posted later appear as a single
    // notice.
    QCOMPARE(shown, (QStringList{"3 Команда не выполнена", "1 второе", "1 третье"}));
    QCOMPARE(queue.waitingCount(), 0);
}

// The tray's menu opened under a balloon: the balloon goes, and it and what
// comes while the menu is open show once it closes.
void TestSystemTray::balloonWaitsForTheMenu()
{
    // A plain SystemTray, so showMessage goes through its notice queue, which is opened here by
    // hand.
    SystemTray tray;
    tray.notices()->open();
    QStringList shown;
    connect(tray.notices(), &NoticeQueue::show, this, [&shown](const QString& title) { shown << title; });
    QSignalSpy hidden(tray.notices(), &NoticeQueue::hide);
    tray.showMessage(QStringLiteral("Веб-формы недоступны"), QStringLiteral("порт занят"), QSystemTrayIcon::Warning);
    // Opening the menu hides the balloon that is up at once, and the spy on hide sees this.
    tray.menu()->popup(QPoint(100, 100));
    QCOMPARE(hidden.count(), 1);
    tray.showMessage(QStringLiteral("Оповещение"), QStringLiteral("пока меню открыто"));
    QCOMPARE(shown, QStringList{"Веб-формы недоступны"});
    tray.menu()->hide();
    // After the menu closes, the hidden balloon shows again, and the notice posted while the menu
    // was open still waits behind it.
    QTRY_COMPARE_WITH_TIMEOUT(shown, (QStringList{"Веб-формы недоступны", "Веб-формы недоступны"}), TestHome::scaled(5000));
    QCOMPARE(tray.notices()->waitingCount(), 1);
}

QTEST_MAIN(TestSystemTray)
#include "TestSystemTray.moc"
