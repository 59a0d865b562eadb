#pragma once

#include <QByteArray>
#include <QString>

// A file read the way anything a user, an administrator or another program may
// have put in its place must be read: the open never waits (a FIFO, a device),
// only a regular file is read, and its size is checked against a cap before
// reading and again on what was read (a file may grow meanwhile). Any thread.
class BoundedFile
{
public:
    enum Status
    {
        Read,
        Missing,
        // A FIFO, a device, a folder, a socket; with NoLinks, a symbolic link too.
        NotRegular,
        // With OwnOnly, a file of another user.
        Foreign,
        TooLarge,
        // It is there but cannot be opened or read (no permission, an I/O error).
        Unreadable,
    };
    enum Option
    {
        NoOptions = 0,
        NoLinks = 1,
        OwnOnly = 2,
    };

    // Reads the whole file, at most `maxSize` bytes.
    static BoundedFile read(const QString& path, qint64 maxSize, int options = NoOptions);
    // The same checks without reading the contents, for a file another reader
    // (QSettings) is about to open.
    static BoundedFile check(const QString& path, qint64 maxSize, int options = NoOptions);

    Status status() const { return fileStatus; }
    bool isRead() const { return fileStatus == Read; }
    // The contents; empty unless Read (or after check()).
    const QByteArray& bytes() const { return contents; }
    // Why it was not read, for the log ("it is not a regular file"); empty when Read or Missing.
    QString problem() const { return why; }

    // Moves the file out of the way, to "<path>.damaged" (".damaged.1" and so
    // on: an earlier copy is never overwritten); the name it took, or empty when
    // it could not be moved (no right to write in its folder). Never copies:
    // the file may be a FIFO or a device.
    static QString setAside(const QString& path);
    // Writes `bytes` to a new file named as setAside() would name the copy.
    static QString keepCopy(const QString& path, const QByteArray& bytes);

private:
    static BoundedFile open(const QString& path, qint64 maxSize, int options, bool readContents);
    static QString asideName(const QString& path);

    Status fileStatus = Missing;
    QByteArray contents;
    QString why;
};
