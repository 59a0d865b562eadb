#include "IniFileProbe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QtDebug>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// What the fresh copy of the program is asked to read (each path's bytes in
// hexadecimal, separated by commas), and by whom.
constexpr char PathVariable[] = "SCRIVORA_INI_PROBE";
constexpr char ParentVariable[] = "SCRIVORA_INI_PROBE_PARENT";
// The probe's report, for each file in turn: Started before it reads, then Reads or Throws.
constexpr int ReportFd = 3;
constexpr char Started = 'S';
constexpr char Reads = 'R';
constexpr char Throws = 'T';
constexpr int LimitMs = 10000;

// Every value of the file read once, decoded as the program's readers decode it; throws what Qt throws.
void readEveryValue(const QString& path)
{
    QSettings probe(path, QSettings::IniFormat);
    probe.setIniCodec("UTF-8");
    for (const QString& key : probe.allKeys())
        probe.value(key);
}

void report(char what)
{
    while (::write(ReportFd, &what, 1) < 0 && errno == EINTR) {
    }
}

// Runs first in the fresh copy of the program that readProblems() starts, before
// any of the program's own code, and ends it; in every other start it returns.
__attribute__((constructor(101))) void probeWhenAsked()
{
    const char* paths = std::getenv(PathVariable);
    const char* parent = std::getenv(ParentVariable);
    if (paths == nullptr || parent == nullptr)
        return;
    // It must not outlive the program that waits for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::strtol(parent, nullptr, 10) != long(::getppid()))
        ::_exit(3);
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // File names decode as in the program, where QCoreApplication sets the locale.
    std::setlocale(LC_ALL, "");
    for (const QByteArray& path : QByteArray(paths).split(',')) {
        report(Started);
        char verdict = Reads;
        try {
            readEveryValue(QFile::decodeName(QByteArray::fromHex(path)));
        } catch (...) {
            verdict = Throws;
        }
        report(verdict);
    }
    ::_exit(0);
}

// The environment of the program, with the probe's two variables for `paths`.
std::vector<QByteArray> probeEnvironment(const QStringList& paths)
{
    std::vector<QByteArray> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const QByteArray variable(*entry);
        if (!variable.startsWith(QByteArray(PathVariable) + '=') && !variable.startsWith(QByteArray(ParentVariable) + '='))
            variables.push_back(variable);
    }
    QByteArrayList encoded;
    for (const QString& path : paths)
        encoded << QFile::encodeName(path).toHex();
    variables.push_back(QByteArray(PathVariable) + '=' + encoded.join(','));
    variables.push_back(QByteArray(ParentVariable) + '=' + QByteArray::number(qint64(::getpid())));
    return variables;
}

// Starts the probe with its report on the write end `reportEnd`; the child's
// pid, or -1 with errno's text in `problem`.
pid_t startProbe(const QStringList& paths, int reportEnd, QString* problem)
{
    std::vector<QByteArray> variables = probeEnvironment(paths);
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char name[] = "scrivora-ini-probe";
    char* argv[] = {name, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // The report end first: the program may run without a standard stream, so it may be one of them.
    ::posix_spawn_file_actions_adddup2(&actions, reportEnd, ReportFd);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A crash must end the probe, whatever this thread blocks or the program ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    // A fresh program, not a fork: a fork of a program with threads inherits
    // the locks they held, and a child that needs one waits for ever.
    const int error = ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv, envp.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(error));
        return -1;
    }
    return child;
}

// The probe's report until it ends, or until it says nothing for the limit;
// false at the limit. At most `most` bytes are kept.
bool readReport(int readEnd, QByteArray* received, int most)
{
    QDeadlineTimer deadline(LimitMs);
    for (;;) {
        pollfd end = {readEnd, POLLIN, 0};
        const int ready = ::poll(&end, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        // More than the probe ever says is not read on.
        received->append(buffer, int(std::min<ssize_t>(got, most - received->size())));
        deadline.setRemainingTime(LimitMs);
    }
}

QString readEndText(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("reading it crashes (signal %1)").arg(WTERMSIG(status));
    return QStringLiteral("reading it fails (exit code %1)").arg(WEXITSTATUS(status));
}

void leftInPlace(const QStringList& paths, const QString& why)
{
    for (const QString& path : paths)
        qWarning().noquote() << "The file" << path << "could not be probed (" + why + "); left where it is";
}

// One run of the probe over `paths`: a problem for each file judged, in order;
// fewer than the paths when the run ended before it judged them all: logged,
// unless a file crashed it, when `crashed` is set.
QStringList probeOnce(const QStringList& paths, bool* crashed)
{
    *crashed = false;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        leftInPlace(paths, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    QString problem;
    const pid_t child = startProbe(paths, ends[1], &problem);
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        leftInPlace(paths, problem);
        return {};
    }
    QByteArray received;
    const bool ended = readReport(ends[0], &received, 2 * int(paths.size()));
    ::close(ends[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    pid_t done = -1;
    while ((done = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    const bool reaped = done == child;
    QStringList problems;
    for (int i = 0; i + 1 < received.size(); i += 2) {
        if (received[i] != Started)
            break;
        problems << (received[i + 1] == Throws ? QStringLiteral("reading a value throws an exception") : QString());
    }
    const int judged = int(problems.size());
    if (judged == paths.size())
        return problems;
    if (!ended) {
        leftInPlace(paths.mid(judged), QStringLiteral("it took longer than %1 s").arg(LimitMs / 1000));
    } else if (received.size() == 2 * judged + 1 && received[2 * judged] == Started) {
        // Started and never finished: the read itself ended it.
        problems << (reaped ? readEndText(status) : QStringLiteral("reading it crashes"));
        *crashed = true;
    } else {
        const QString end = !reaped ? QString()
            : WIFSIGNALED(status)   ? QStringLiteral(", signal %1").arg(WTERMSIG(status))
                                    : QStringLiteral(", exit code %1").arg(WEXITSTATUS(status));
        leftInPlace(paths.mid(judged), QStringLiteral("the probe did not start") + end);
    }
    return problems;
}
} // namespace

bool IniFileProbe::needsProbe(const QByteArray& bytes)
{
    // The whole file decoded as Qt decodes a value: quotes dropped, escapes
    // replaced (numbers read greedily, to 16 bits), a backslash before a line
    // end joining the lines. Keys and comments decoded too can only find more.
    QByteArray decoded;
    decoded.reserve(bytes.size());
    const int size = bytes.size();
    const auto number = [&bytes, size](int* i, int base) {
        uint value = 0;
        for (; *i < size; ++*i) {
            const char c = bytes.at(*i);
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : base;
            if (digit >= base)
                break;
            value = (value * uint(base) + uint(digit)) & 0xFFFFu;
        }
        return value;
    };
    for (int i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c == '"')
            continue;
        if (c != '\\' || i + 1 == size) {
            decoded += c;
            continue;
        }
        const char next = bytes.at(++i);
        if (next == '\n' || next == '\r') {
            if (next == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
                ++i;
            continue;
        }
        int end = next == 'x' ? i + 1 : i;
        if (next == 'x' || (next >= '0' && next <= '7')) {
            const int from = end;
            const uint value = number(&end, next == 'x' ? 16 : 8);
            if (end > from)
                decoded += char(value < 0x80 ? value : 0xFF);
            i = end - 1;
            continue;
        }
        // A named escape, or one Qt drops: the character itself, which can only find more.
        decoded += next;
    }
    return decoded.contains("@Variant(") || decoded.contains("@DateTime(");
}

// In a fresh copy of the program: some damaged values (a huge list of a GUI
// type) make Qt crash rather than throw, which no handler here could catch.
QStringList IniFileProbe::readProblems(const QStringList& paths)
{
    QStringList problems;
    bool crashed = true;
    while (crashed && problems.size() < paths.size())
        problems << probeOnce(paths.mid(problems.size()), &crashed);
    while (problems.size() < paths.size())
        problems << QString();
    return problems;
}
