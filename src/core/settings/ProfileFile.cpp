/*
 * Wraps one profile INI file in a QSettings whose writes go out in UTF-8, while its reads go
 * through ProfileFileContents. Those contents are parsed from the real path once and cached in
 * readContents. settingsPath() points Qt at a name below /dev/null when a non-regular or oversized
 * file stands at the path, so Qt neither reads nor writes it, yet contents() still reports that
 * file's problem. Writers call keepReadValues() first, so that Qt writes back every value as
 * text() reads it.
 */
#include "ProfileFile.h"

#include "AppVariables.h"
#include "BoundedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {
// Where Qt may read and write: the path itself unless something other than a
// small regular file stands there. No file can exist below /dev/null.
QString settingsPath(const QString& path)
{
    const BoundedFile::Status status = BoundedFile::check(path, ProfileFileContents::MaxFileSize).status();
    if (status == BoundedFile::NotRegular || status == BoundedFile::TooLarge)
        return QStringLiteral("/dev/null/") + QFileInfo(path).fileName();
    return path;
}
} // namespace

ProfileFile::ProfileFile(const QString& path)
    : QSettings(settingsPath(path), QSettings::IniFormat)
    , path(path)
{
    setIniCodec("UTF-8");
}

ProfileFile::~ProfileFile() = default;

const ProfileFileContents& ProfileFile::contents() const
{
    // The file is parsed on the first text() or keepReadValues() of this object, so a problem is
    // logged at most once per object.
    if (!readContents) {
        readContents = ProfileFileContents::read(path);
        if (!readContents->problem().isEmpty())
            qWarning().noquote() << "The profile file " + path + " is not read: " + readContents->problem();
    }
    return *readContents;
}

QString ProfileFile::text(const QString& key) const
{
    return contents().value(key);
}

void ProfileFile::keepReadValues()
{
    for (const QString& key : contents().keys())
        setValue(key, contents().value(key));
}

QString ProfileFile::folder()
{
    return AppVariables::sm_stdVars.get(QStringLiteral("ConfigLocation"), QString()) + QDir::separator()
        + QCoreApplication::organizationName() + QDir::separator() + QCoreApplication::applicationName();
}

QString ProfileFile::organisationFile()
{
    return folder() + QDir::separator() + QStringLiteral("Organisation.ini");
}

QString ProfileFile::userFile()
{
    return folder() + QDir::separator() + QStringLiteral("UserInfo.ini");
}
