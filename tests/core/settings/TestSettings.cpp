/*
 * Tests the settings layer against files on disk. Typed groups such as ASR, hotkeys, TTS, client
 * connection and self-test read defaults, write only values that changed and go through Settings.
 * SettingsFilesCheck inspects the user, profile and system-wide files before use: files Qt cannot
 * read fully are copied, set aside or left out. Every case starts from a wiped test home, writes
 * files directly or through writeRaw, and reads them back through the groups. initTestCase points
 * XDG_CONFIG_DIRS at a folder under the test home before any settings object exists, and
 * damagedSystemWideFileIsLeftOut changes it again, so that case must come last.
 */
#include "ASRSettings.h"
#include "Base64Setting.h"
#include "ClientConnectionSettings.h"
#include "ClientInfoSettings.h"
#include "HotkeySettings.h"
#include "IniFileProbe.h"
#include "ProfileFile.h"
#include "SelfTestSettings.h"
#include "Settings.h"
#include "SettingsFilesCheck.h"
#include "TTSSettings.h"
#include "TestHome.h"

#include <QtConcurrent>
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextCodec>
#include <QThread>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A missing file reads as an empty array, so contains() checks on it read as "not written".
QByteArray settingsFileContents()
{
    QFile file(TestHome::settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The folder initTestCase exports as XDG_CONFIG_DIRS; files placed under it are read as
// system-wide defaults.
QString systemFolder()
{
    return TestHome::path() + QStringLiteral("/system");
}

// Uses the bare Settings group instead of a typed one, so values the typed getters would reject
// can be stored; sync puts them on disk before the caller reads.
void writeRaw(const QString& group, const QString& key, const QVariant& value)
{
    Settings raw(group);
    raw.setValue(key, value);
    raw.sync();
}

// The user's settings file as another program left it; size, where given,
// extends it sparsely.
bool writeSettingsFile(const QByteArray& contents, qint64 size = -1)
{
    // The folder is created first because the wiped home may not have it. Any failed step, a short
    // write included, returns false. Resizing past the written length leaves a hole, so a 3 GB
    // file costs almost no disk.
    const QString path = TestHome::settingsFile();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && (size < 0 || file.resize(size));
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsWithoutFile();
    void writesOnlyOnChange();
    void badStoredValuesReadAsZero();
    void base64Decode();
    void saveTtsSettingsThreshold();
    void isLocalhost_data();
    void isLocalhost();
    void desktopIdUnderConcurrentFirstRun();
    void noAutomaticSyncFromCreatingThread();
    void concurrentWritersKeepEveryKey();
    void unreadableFileSetAside_data();
    void unreadableFileSetAside();
    void unreadableProfileFileSetAside_data();
    void unreadableProfileFileSetAside();
    void profileFileThatIsNoProfileSetAside_data();
    void profileFileThatIsNoProfileSetAside();
    void probeBesideABusyThreadKeepsTheFile();
    void onlyValuesQtDecodesAreProbed_data();
    void onlyValuesQtDecodesAreProbed();
    void settingsQtCannotReadAreNeverDroppedSilently_data();
    void settingsQtCannotReadAreNeverDroppedSilently();
    void settingsTheUserCannotReadAreLeft();
    void settingsTheUserCannotWriteAreTold();
    void textIsWrittenAsUtf8();
    void systemWideSettingsAreDefaults();
    void selfTestFileListIsCapped();
    // Last: Qt keeps the system folder it is told for the rest of the process.
    void damagedSystemWideFileIsLeftOut_data();
    void damagedSystemWideFileIsLeftOut();
};

void TestSettings::initTestCase()
{
    // Before the first settings object: Qt reads the system folders once.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder()));
    TestHome::useApplicationIdentity();
}

void TestSettings::init()
{
    // Removes every file of the previous case, so defaults and "not written" checks start clean.
    TestHome::wipe();
}

void TestSettings::defaultsWithoutFile()
{
    {
        // Only reads happen inside the block; the check after it shows that reading defaults alone
        // never creates the settings file.
        ASRSettings asr;
        QCOMPARE(bool(asr.PunctuationEnabled), false); // build value "false"
        ClientConnectionSettings client;
        QCOMPARE(QString(client.Ip), QStringLiteral("localhost")); // build DefaultServerAddress
        TTSSettings tts;
        QCOMPARE(QString(tts.Voice), TTSSettings::DefaultVoice);
    }
    QVERIFY(!QFile::exists(TestHome::settingsFile()));
}

void TestSettings::writesOnlyOnChange()
{
    {
        HotkeySettings hotkeys;
        // Neither assignment marks the group changed, so sync has nothing to write and the file
        // gets no HotKey line.
        hotkeys.HotKey = QStringLiteral("DoubleCtrl"); // equals the default: nothing written
        hotkeys.UseHotkey.ChangeValue(true);
        QVERIFY(!hotkeys.isChanged());
        hotkeys.sync();
    }
    QVERIFY(!settingsFileContents().contains("HotKey"));

    {
        HotkeySettings hotkeys;
        hotkeys.HotKey = QStringLiteral("DoubleCapsLock");
        QVERIFY(hotkeys.isChanged());
        hotkeys.sync();
    }
    QVERIFY(settingsFileContents().contains("HotKey=DoubleCapsLock"));

    // After the wait, a rewrite would move the modification time. The equal time shows that
    // assigning the stored value again and syncing left the file alone.
    const QDateTime before = QFileInfo(TestHome::settingsFile()).lastModified();
    QTest::qWait(20);
    {
        HotkeySettings hotkeys;
        hotkeys.HotKey = QStringLiteral("DoubleCapsLock");
        QVERIFY(!hotkeys.isChanged());
        hotkeys.sync();
    }
    QCOMPARE(QFileInfo(TestHome::settingsFile()).lastModified(), before);
}

void TestSettings::badStoredValuesReadAsZero()
{
    // Strings that do not convert to each setting's type. The typed reads below give false, 0 and
    // 0.0, not the built-in defaults.
    writeRaw(QStringLiteral("ASR"), QStringLiteral("SendingMode"), QStringLiteral("maybe"));
    writeRaw(QStringLiteral("AsrClient"), QStringLiteral("Port"), QStringLiteral("abc"));
    writeRaw(QStringLiteral("TTS"), QStringLiteral("Speed"), QStringLiteral("fast"));
    {
        ASRSettings asr;
        QCOMPARE(bool(asr.SendingMode), false);
        ClientConnectionSettings client;
        QCOMPARE(int(client.Port), 0);
        TTSSettings tts;
        QCOMPARE(double(tts.Speed), 0.0);
        // A junk value is replaced even by the zero value it reads as.
        client.Port = 0;
        QVERIFY(client.Port.isChanged());
        client.sync();
    }
    QVERIFY(settingsFileContents().contains("Port=0"));
}

void TestSettings::base64Decode()
{
    // The round trip through Cyrillic text shows that encode and decode agree on text beyond
    // ASCII.
    QCOMPARE(Base64Setting::decode(Base64Setting::encode(QStringLiteral("Ольга"))), QStringLiteral("Ольга"));
    QCOMPARE(Base64Setting::decode(QStringLiteral("YQBi")), QStringLiteral("a")); // stops at the zero byte
}

void TestSettings::saveTtsSettingsThreshold()
{
    {
        TTSSettings tts;
        // A speed of 1.005 is not saved and the call returns false, while 1.02 is saved, so small
        // differences in speed are ignored.
        QVERIFY(!tts.saveTtsSettings(TTSSettings::DefaultVoice, true, 1.005));
    }
    QVERIFY(!QFile::exists(TestHome::settingsFile()));
    {
        TTSSettings tts;
        QVERIFY(tts.saveTtsSettings(TTSSettings::DefaultVoice, true, 1.02));
    }
    QVERIFY(settingsFileContents().contains("Speed=1.02"));
}

void TestSettings::isLocalhost_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("local");
    // Leading and trailing spaces are ignored, but letter case is not, and another loopback
    // address does not count as local.
    QTest::newRow("padded loopback") << " 127.0.0.1 " << true;
    QTest::newRow("upper case") << "LOCALHOST" << false;
    QTest::newRow("other loopback") << "127.0.0.2" << false;
}

void TestSettings::isLocalhost()
{
    QFETCH(QString, ip);
    QFETCH(bool, local);
    ClientConnectionSettings client;
    client.Ip = ip;
    QCOMPARE(client.isLocalhost(), local);
}

void TestSettings::desktopIdUnderConcurrentFirstRun()
{
    QList<QFuture<QString>> futures;
    for (int i = 0; i < 8; ++i) {
        // Eight threads each build their own group and ask for the id at once, on a home where
        // none exists yet. One id shared by all eight shows that only one of them created it.
        futures << QtConcurrent::run([] {
            ClientInfoSettings info;
            return info.getOrCreateDesktopId();
        });
    }
    QSet<QString> ids;
    for (auto& future : futures)
        ids.insert(future.result());
    QCOMPARE(ids.size(), 1);
    // A fresh group read afterwards returns the id the threads agreed on, so it was stored and not
    // only returned.
    QCOMPARE(ClientInfoSettings().getOrCreateDesktopId(), *ids.begin());
}

void TestSettings::noAutomaticSyncFromCreatingThread()
{
    // A group object made here but written by another thread must not be
    // flushed behind the writer's back by this thread's event loop.
    Settings shared(QStringLiteral("Shared"));
    QThread* writer = QThread::create([&shared] { shared.setValue(QStringLiteral("FromWorker"), 1); });
    writer->start();
    QVERIFY(writer->wait(TestHome::scaled(5000)));
    delete writer;
    // processEvents and the wait give this thread's event loop the chance to run any deferred sync
    // that had been queued.
    QCoreApplication::processEvents();
    QTest::qWait(TestHome::scaled(50));
    QVERIFY(!settingsFileContents().contains("FromWorker"));
    // The only write the test allows is this explicit sync.
    shared.sync();
    QVERIFY(settingsFileContents().contains("FromWorker=1"));
}

void TestSettings::concurrentWritersKeepEveryKey()
{
    // Each pass builds a new group, writes one key and syncs, so the two threads interleave many
    // read-merge-write cycles on one file.
    auto writeKeys = [](const QString& prefix) {
        for (int i = 0; i < 50; ++i) {
            Settings group(QStringLiteral("Concurrent"));
            group.setValue(prefix + QString::number(i), i);
            group.sync();
        }
    };
    QFuture<void> a = QtConcurrent::run(writeKeys, QStringLiteral("a"));
    QFuture<void> b = QtConcurrent::run(writeKeys, QStringLiteral("b"));
    a.waitForFinished();
    b.waitForFinished();
    Settings reread(QStringLiteral("Concurrent"));
    // 50 keys from each prefix; a lost update would leave fewer than 100.
    QCOMPARE(reread.allKeys().size(), 100);
    QCOMPARE(reread.value(QStringLiteral("b49")).toInt(), 49);
}

void TestSettings::unreadableFileSetAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("earlierCopies");
    QTest::addColumn<bool>("setAside");

    // fine holds a value Qt decodes with QDataStream yet reads without error, so such a value
    // alone does not get a file set aside.
    const QByteArray fine = "[HotKeys]\nHotKey=DoubleCapsLock\n[TTS]\nSpeed=@Variant(\\0\\0\\0\\x6@\\0\\0\\0\\0\\0\\0\\0)\n";
    // A list of 2^31 - 1 elements: Qt's reader throws std::bad_alloc.
    const QByteArray hugeList = "[HotKeys]\nHotKey=DoubleCapsLock\n[ASR]\nSelectedTheme=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n";
    QTest::newRow("readable file stays") << fine << 0 << false;
    QTest::newRow("huge declared list") << hugeList << 0 << true;
    QTest::newRow("earlier copies are kept") << hugeList << 2 << true;
    // The damage sits in a later group after a readable one, so the check has to get through the
    // whole file, not only its first group.
    QTest::newRow("damaged value in a later group") << QByteArray("[A]\nx=1\n[Z]\ny=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n") << 0 << true;
}

void TestSettings::unreadableFileSetAside()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, earlierCopies);
    QFETCH(bool, setAside);
    const QString path = TestHome::settingsFile();
    QDir().mkpath(QFileInfo(path).path());
    QStringList earlier;
    // Earlier copies are named .damaged, .damaged.1, .damaged.2 and so on; with two present, the
    // new copy must take .damaged.2 and leave both as they were.
    for (int n = 0; n < earlierCopies; ++n) {
        earlier << path + QStringLiteral(".damaged") + (n ? QStringLiteral(".%1").arg(n) : QString());
        QFile copy(earlier.last());
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write("earlier " + QByteArray::number(n)) > 0);
    }
    // A neighbouring file in the same folder must survive: only the settings file is moved.
    const QString neighbour = QFileInfo(path).dir().filePath(QStringLiteral("profile.json"));
    QFile other(neighbour);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("{}") == 2);
    other.close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();

    // value(0) gives an empty string when nothing was set aside.
    const QString copy = SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsSetAside.value(0);
    if (!setAside) {
        QVERIFY(copy.isEmpty());
        QCOMPARE(settingsFileContents(), contents);
        QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCapsLock"));
        QCOMPARE(double(TTSSettings().Speed), 2.0);
        return;
    }
    const QString expected = path + QStringLiteral(".damaged")
        + (earlierCopies ? QStringLiteral(".%1").arg(earlierCopies) : QString());
    QCOMPARE(copy, expected);
    QVERIFY(!QFile::exists(path));
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), contents);
    for (int n = 0; n < earlierCopies; ++n) {
        QFile previous(earlier[n]);
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), "earlier " + QByteArray::number(n));
    }
    QVERIFY(QFile::exists(neighbour));

    // Every group now reads its defaults, and writes go to a fresh file.
    QCOMPARE(QString(ASRSettings().SelectedTheme), QString());
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCtrl"));
    // A second run sets nothing aside, so the fresh start does not repeat the move.
    QVERIFY(SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsSetAside.value(0).isEmpty());
    writeRaw(QStringLiteral("HotKeys"), QStringLiteral("HotKey"), QStringLiteral("DoubleCapsLock"));
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCapsLock"));
}

void TestSettings::unreadableProfileFileSetAside_data()
{
    QTest::addColumn<QByteArray>("organisation");
    QTest::addColumn<QByteArray>("user");

    const QByteArray organisation = QStringLiteral("[Organisation]\nRegionName=Республика Дагестан\n").toUtf8();
    const QByteArray user = QStringLiteral("[UserInfo]\nUserName=Иванова Анна\n").toUtf8();
    // Qt's reader throws std::bad_alloc for it, at every connection attempt.
    const QByteArray hugeList = "[Organisation]\nRoom=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n";
    QTest::newRow("both readable") << organisation << user;
    QTest::newRow("organisation file damaged") << hugeList << user;
    QTest::newRow("user file damaged") << organisation << QByteArray("[UserInfo]\nUserName=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
    QTest::newRow("no files") << QByteArray() << QByteArray();
}

void TestSettings::unreadableProfileFileSetAside()
{
    QFETCH(QByteArray, organisation);
    QFETCH(QByteArray, user);
    // Only non-empty contents are written. Those holding a stored variant are expected as .damaged
    // copies, in the order organisation file then user file.
    QDir().mkpath(ProfileFile::folder());
    QStringList expected;
    const QList<QPair<QString, QByteArray>> files{{ProfileFile::organisationFile(), organisation},
                                                  {ProfileFile::userFile(), user}};
    for (const auto& file : files) {
        if (file.second.isEmpty())
            continue;
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file.second) == file.second.size());
        if (file.second.contains("@Variant"))
            expected << file.first + QStringLiteral(".damaged");
    }

    // profileSetAside must name them in that same order.
    QCOMPARE(SettingsFilesCheck::run(SettingsFilesCheck::ProfileFiles).profileSetAside, expected);
    for (const auto& file : files) {
        const bool damaged = file.second.contains("@Variant");
        // A damaged file was moved and so no longer exists, a readable one stays, and an empty row
        // never had one.
        QCOMPARE(QFile::exists(file.first), !damaged && !file.second.isEmpty());
        if (damaged) {
            QFile kept(file.first + QStringLiteral(".damaged"));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), file.second);
        }
    }
    // Going on without what was set aside.
    QCOMPARE(ProfileFile(ProfileFile::userFile()).text(QStringLiteral("UserInfo/UserName")),
             user.contains("@Variant") || user.isEmpty() ? QString() : QStringLiteral("Иванова Анна"));
    QVERIFY(SettingsFilesCheck::run(SettingsFilesCheck::ProfileFiles).profileSetAside.isEmpty());
}

void TestSettings::profileFileThatIsNoProfileSetAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    const QString name = QStringLiteral("Иванова Анна");
    // Rows that are not a plain UTF-8 profile: a single-byte legacy encoding, UTF-16 with a
    // byte-order mark, a file over 70 KiB, and a value of 1025 two-byte characters. The FIFO row
    // has empty contents and is made in the test.
    QTest::newRow("saved as Windows-1251")
        << QByteArray("[UserInfo]\nUserName=" + QTextCodec::codecForName("Windows-1251")->fromUnicode(name) + "\n");
    QTest::newRow("saved as UTF-16")
        << QByteArray("\xFF\xFE") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(QStringLiteral("[UserInfo]\nUserName=") + name);
    QTest::newRow("larger than a profile")
        << QByteArray("[UserInfo]\nUserName=" + name.toUtf8() + "\n") + QByteArray(70 * 1024, ';');
    QTest::newRow("a value longer than a profile's")
        << QByteArray("[UserInfo]\nUserName=") + QString(1025, QChar(0x418)).toUtf8() + '\n';
    QTest::newRow("a FIFO") << QByteArray();
}

// Such a file once counted as a complete profile and sent "������", took
// gigabytes to read, or held the start for 10 s.
void TestSettings::profileFileThatIsNoProfileSetAside()
{
    QFETCH(QByteArray, contents);
    const QString path = ProfileFile::userFile();
    QDir().mkpath(ProfileFile::folder());
    if (contents.isEmpty()) {
        // The empty row makes the user file a FIFO; opening it for reading with no writer would
        // block, which the read below must avoid.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A reader in the program never waits for a writer that will not come.
        QFuture<QString> read = QtConcurrent::run([path] { return ProfileFile(path).text(QStringLiteral("UserInfo/UserName")); });
        // If the read has not finished within the scaled 2 s, opening the FIFO for writing frees a
        // blocked reader, so the future can finish before the case fails.
        if (!QTest::qWaitFor([&read] { return read.isFinished(); }, TestHome::scaled(2000))) {
            QFile release(path);
            release.open(QIODevice::WriteOnly);
            release.close();
            read.waitForFinished();
            QFAIL("reading the profile waits on the FIFO");
        }
        QCOMPARE(read.result(), QString());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    }

    // The check must set the file aside within the scaled 2 s, the FIFO included.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SettingsFilesCheck::run(SettingsFilesCheck::ProfileFiles).profileSetAside, QStringList{path + QStringLiteral(".damaged")});
    QVERIFY(timer.elapsed() < TestHome::scaled(2000));
    QVERIFY(!QFileInfo::exists(path));
    if (!contents.isEmpty()) {
        QFile kept(path + QStringLiteral(".damaged"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), contents);
    }
    // After the move, the profile reads as empty instead of as the damaged text.
    QCOMPARE(ProfileFile(path).text(QStringLiteral("UserInfo/UserName")), QString());
}

// A probe forked while another thread held one of Qt's locks hung until its
// limit, and the sound file was set aside as damaged (4 of 19 starts).
void TestSettings::probeBesideABusyThreadKeepsTheFile()
{
    // A value Qt decodes with QDataStream: only such a file is probed.
    const QByteArray contents = "[HotKeys]\nHotKey=DoubleCapsLock\n[TTS]\nSpeed=@Variant(\\0\\0\\0\\x6@\\0\\0\\0\\0\\0\\0\\0)\n";
    const QString path = TestHome::settingsFile();
    QVERIFY(writeSettingsFile(contents));
    // A second thread reads another INI file with QSettings in a tight loop, so Qt's internal
    // locks are often held while the check probes.
    const QString other = TestHome::path() + QStringLiteral("/busy.ini");
    std::atomic<bool> stop{false};
    QFuture<void> busy = QtConcurrent::run([&] {
        while (!stop)
            QSettings(other, QSettings::IniFormat).value(QStringLiteral("a/b"));
    });
    // The guard stops and joins the busy thread on every exit, including a failed QVERIFY's early
    // return, which matters because the lambda refers to stop on this stack.
    const auto end = qScopeGuard([&] {
        stop = true;
        busy.waitForFinished();
    });
    // Twenty runs, each expected to set nothing aside within the scaled 3 s; the file must then
    // come through byte for byte.
    for (int n = 0; n < 20; ++n) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsSetAside.value(0).isEmpty());
        QVERIFY2(timer.elapsed() < TestHome::scaled(3000), qPrintable(QString::number(timer.elapsed())));
    }
    QCOMPARE(settingsFileContents(), contents);
}

void TestSettings::onlyValuesQtDecodesAreProbed_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("probed");
    QTest::newRow("plain text") << QStringLiteral("Общая тема (2)").toUtf8() << false;
    // Every way Qt reads the two prefixes it decodes with QDataStream.
    QTest::newRow("a variant") << QByteArray("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << true;
    QTest::newRow("a date") << QByteArray("@DateTime(\\0\\0\\0\\x10\\0)") << true;
    // Quoted parts, escapes and a line continuation are undone by Qt before it looks for the
    // prefix, so needsProbe must see through each of them.
    QTest::newRow("quoted in parts") << QByteArray("a, @\"Var\"iant(\\0)") << true;
    QTest::newRow("hexadecimal, 16 bits") << QByteArray("\\x10040Variant(\\0)") << true;
    QTest::newRow("octal") << QByteArray("\\100V\\141riant(\\0)") << true;
    QTest::newRow("continued on the next line") << QByteArray("@Var\\\r\niant(\\0)") << true;
}

// A value Qt decodes with QDataStream may make every read throw or crash; a
// file without one needs no copy of the program to read it first.
void TestSettings::onlyValuesQtDecodesAreProbed()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, probed);
    const QByteArray contents = "[ASR]\nSelectedTheme=" + value + "\n";
    // The second check ties needsProbe to Qt itself: a value Qt returns as anything other than a
    // QString is one it decoded, and it must have been flagged.
    QCOMPARE(IniFileProbe::needsProbe(contents), probed);
    const QString path = TestHome::path() + QStringLiteral("/probed.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    file.close();
    QSettings read(path, QSettings::IniFormat);
    QCOMPARE(read.value(QStringLiteral("ASR/SelectedTheme")).userType() != QMetaType::QString, probed);
}

void TestSettings::settingsQtCannotReadAreNeverDroppedSilently_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<QString>("logged");
    const QByteArray hotkey = "[HotKeys]\nHotKey=DoubleCapsLock\n";
    // Qt reads the rest, and writes the file again without what it could not read.
    QTest::newRow("a line Qt cannot parse") << hotkey + "# mended by hand\n" << false
                                            << "read only in part \\(Qt cannot parse some of its lines\\); a copy is kept";
    QTest::newRow("text that is not UTF-8") << hotkey + "[ASR]\nSelectedTheme=\xce\xe1\xf9\xe0\xff\n" << false
                                            << "read only in part \\(it is not UTF-8 text\\); a copy is kept";
    // Once replaced by the program's own 590 bytes, without a copy or a word.
    QTest::newRow("3 GB, sparse") << QByteArray() << true << "cannot be read: it is larger than 16777216 bytes";
}

void TestSettings::settingsQtCannotReadAreNeverDroppedSilently()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, setAside);
    QFETCH(QString, logged);
    const QString path = TestHome::settingsFile();
    // The empty row writes nothing and then extends the file to 3 GiB (3 << 30 bytes) as a hole,
    // the size the check turns away.
    QVERIFY(writeSettingsFile(contents, contents.isEmpty() ? qint64(3) << 30 : -1));

    // ignoreMessage both silences and requires the message: the case fails unless a matching
    // message is logged at that level, critical when the file is set aside and warning when it is
    // copied.
    QTest::ignoreMessage(setAside ? QtCriticalMsg : QtWarningMsg, QRegularExpression(logged));
    const SettingsFilesCheck::Outcome outcome = SettingsFilesCheck::run(SettingsFilesCheck::UserFiles);
    const QString copy = path + QStringLiteral(".damaged");
    // Exactly one of the two lists names the copy: a file set aside leaves settingsCopied empty,
    // and a copied one leaves settingsSetAside empty.
    QCOMPARE(outcome.settingsSetAside, setAside ? QStringList{copy} : QStringList());
    QCOMPARE(outcome.settingsCopied, setAside ? QStringList() : QStringList{copy});
    if (setAside) {
        // The copy keeps the full sparse size, so the move kept the file as it was.
        QCOMPARE(QFileInfo(copy).size(), qint64(3) << 30);
        QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCtrl"));
        return;
    }
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), contents);
    // The readable part still applies: the hotkey from the partly read file is in effect.
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCapsLock"));
    // Written again whole: the next start finds nothing to copy.
    QVERIFY(SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsCopied.isEmpty());
}

// As after one start under sudo: the file is root's, mode 0600. Neither set
// aside nor written over; the defaults serve this run.
void TestSettings::settingsTheUserCannotReadAreLeft()
{
    const QByteArray contents = "[HotKeys]\nHotKey=DoubleCapsLock\n";
    const QString path = TestHome::settingsFile();
    QVERIFY(writeSettingsFile(contents));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // Root reads any file: the check runs as another user; any other user has
    // its own file taken from it.
    const bool root = ::geteuid() == 0;
    // As root the effective user becomes 65534, to whom the 0600 file is unreadable; otherwise
    // mode 0 shuts out the file's own owner.
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    else
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    {
        // The guard restores uid 0 when the block ends, before the chmod back to 0600 that needs
        // the owner's rights.
        const auto back = qScopeGuard([root] { QVERIFY(!root || ::seteuid(0) == 0); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read \\(it cannot be opened: "
                                                                             ".*\\): left as it is, the defaults are used")));
        QCOMPARE(SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsLeft, QStringList{path});
        QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCtrl"));
        // A write while the file cannot be read must not replace it: the contents compared after
        // the block are the original ones.
        writeRaw(QStringLiteral("HotKeys"), QStringLiteral("HotKey"), QStringLiteral("Pause"));
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    QCOMPARE(settingsFileContents(), contents);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".damaged")));
}

// Root's, mode 0644: read, but what the user changes would be lost without a word.
void TestSettings::settingsTheUserCannotWriteAreTold()
{
    const QByteArray contents = "[HotKeys]\nHotKey=DoubleCapsLock\n";
    const QString path = TestHome::settingsFile();
    QVERIFY(writeSettingsFile(contents));
    const bool root = ::geteuid() == 0;
    // Root owns the file at 0644, which the other user can read; a normal user gets 0444 on its
    // own file. Either way it reads but cannot be written.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), root ? 0644 : 0444), 0);
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    // Restores the user and mode 0600 even when a check fails, so the next case starts with the
    // usual owner and mode.
    const auto back = qScopeGuard([root, path] {
        QVERIFY(!root || ::seteuid(0) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written: settings changed")));
    QCOMPARE(SettingsFilesCheck::run(SettingsFilesCheck::UserFiles).settingsReadOnly, QStringList{path});
    // Being read-only does not stop reading: the stored hotkey applies.
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCapsLock"));
}

// Prepared and read by people: UTF-8 text, and the escapes of earlier versions still read.
void TestSettings::textIsWrittenAsUtf8()
{
    {
        ASRSettings asr;
        asr.SelectedTheme = QStringLiteral("Общая тема");
        asr.sync();
    }
    // The file must hold the Cyrillic theme as UTF-8 bytes, not in Qt's escaped form.
    QVERIFY2(settingsFileContents().contains(QStringLiteral("SelectedTheme=Общая тема").toUtf8()), settingsFileContents().constData());
    QFile file(TestHome::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A file written with \x escapes must still read back as the same text.
    file.write("[ASR]\nSelectedTheme=\\x41e\\x431\\x449\\x430\\x44f \\x442\\x435\\x43c\\x430\n");
    file.close();
    QCOMPARE(QString(ASRSettings().SelectedTheme), QStringLiteral("Общая тема"));
}

// An administrator's settings.ini in a folder of XDG_CONFIG_DIRS; the user's own file wins.
void TestSettings::systemWideSettingsAreDefaults()
{
    // The organisation and application sub-path below the exported system folder, where Qt looks
    // for system-wide settings.
    const QString path = systemFolder() + QStringLiteral("/Orvanta Labs/Scrivora/settings.ini");
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[HotKeys]\nHotKey=DoubleCapsLock\n[ASR]\nSelectedTheme=Общая тема\n").toUtf8());
    file.close();
    QCOMPARE(QString(ASRSettings().SelectedTheme), QStringLiteral("Общая тема"));
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCapsLock"));
    // Setting HotKey in the user file overrides the system value. The user file gets no
    // SelectedTheme, because the system value is read through and not copied.
    writeRaw(QStringLiteral("HotKeys"), QStringLiteral("HotKey"), QStringLiteral("DoubleCtrl"));
    QCOMPARE(QString(HotkeySettings().HotKey), QStringLiteral("DoubleCtrl"));
    QVERIFY(!settingsFileContents().contains("SelectedTheme"));
}

void TestSettings::selfTestFileListIsCapped()
{
    // Tens of millions declared once froze the window for many seconds.
    writeRaw(QStringLiteral("SelfTest"), QStringLiteral("Files/size"), 50000000);
    writeRaw(QStringLiteral("SelfTest"), QStringLiteral("Files/1/path"), QStringLiteral("/sounds/первый.raw"));
    QTest::ignoreMessage(QtWarningMsg, "Self-test: 50000000 files declared, only the first 1000 are used");
    const QList<SelfTestFile> files = SelfTestSettings().get_Files();
    // The list stops at MaxFiles; an entry with no stored path comes back with an empty path
    // instead of being skipped, as the last element shows.
    QCOMPARE(files.size(), SelfTestSettings::MaxFiles);
    QCOMPARE(files.first().path, QStringLiteral("/sounds/первый.raw"));
    QCOMPARE(files.last().path, QString());
}

void TestSettings::damagedSystemWideFileIsLeftOut_data()
{
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<bool>("soundFolderAfterIt");
    // A list declaring 2^31 - 1 values: Qt throws std::bad_alloc in every read of the file.
    QTest::newRow("settings.ini") << "Orvanta Labs/Scrivora/settings.ini" << false;
    QTest::newRow("settings.ini, a sound folder after it") << "Orvanta Labs/Scrivora/settings.ini" << true;
    QTest::newRow("the organisation's file") << "Orvanta Labs.ini" << false;
    // "fifo" and "sparse" are markers, not file names: both rows put the damage in settings.ini
    // itself.
    QTest::newRow("a FIFO") << "fifo" << true;
    // Once left out without a word: Qt reads a file beyond 2 GB as empty.
    QTest::newRow("3 GB, sparse") << "sparse" << true;
}

void TestSettings::damagedSystemWideFileIsLeftOut()
{
    QFETCH(QString, damaged);
    QFETCH(bool, soundFolderAfterIt);
    const QString first = systemFolder() + QStringLiteral("/first");
    const QString second = systemFolder() + QStringLiteral("/second");
    // Two system folders, first before second, so a file in second comes after the damaged one in
    // the search order.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(first + QLatin1Char(':') + second));
    const QString settingsPath = QStringLiteral("/Orvanta Labs/Scrivora/settings.ini");
    // For the settings.ini and organisation rows, damaged names the file under first; the fifo and
    // sparse rows replace path with settings.ini below.
    QString path = first + QLatin1Char('/') + damaged;
    QVERIFY(QDir().mkpath(first + QStringLiteral("/Orvanta Labs/Scrivora")));
    if (damaged == QLatin1String("fifo")) {
        path = first + settingsPath;
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        if (damaged == QLatin1String("sparse"))
            path = first + settingsPath;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The damaged text also sets HotKey=Pause; since the file is left out, that value must
        // never reach HotkeySettings.
        file.write("[ASR]\nSelectedTheme=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n[HotKeys]\nHotKey=Pause\n");
        if (damaged == QLatin1String("sparse"))
            QVERIFY(file.resize(qint64(3) << 30));
    }
    if (soundFolderAfterIt) {
        QVERIFY(QDir().mkpath(second + QStringLiteral("/Orvanta Labs/Scrivora")));
        QFile file(second + settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[HotKeys]\nHotKey=DoubleCapsLock\n");
    }
    // A user value that must survive the system file being left out.
    writeRaw(QStringLiteral("ASR"), QStringLiteral("SelectedTheme"), QStringLiteral("Общая тема"));

    QElapsedTimer timer;
    timer.start();
    // Exactly the damaged file is reported, within the scaled 5 s, even for the FIFO and the 3 GB
    // file.
    QCOMPARE(SettingsFilesCheck::run(SettingsFilesCheck::SystemFiles).systemLeftOut, QStringList{path});
    QVERIFY(timer.elapsed() < TestHome::scaled(5000));
    // The user's own values and the defaults serve; the damaged file stays for its administrator.
    QCOMPARE(QString(ASRSettings().SelectedTheme), QStringLiteral("Общая тема"));
    // With the file in second (soundFolderAfterIt), its hotkey applies; without it, the built-in
    // default does.
    QCOMPARE(QString(HotkeySettings().HotKey),
             soundFolderAfterIt ? QStringLiteral("DoubleCapsLock") : QStringLiteral("DoubleCtrl"));
    QVERIFY(QFileInfo::exists(path));
    // Both folders are removed so the next row starts without them, while XDG_CONFIG_DIRS still
    // names them.
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
