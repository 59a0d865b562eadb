#pragma once

#include <QString>
#include <QStringList>

// The INI files read from the start on, checked before anything reads them:
// the user's settings (and the organisation-wide file Qt reads beside it), the
// two profile files and the system-wide settings under XDG_CONFIG_DIRS. Each is
// read once here (BoundedFile: no waiting on a FIFO, nothing beyond its cap);
// only a file that may hold a value Qt decodes with QDataStream is read by Qt
// in a fresh copy of the program, all such files in one. Called at start on the
// GUI thread, before the first settings object.
class SettingsFilesCheck
{
public:
    enum Files
    {
        UserFiles = 1,
        ProfileFiles = 2,
        SystemFiles = 4,
        AllFiles = UserFiles | ProfileFiles | SystemFiles,
    };
    // A settings file holds a few kilobytes; Qt would read a larger one whole.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // What was done, each said once in the log; the program tells the user.
    struct Outcome
    {
        // Copies of the user's settings files that could not be read at all
        // (not a regular file, too large, Qt throws or crashes): defaults serve.
        QStringList settingsSetAside;
        // Copies kept of the user's settings files that Qt reads only in part
        // (lines it cannot parse, text that is not UTF-8), before Qt wrote them
        // again with what it read.
        QStringList settingsCopied;
        // The user's settings files that cannot be opened (another owner):
        // left as they are; the defaults serve for this run.
        QStringList settingsLeft;
        // The user's settings files that read but cannot be written (another
        // owner): what the user changes in this run is not kept.
        QStringList settingsReadOnly;
        // Copies of profile files that could not be read; the program goes on without them.
        QStringList profileSetAside;
        // Profile files that cannot be opened, left as they are.
        QStringList profileLeft;
        // System-wide files not used for this run: only their administrator can mend them.
        QStringList systemLeftOut;
    };

    static Outcome run(int files = AllFiles);
};
