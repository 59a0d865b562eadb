#include "SettingsFilesCheck.h"

#include "BoundedFile.h"
#include "IniFileProbe.h"
#include "ProfileFile.h"
#include "ProfileFileContents.h"
#include "Settings.h"

#include <QFile>
#include <QSettings>
#include <QTextCodec>
#include <QtDebug>

#include <fcntl.h>
#include <unistd.h>

namespace {
enum Kind
{
    User,
    Profile,
    System,
};

struct Checked
{
    QString path;
    Kind kind;
    BoundedFile file;
    // Why it cannot be used at all; empty when it can.
    QString problem;
};

bool isUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// What Qt would not read of a user's settings file it reads; empty when it reads all.
QString partlyRead(const Checked& checked)
{
    if (!isUtf8(checked.file.bytes()))
        return QStringLiteral("it is not UTF-8 text");
    QSettings settings(checked.path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.allKeys();
    return settings.status() == QSettings::FormatError ? QStringLiteral("Qt cannot parse some of its lines")
                                                       : QString();
}

// Qt writes no file it may not write to, and says so to nobody.
bool writable(const QString& path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// A copy kept, then the file written again by Qt with every value it read, so
// that the next start finds it whole. The copy's path; empty when none could be made.
QString keepCopyAndRewrite(const Checked& checked, const QString& problem)
{
    const QString copy = BoundedFile::keepCopy(checked.path, checked.file.bytes());
    if (copy.isEmpty()) {
        qWarning().noquote() << "The settings file " + checked.path + " is read only in part (" + problem
                + "), and no copy of it can be kept beside it";
        return copy;
    }
    QSettings settings(checked.path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    for (const QString& key : settings.allKeys())
        settings.setValue(key, settings.value(key));
    settings.sync();
    qWarning().noquote() << "The settings file " + checked.path + " is read only in part (" + problem
            + "); a copy is kept as " + copy + " and the file holds what was read";
    return copy;
}

// Qt cannot read it either, and writes no file over it (QSettings' AccessError).
void leaveUnreadable(const Checked& checked, SettingsFilesCheck::Outcome* outcome)
{
    const bool user = checked.kind == User;
    qWarning().noquote() << (user ? "The settings file " : "The profile file ") + checked.path + " cannot be read ("
            + checked.file.problem() + "): left as it is, "
            + (user ? "the defaults are used for this run" : "the program goes on without it");
    (user ? outcome->settingsLeft : outcome->profileLeft) << checked.path;
}

// The user's file set aside; when it cannot be moved, Qt is kept from it for this run.
void setAsideUserFile(const Checked& checked, SettingsFilesCheck::Outcome* outcome)
{
    qCritical().noquote() << "The settings file " + checked.path + " cannot be read: " + checked.problem;
    const QString copy = BoundedFile::setAside(checked.path);
    if (copy.isEmpty()) {
        qCritical().noquote() << "The settings file " + checked.path
                + " cannot be moved out of the way: left as it is, the defaults are used for this run";
        Settings::useNoUserFiles();
        outcome->settingsLeft << checked.path;
        return;
    }
    qWarning().noquote() << "The settings file could not be read; kept as" << copy << "and started with defaults";
    outcome->settingsSetAside << copy;
}

void setAsideProfileFile(const Checked& checked, SettingsFilesCheck::Outcome* outcome)
{
    qCritical().noquote() << "The profile file " + checked.path + " cannot be read: " + checked.problem;
    const QString copy = BoundedFile::setAside(checked.path);
    if (copy.isEmpty()) {
        qCritical().noquote() << "The profile file " + checked.path + " cannot be moved out of the way: left as it is";
        outcome->profileLeft << checked.path;
        return;
    }
    qWarning().noquote() << "The profile file could not be read; kept as" << copy << "and started without it";
    outcome->profileSetAside << copy;
}

// Qt is told the first system folder whose files all read, if any file was left out.
void leaveOutSystemFiles(const QList<Checked>& checked, SettingsFilesCheck::Outcome* outcome)
{
    QString kept;
    for (const QString& folder : Settings::systemFolders()) {
        bool found = false;
        bool sound = true;
        const QStringList files = Settings::filesIn(folder);
        for (const Checked& file : checked) {
            if (file.kind != System || !files.contains(file.path) || file.file.status() == BoundedFile::Missing)
                continue;
            found = true;
            if (file.problem.isEmpty())
                continue;
            qCritical().noquote() << "The system-wide settings file " + file.path + " cannot be read: " + file.problem
                    + "; left out for this run";
            outcome->systemLeftOut << file.path;
            sound = false;
        }
        if (found && sound && kept.isEmpty())
            kept = folder;
    }
    if (!outcome->systemLeftOut.isEmpty())
        Settings::useSystemFolder(kept);
}
} // namespace

SettingsFilesCheck::Outcome SettingsFilesCheck::run(int files)
{
    QList<Checked> checked;
    const auto add = [&checked](const QStringList& paths, Kind kind) {
        for (const QString& path : paths)
            checked.append({path, kind, BoundedFile(), QString()});
    };
    if (files & UserFiles)
        add(Settings::userFiles(), User);
    if (files & ProfileFiles)
        add({ProfileFile::organisationFile(), ProfileFile::userFile()}, Profile);
    if (files & SystemFiles) {
        for (const QString& folder : Settings::systemFolders())
            add(Settings::filesIn(folder), System);
    }

    QStringList probed;
    for (Checked& file : checked) {
        file.file = BoundedFile::read(file.path, file.kind == Profile ? ProfileFileContents::MaxFileSize : MaxFileSize);
        if (file.file.status() == BoundedFile::Missing)
            continue;
        if (file.file.status() == BoundedFile::Unreadable && file.kind != System)
            continue;
        file.problem = file.file.problem();
        // A profile is read as its writer meant it; its writer still parses it the way Qt does.
        if (file.problem.isEmpty() && file.kind == Profile)
            file.problem = ProfileFileContents::fromBytes(file.file.bytes()).problem();
        if (file.problem.isEmpty() && IniFileProbe::needsProbe(file.file.bytes()))
            probed << file.path;
    }
    const QStringList problems = IniFileProbe::readProblems(probed);

    Outcome outcome;
    for (Checked& file : checked) {
        const int index = int(probed.indexOf(file.path));
        if (index >= 0 && !problems.at(index).isEmpty())
            file.problem = problems.at(index);
        if (file.file.status() == BoundedFile::Unreadable && file.kind != System) {
            leaveUnreadable(file, &outcome);
        } else if (file.kind == User && !file.problem.isEmpty()) {
            setAsideUserFile(file, &outcome);
        } else if (file.kind == User && file.file.isRead()) {
            // Qt writes the program's own file, the first; the organisation's only when asked.
            if (file.path == Settings::userFiles().value(0) && !writable(file.path)) {
                qWarning().noquote() << "The settings file " + file.path
                        + " cannot be written: settings changed in this run are not kept";
                outcome.settingsReadOnly << file.path;
                continue;
            }
            const QString problem = partlyRead(file);
            const QString copy = problem.isEmpty() ? QString() : keepCopyAndRewrite(file, problem);
            if (!copy.isEmpty())
                outcome.settingsCopied << copy;
        } else if (file.kind == Profile && !file.problem.isEmpty()) {
            setAsideProfileFile(file, &outcome);
        }
    }
    leaveOutSystemFiles(checked, &outcome);
    return outcome;
}
