/*
 * Keeps the user's word list in memory, mirrored in a text file under the local data folder, and
 * pushes it to the server through the WebSocket client. The constructor loads the file once, and
 * UpdateWords then replaces the list, writes it and sends it. A stored file that cannot be read
 * sets refused, after which nothing is written or sent, so that file stays as it was. A file that
 * is not a regular file is moved aside instead, and the list starts empty and is saved normally.
 */
#include "LocalKivaroManager.h"

#include "AppVariables.h"
#include "KivaroInfo.h"
#include "WebSocketClient.h"

#include <QDir>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>
#include <QtDebug>

LocalKivaroManager::LocalKivaroManager(WebSocketClient* client)
    : client(client)
    , folder(AppVariables::sm_stdVars.substitute(QStringLiteral("${AppLocalDataLocation}/Kivaro")))
    , file(AppVariables::sm_stdVars.substitute(QStringLiteral("${AppLocalDataLocation}/Kivaro/KivaroWords.txt")))
{
    // Runs inside the constructor, so stored, refused and copy are settled before any UpdateWords
    // or SendKivaroInfo call can see them.
    LoadCache();
}

LocalKivaroManager::~LocalKivaroManager() = default;

bool LocalKivaroManager::UpdateWords(const QStringList& newWords)
{
    if (refused) {
        qWarning().noquote() << "Word list: not changed, the stored list" << file << "is refused";
        return false;
    }
    words = newWords;
    // The list is sent even when saving fails, so memory and server agree while the disk does not;
    // the return value reports only the save.
    const bool saved = SaveCache();
    SendKivaroInfo();
    return saved;
}

void LocalKivaroManager::SendKivaroInfo()
{
    // The server keeps what it learnt rather than an empty list in place of the user's.
    if (!client || refused)
        return;
    KivaroInfo info(words);
    client->sendData(MessageType, &info);
}

void LocalKivaroManager::LoadCache()
{
    // The read stops at MaxFileSize; a larger file gets a status other than a successful read and
    // ends up refused below.
    const BoundedFile input = BoundedFile::read(file, MaxFileSize);
    stored = input.status();
    if (stored == BoundedFile::Missing)
        return;
    if (input.isRead()) {
        // Written in the locale's encoding, one word a line, each line ended.
        const QString text = QTextCodec::codecForLocale()->toUnicode(input.bytes());
        QStringList lines = text.split(QLatin1Char('\n'));
        // Each line ends with a newline, so split leaves one empty string at the end: "a\nb\n"
        // gives ["a","b",""], trimmed to ["a","b"]. An empty file gives [""] and so no words.
        if (lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines) {
            // Lines written in text mode on Windows end in "\r\n", which leaves a '\r' on each
            // word after the split.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        }
        words.append(lines);
        return;
    }
    if (stored == BoundedFile::NotRegular) {
        // An empty result means the move failed; control then falls through and the file is
        // refused like any other unread one.
        copy = BoundedFile::setAside(file);
        if (!copy.isEmpty()) {
            qWarning().noquote() << "Word list: " + file + " is not read, " + input.problem() + "; moved to " + copy
                    + ", the list starts empty";
            return;
        }
    }
    // Reached for every other unread status, and for a non-regular file that could not be moved.
    refused = true;
    qWarning().noquote() << "Word list: " + file + " is refused, " + input.problem()
            + "; left as it is, nothing is saved over it or sent to the server";
}

bool LocalKivaroManager::SaveCache()
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Word list: cannot create the folder" << folder;
        return false;
    }
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning().noquote() << "Word list: cannot write" << file << ":" << output.errorString();
        return false;
    }
    QTextStream stream(&output);
    for (const QString& word : qAsConst(words))
        stream << word << '\n';
    stream.flush();
    // The stream's status catches write errors it would otherwise hide; commit replaces the file
    // only when both checks pass.
    if (stream.status() != QTextStream::Ok || !output.commit()) {
        qWarning().noquote() << "Word list: cannot write" << file << ":" << output.errorString();
        return false;
    }
    return true;
}
