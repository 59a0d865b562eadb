/*
 * Checks the logger from outside: each case writes or removes log.ini beside the test binary,
 * calls InitLogger again, logs through Qt's macros and reads the log files back. The path helpers
 * build the expected names with the same AppVariables substitution the logger uses, so expected
 * and actual paths come from one rule. The cases depend on their order, because each InitLogger
 * call replaces the previous set-up and the fallback file gathers text across cases. The full-disk
 * case runs this binary again in a child under unshare with a small tmpfs, passing the mount point
 * in FullDiskVariable.
 */
#include "AppVariables.h"
#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "LogCategories.h"
#include "TestHome.h"
#include "logger.h"

#include <QtTest>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace {

// The missing-file case expects the logger to report exactly this path, so the configuration lives
// in the application directory rather than under the test home.
QString logIniPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("log.ini"));
}

// Truncate matters: a shorter configuration written over a longer one would otherwise keep the old
// tail. A failed QVERIFY here returns only from this helper, but the case is still marked failed.
void writeLogIni(const QByteArray& contents)
{
    QFile file(logIniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// An unopenable file gives an empty string, so a missing log makes the caller's contains() checks
// fail instead of aborting the case.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The same ${AppDataLocation} expansion the fallback configuration goes through, so this is the
// folder its files land in.
QString logsFolder()
{
    return AppVariables::sm_stdVars.substitute(QStringLiteral("${AppDataLocation}/logs"));
}

// Named after the start time and the process, so no two starts share one.
QString fallbackLogFile()
{
    // The pid is filled in with arg() after substitute() returns, so it never goes through
    // variable expansion. Every case reads this one path, which is why text from earlier cases is
    // still there in later reads.
    return AppVariables::sm_stdVars.substitute(QStringLiteral("${AppDataLocation}/logs/log_${DateTime:yyyy-MM-dd HH-mm-ss}_%1.log")
                                                   .arg(QCoreApplication::applicationPid()));
}

// The modification time is set after the write, because the retention case ranks files by this
// time and not by name.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("earlier start\n") > 0 && file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Where the full-disk case runs in a child with a small tmpfs mounted there.
const char FullDiskVariable[] = "SCRIVORA_TEST_FULL_DISK";
// The child's exit code when no tmpfs could be mounted.
constexpr int NoTmpfs = 77;

// Fills the file system of `folder` until a write fails; false when nothing did.
bool fillDisk(const QString& folder)
{
    // At most 1024 blocks of 4 KiB, 4 MiB in all; a 64k tmpfs fills long before that. The flush
    // after each block pushes the data to the file system, so a full disk shows at that block
    // instead of staying hidden in Qt's buffer.
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    for (int i = 0; i < 1024; ++i) {
        if (filler.write(block) < block.size() || !filler.flush())
            return true;
    }
    return false;
}

// InitLogger takes non-const char pointers, so the program name is kept in a writable array; argc
// 1 passes that name alone.
char arg0[] = "TestLogger";
char* argv[] = {arg0, nullptr};

} // namespace

// Runs in order: each case reconfigures the one process-wide logging set-up.
class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingFileUsesFallback();
    void badFilesUseFallback();
    void fileConfigurationWithVariables();
    void fullLogFilesAreKeptUpToALimit();
    void fullDiskKeepsTheLog();
    void onlyTheNewestStartsKeepTheirFiles();
};

void TestLogger::initTestCase()
{
    TestHome::useApplicationIdentity();
    // The full-disk child must leave the files of its parent's cases alone.
    if (!qEnvironmentVariableIsSet(FullDiskVariable))
        TestHome::wipe();
    // Each run starts without a configuration, so the first case meets the missing-file path.
    QFile::remove(logIniPath());
}

void TestLogger::cleanupTestCase()
{
    // The last case may leave a configuration beside the binary; removing it means the next start
    // of the binary begins without one.
    QFile::remove(logIniPath());
}

void TestLogger::missingFileUsesFallback()
{
    // No log.ini exists at this point, so InitLogger must use the fallback and write the reason
    // into the fallback file.
    InitLogger(1, argv);
    // One categorised and one uncategorised message: the checks expect the category name in
    // brackets, and "default" for qDebug without a category.
    qCWarning(lcConnectionManager) << "connection line";
    qDebug() << "uncategorised line";

    const QString log = readAll(fallbackLogFile());
    QVERIFY(log.contains(QStringLiteral("File %1 not found").arg(logIniPath())));
    QVERIFY(log.contains(QStringLiteral("Logger have used fallback configuration\n* GLOBAL:")));
    QVERIFY(log.contains(QStringLiteral("7.2.400")));
    // The fallback text is logged after substitution.
    QVERIFY(log.contains(QStringLiteral("FILENAME = \"%1\"").arg(fallbackLogFile())));
    // Milliseconds, not their last digit alone.
    QVERIFY(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d,\\d{3} WARNING: \\[ConnectionManager\\] connection line"))
                .match(log).hasMatch());
    QVERIFY(log.contains(QStringLiteral("DEBUG: [default] uncategorised line")));
}

void TestLogger::badFilesUseFallback()
{
    // Each pair holds the file contents and the message expected in the fallback log. The empty
    // array writes a zero-length file; the second entry adds control bytes after plain text, so it
    // cannot parse.
    const QList<QPair<QByteArray, QString>> cases{
        {QByteArray(), QStringLiteral("Logger configuration %1 is empty")},
        {"this is not a logger configuration\n\x01\x02\n", QStringLiteral("Cannot parse logger configuration %1")}};
    for (const auto& bad : cases) {
        writeLogIni(bad.first);
        // Every start appends another fallback notice to the one fallback file. The count of 4
        // below adds up as one from missingFileUsesFallback, two from this loop and one for the
        // FIFO.
        InitLogger(1, argv);
        QVERIFY(readAll(fallbackLogFile()).contains(bad.second.arg(logIniPath())));
    }
    // A FIFO in its place held the start for good.
    QFile::remove(logIniPath());
    // mkfifo returns 0 on success. Opening a FIFO for reading blocks until a writer appears, and
    // that is the case the logger has to turn away.
    QCOMPARE(::mkfifo(QFile::encodeName(logIniPath()).constData(), 0600), 0);
    InitLogger(1, argv);
    QVERIFY(readAll(fallbackLogFile())
                .contains(QStringLiteral("Cannot open logger configuration %1\n Error: it is not a regular file").arg(logIniPath())));
    // Removed at once, so no later case or run meets the FIFO.
    QFile::remove(logIniPath());
    // A line logged after all the refused files shows that the fallback set-up still writes.
    qWarning() << "still logging";
    const QString log = readAll(fallbackLogFile());
    QCOMPARE(log.count(QStringLiteral("Logger have used fallback configuration")), 4);
    QVERIFY(log.contains(QStringLiteral("still logging")));
}

void TestLogger::fileConfigurationWithVariables()
{
    // FILENAME uses two variables; the expected path below spells out their expansion with
    // QStandardPaths and the literal short application name.
    writeLogIni("* GLOBAL:\n"
                "  FORMAT = \"%level [%logger] %msg\"\n"
                "  FILENAME = \"${AppDataLocation}/custom/${build:ShortAppName}.log\"\n"
                "  TO_FILE = true\n"
                "  TO_STANDARD_OUTPUT = false\n");
    InitLogger(1, argv);
    qCInfo(lcPulseAudioManager) << "from the file configuration";
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/custom/Quillora.log");
    const QString log = readAll(path);
    QVERIFY2(log.contains(QStringLiteral("INFO [PulseAudioManager] from the file configuration")), qPrintable(log));
    // A configuration that loads must not leave the fallback notice in its own file.
    QVERIFY(!log.contains(QStringLiteral("fallback")));
}

void TestLogger::fullLogFilesAreKeptUpToALimit()
{
    // With the %msg format each line is its 27 characters plus a newline, 28 bytes, so a 2000-byte
    // file holds about 71 lines before it rolls over.
    writeLogIni("* GLOBAL:\n"
                "  FORMAT = \"%msg\"\n"
                "  FILENAME = \"${AppDataLocation}/roll/small.log\"\n"
                "  TO_FILE = true\n"
                "  TO_STANDARD_OUTPUT = false\n"
                "  MAX_LOG_FILE_SIZE = 2000\n");
    InitLogger(1, argv);
    // About 28 kB: fourteen full files.
    const int lines = 1000;
    for (int i = 0; i < lines; ++i)
        qInfo().noquote() << QStringLiteral("line %1 of a long session").arg(i, 4, 10, QLatin1Char('0'));

    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/roll"));
    // The live file plus ten numbered copies: rolling past the tenth copy drops the oldest, so of
    // about fourteen files' worth only eleven remain.
    QStringList expected{QStringLiteral("small.log")};
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("small.log.%1").arg(n);
    QStringList files = folder.entryList(QDir::Files);
    // entryList returns names in name order by default, so expected is sorted the same way; as
    // text, small.log.10 sorts before small.log.2.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(files, expected);

    // Oldest first, the kept lines run without a gap up to the last one written.
    QStringList kept;
    // Higher numbers are older: .10 is read first and the live file last, which gives the kept
    // lines in the order they were written.
    for (int n = 10; n >= 1; --n)
        kept << readAll(folder.filePath(QStringLiteral("small.log.%1").arg(n))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    kept << readAll(folder.filePath(QStringLiteral("small.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // If every line survived, no file was ever dropped and the limit went untested.
    QVERIFY(kept.size() < lines);
    const int first = lines - kept.size();
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept.at(i), QStringLiteral("line %1 of a long session").arg(first + i, 4, 10, QLatin1Char('0')));
}

// A failed write once counted as a full file: every line shifted the kept
// files again, and the session's log was pushed out and deleted within lines.
void TestLogger::fullDiskKeepsTheLog()
{
    // Empty in the parent run. In the child started under unshare it holds the tmpfs mount point,
    // and this same function then runs the real test there.
    const QString mounted = qEnvironmentVariable(FullDiskVariable);
    const QString folder = mounted.isEmpty() ? TestHome::path() + QStringLiteral("/full") : mounted;
    if (mounted.isEmpty()) {
        // A real full disk where a tmpfs can be mounted (as root, or in a user namespace).
        QVERIFY(QDir().mkpath(folder));
        // unshare -rm gives the child a new user and mount namespace in which it is root. There sh
        // mounts a 64k tmpfs over the folder passed as $0 and execs this binary for this one case.
        // If the mount fails, it exits with NoTmpfs.
        ChildProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(FullDiskVariable), folder);
        child.setProcessEnvironment(environment);
        child.collectOutput();
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=64k scrivora-test \"$0\" || exit %1; exec \"$1\" fullDiskKeepsTheLog")
                         .arg(NoTmpfs),
                     folder, QCoreApplication::applicationFilePath()});
        // The parent waits up to the scaled 30 s for the child's whole run.
        const bool ended = child.waitToEnd(TestHome::scaled(30000));
        // Any other outcome than a normal exit with NoTmpfs means the child ran the case. It must
        // have passed with exit 0, and the parent stops there; only NoTmpfs falls through to the
        // file size limit here.
        if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != NoTmpfs) {
            QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     qPrintable(child.output()));
            return;
        }
        qInfo() << "No tmpfs could be mounted: a file size limit stands in for the full disk";
    }

    // The size limit is far above what this case writes, so a failed write cannot be mistaken for
    // the file filling up and rolling over.
    writeLogIni(QStringLiteral("* GLOBAL:\n"
                               "  FORMAT = \"%msg\"\n"
                               "  FILENAME = \"%1/small.log\"\n"
                               "  TO_FILE = true\n"
                               "  TO_STANDARD_OUTPUT = false\n"
                               "  MAX_LOG_FILE_SIZE = 100000\n")
                    .arg(folder)
                    .toUtf8());
    QStringList told;
    // The handler collects every path whose write fails; the checks expect one report for the
    // whole full-disk stretch, not one per line.
    setLogWriteFailureHandler([&told](const QString& path) { told << path; });
    InitLogger(1, argv);
    const QString log = folder + QStringLiteral("/small.log");
    for (int i = 0; i < 10; ++i)
        qInfo().noquote() << QStringLiteral("line %1 before the disk filled").arg(i);
    // Taken before the disk fills: everything after must leave this prefix as it is.
    const QByteArray before = readAll(log).toUtf8();
    QVERIFY(before.endsWith("line 9 before the disk filled\n"));

    {
        // Held in a block so the limit is destroyed at the closing brace, before the line that
        // expects room again.
        std::unique_ptr<FileSizeLimit> limit;
        if (mounted.isEmpty()) {
            // The limit is the log's current size in bytes, the point past which appending has to
            // fail.
            limit = std::make_unique<FileSizeLimit>(rlim_t(before.size()));
            // An empty filler is made in this branch too, so the folder listing checked below is
            // the same in both branches.
            QFile filler(folder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
        } else {
            // fillDisk must see a write fail, which shows the tmpfs is full before the logger
            // writes.
            QVERIFY(fillDisk(folder));
        }
        // Longer than what is left of the log's last block on the tmpfs.
        for (int i = 0; i < 90; ++i)
            qInfo().noquote() << QStringLiteral("line %1 on a full disk ").arg(i) + QString(80, QLatin1Char('.'));
        // The exact listing rules out any numbered copy such as small.log.1 appearing while the
        // disk is full.
        QCOMPARE(QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')), QStringLiteral("filler small.log"));
        QVERIFY(readAll(log).toUtf8().startsWith(before));
        QCOMPARE(told, QStringList{log});
        // Frees the space before the next line, so the logger can write again.
        QFile::remove(folder + QStringLiteral("/filler"));
    }
    qInfo().noquote() << "a line once there is room again";
    // The handler captures the local list by reference, so it is cleared before this function
    // returns and the list goes away.
    setLogWriteFailureHandler({});
    QVERIFY(readAll(log).toUtf8().startsWith(before));
    QVERIFY(readAll(log).endsWith(QStringLiteral("a line once there is room again\n")));
    // Still one: the successful write once there was room must not report a failure.
    QCOMPARE(told.size(), 1);
}

// Twenty starts' files are kept, this start's among them, each with its full copies.
void TestLogger::onlyTheNewestStartsKeepTheirFiles()
{
    // Without log.ini, InitLogger uses the fallback configuration, whose log folder is the one
    // filled with earlier starts below.
    QFile::remove(logIniPath());
    const QDir folder(logsFolder());
    // This process's own file stays: the library keeps writing to it.
    const QString current = QFileInfo(fallbackLogFile()).fileName();
    // Every other file in the logs folder is removed, so the count of kept starts depends only on
    // the files made here.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (name != current)
            QVERIFY(QFile::remove(folder.filePath(name)));
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Start 0 is the oldest; its name sorts last, so the age is what counts.
    QStringList earlier;
    for (int start = 0; start < 25; ++start) {
        // Start s gets seconds field 99 - s, pid 1000 + s and the time now - 3600 + 60·s. Start
        // 24, for example, has seconds 75 and pid 1024 at now - 2160 s, while start 0 sorts last
        // by name yet is the oldest.
        const QString name = QStringLiteral("log_2031-01-01 00-00-%1_%2.log").arg(99 - start).arg(1000 + start);
        earlier << name;
        touch(folder.filePath(name), now.addSecs(-3600 + start * 60));
        // Starts 0, 5, 10, 15 and 20 each get a .1 copy exactly an hour older than their own file.
        if (start % 5 == 0)
            touch(folder.filePath(name + QStringLiteral(".1")), now.addSecs(-7200 + start * 60));
    }
    // A full copy written lately keeps an old start's file.
    touch(folder.filePath(earlier.at(1) + QStringLiteral(".2")), now.addSecs(-60));
    // A day-old file not named like a start's log: it is expected to stay.
    touch(folder.filePath(QStringLiteral("notes.txt")), now.addSecs(-86400));

    InitLogger(1, argv);
    qInfo() << "this start";

    // Twenty starts remain: this one; start 1, whose .2 copy, one minute old, ranks it newest of
    // the earlier starts; and starts 24 down to 7. Starts 0 and 2 to 6 go, along with their
    // copies.
    QStringList expected{current, QStringLiteral("notes.txt"),
                         earlier.at(1), earlier.at(1) + QStringLiteral(".2")};
    for (int start = 7; start < 25; ++start) {
        expected << earlier.at(start);
        if (start % 5 == 0)
            expected << earlier.at(start) + QStringLiteral(".1");
    }
    QStringList files = folder.entryList(QDir::Files);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(files, expected);
    QVERIFY(readAll(fallbackLogFile()).contains(QStringLiteral("this start")));
}

QTEST_GUILESS_MAIN(TestLogger)
#include "TestLogger.moc"
