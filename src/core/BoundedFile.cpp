/*
 * Opens a path read-only without blocking and refuses anything that is not a regular file within
 * the cap; read() and check() both go through open(), which fills a BoundedFile whose status
 * starts at Missing. open() either reads the contents in a growing buffer or stops after the
 * checks. setAside() and keepCopy() both take a free "<path>.damaged" name from asideName(): one
 * renames the file to it, the other writes a new 0600 file under it.
 */
#include "BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool exists(const QByteArray& path)
{
    struct stat status;
    // lstat, so a dangling symbolic link still counts as taken and its name is never reused.
    return ::lstat(path.constData(), &status) == 0;
}
} // namespace

BoundedFile BoundedFile::read(const QString& path, qint64 maxSize, int options)
{
    return open(path, maxSize, options, true);
}

BoundedFile BoundedFile::check(const QString& path, qint64 maxSize, int options)
{
    return open(path, maxSize, options, false);
}

BoundedFile BoundedFile::open(const QString& path, qint64 maxSize, int options, bool readContents)
{
    // The cap plus one must still fit in the int size of a QByteArray.
    Q_ASSERT(maxSize >= 0 && maxSize < std::numeric_limits<int>::max());
    BoundedFile file;
    const QByteArray encoded = QFile::encodeName(path);
    const auto refuse = [&file](Status status, const QString& why) {
        file.fileStatus = status;
        file.why = why;
        return file;
    };
    const bool noLinks = options & NoLinks;
    struct stat status;
    // Looked at before the open: opening a device may do something (a modem hangs up).
    if ((noLinks ? ::lstat(encoded.constData(), &status) : ::stat(encoded.constData(), &status)) == 0
        && !S_ISREG(status.st_mode))
        return refuse(NotRegular, QStringLiteral("it is not a regular file"));
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noLinks ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int error = errno;
        // A missing file or folder on the path leaves the default status, Missing, with no problem
        // text.
        if (error == ENOENT || error == ENOTDIR)
            return file;
        // ELOOP is what O_NOFOLLOW gives for a link; all three errors get the same status as the
        // stat check.
        if (error == ELOOP || error == ENXIO || error == ENODEV)
            return refuse(NotRegular, QStringLiteral("it is not a regular file"));
        return refuse(Unreadable, QStringLiteral("it cannot be opened: ") + errorText(error));
    }
    // Closes the descriptor on every return below, whether refused or read.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // What was opened, which may not be what was looked at.
    if (::fstat(fd, &status) != 0)
        return refuse(Unreadable, QStringLiteral("it cannot be read: ") + errorText(errno));
    if (!S_ISREG(status.st_mode))
        return refuse(NotRegular, QStringLiteral("it is not a regular file"));
    // OwnOnly compares the file's owner with the effective user id, not the real one.
    if ((options & OwnOnly) && status.st_uid != ::geteuid())
        return refuse(Foreign, QStringLiteral("it belongs to another user"));
    const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
    if (status.st_size > maxSize)
        return refuse(TooLarge, tooLarge);
    file.fileStatus = Read;
    if (!readContents)
        return file;

    // One byte beyond the cap tells a file that grew past it.
    const qint64 limit = maxSize + 1;
    // Starts at the reported size plus one: size 100 with cap 1000 gives 101 bytes, 100 are
    // filled, and the next read returns 0. A file reported empty starts at 1 byte and grows.
    QByteArray bytes(int(std::min<qint64>(limit, status.st_size + 1)), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == limit)
                break;
            // Doubles, clipped at the limit: with cap 9 and a 1-byte start the sizes go 1, 2, 4,
            // 8, 10, and a full 10 means too large.
            bytes.resize(int(std::min<qint64>(limit, qint64(bytes.size()) * 2)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got > 0) {
            filled += got;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return refuse(Unreadable, QStringLiteral("it cannot be read: ") + errorText(errno));
        }
    }
    if (filled > maxSize)
        return refuse(TooLarge, tooLarge);
    bytes.truncate(int(filled));
    file.contents = bytes;
    return file;
}

QString BoundedFile::asideName(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged");
    QString target = base;
    // Tries .damaged, then .damaged.1, .damaged.2 and so on, up to the first name nothing holds.
    for (int n = 1; exists(QFile::encodeName(target)); ++n)
        target = base + QLatin1Char('.') + QString::number(n);
    return target;
}

QString BoundedFile::setAside(const QString& path)
{
    const QString target = asideName(path);
    // Not QFile::rename: where the kernel refuses, it copies, and would block on a FIFO.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return QString();
    return target;
}

QString BoundedFile::keepCopy(const QString& path, const QByteArray& bytes)
{
    const QString target = asideName(path);
    // O_EXCL fails rather than overwrite a file created under that name after asideName() looked.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString();
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += put;
    }
    const bool complete = written == bytes.size();
    // A short write or a failed close removes the partial copy and reports empty.
    if (::close(fd) != 0 || !complete) {
        ::unlink(QFile::encodeName(target).constData());
        return QString();
    }
    return target;
}
