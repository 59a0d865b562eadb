#pragma once

#include "BoundedFile.h"

#include <QString>
#include <QStringList>

class WebSocketClient;

// The user's word list: kept in a text file in the local data folder (one
// word per line) and sent to the server whenever it changes and on connect.
// Used from the GUI thread.
class LocalKivaroManager
{
public:
    static constexpr int MessageType = 27;
    // A user's list holds a few thousand words; a larger file is not read
    // (a 3 GB one once stopped every start), and its message would outgrow
    // what the link lets wait unsent.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    explicit LocalKivaroManager(WebSocketClient* client);
    ~LocalKivaroManager();
    LocalKivaroManager(const LocalKivaroManager&) = delete;
    LocalKivaroManager& operator=(const LocalKivaroManager&) = delete;

    QStringList GetWords() const { return words; }
    // Stores and sends the list; false when it could not be written to disk
    // (it is still sent and kept in memory), or when the stored list is refused.
    bool UpdateWords(const QStringList& newWords);
    void SendKivaroInfo();

    void LoadCache();
    // Replaces the file atomically: a failed write leaves the old file intact.
    bool SaveCache();

    QString filePath() const { return file; }
    // A stored list that could not be read (too large, no access) is refused:
    // left as it is, nothing saved over it, nothing sent in its place.
    bool isRefused() const { return refused; }
    // How the stored file was met at start: Read or Missing when all is well.
    BoundedFile::Status storedStatus() const { return stored; }
    // Where a stored "list" that was no regular file (a FIFO) was moved; the list then starts empty.
    QString setAsideCopy() const { return copy; }

private:
    WebSocketClient* client;
    QStringList words;
    QString folder;
    QString file;
    BoundedFile::Status stored = BoundedFile::Missing;
    bool refused = false;
    QString copy;
};
