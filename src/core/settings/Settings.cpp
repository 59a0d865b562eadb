/*
 * Keeps one process-wide configuration (names, file name, codec, format and scope) behind a mutex.
 * The static setters change it, and each Settings constructor copies it through snapshot(), so a
 * change reaches only objects built afterwards. applicationPart() and organizationPart() fall back
 * on QCoreApplication's names when none is set, and filesIn() builds from them the INI paths Qt
 * uses in a folder. useSystemFolder() and useNoUserFiles() redirect Qt's own search paths to
 * /dev/null, where no file can exist.
 */
#include "Settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QtDebug>

namespace {

struct SettingsConfiguration
{
    QString organizationName;
    QString applicationName;
    QString fileName;
    QString iniCodec = QStringLiteral("UTF-8");
    QSettings::Format defaultFormat = QSettings::IniFormat;
    QSettings::Scope scope = QSettings::UserScope;
};

QMutex& configurationMutex()
{
    static QMutex mutex;
    return mutex;
}

SettingsConfiguration& configuration()
{
    static SettingsConfiguration config;
    return config;
}

SettingsConfiguration snapshot()
{
    QMutexLocker lock(&configurationMutex());
    // A copy is returned, taken under the lock, so callers read its fields without holding the
    // mutex.
    return configuration();
}

} // namespace

QString Settings::applicationPart()
{
    const SettingsConfiguration config = snapshot();
    QString application = config.applicationName.isEmpty() ? QCoreApplication::applicationName()
                                                           : config.applicationName;
    // With application "App" and file name "extra" the part is "App/extra"; with no application
    // name at all, the file name is dropped.
    if (!application.isEmpty() && !config.fileName.isEmpty())
        application += QLatin1Char('/') + config.fileName;
    return application;
}

QString Settings::organizationPart()
{
    const SettingsConfiguration config = snapshot();
    return config.organizationName.isEmpty() ? QCoreApplication::organizationName()
                                             : config.organizationName;
}

Settings::Settings(const QString& group)
    : QSettings(snapshot().defaultFormat, snapshot().scope, organizationPart(), applicationPart(), nullptr)
{
    // QSettings::setIniCodec takes the codec name as a char pointer, hence the Latin-1 bytes.
    QSettings::setIniCodec(snapshot().iniCodec.toLatin1().constData());
    if (!group.isEmpty())
        beginGroup(group);
}

Settings::~Settings() = default;

bool Settings::event(QEvent* event)
{
    // QSettings posts UpdateRequest to itself to sync later from the event loop; swallowing it
    // leaves syncing to explicit sync() calls and to destruction.
    if (event->type() == QEvent::UpdateRequest)
        return true;
    return QSettings::event(event);
}

void Settings::setOrganizationName(const QString& name)
{
    QMutexLocker lock(&configurationMutex());
    configuration().organizationName = name;
}

void Settings::setApplicationName(const QString& name)
{
    QMutexLocker lock(&configurationMutex());
    configuration().applicationName = name;
}

void Settings::setFileName(const QString& name)
{
    QMutexLocker lock(&configurationMutex());
    configuration().fileName = name;
}

void Settings::setIniCodec(const QString& codec)
{
    QMutexLocker lock(&configurationMutex());
    configuration().iniCodec = codec;
}

void Settings::setDefaultFormat(QSettings::Format format)
{
    QMutexLocker lock(&configurationMutex());
    configuration().defaultFormat = format;
}

void Settings::setScope(QSettings::Scope scope)
{
    QMutexLocker lock(&configurationMutex());
    configuration().scope = scope;
}

QStringList Settings::filesIn(const QString& folder)
{
    if (snapshot().defaultFormat != QSettings::IniFormat)
        return QStringList();
    // For folder "/etc/xdg", organisation "Org" and application "App" the list is
    // "/etc/xdg/Org/App.ini" then "/etc/xdg/Org.ini".
    const QString prefix = folder + QLatin1Char('/') + organizationPart();
    QStringList files{prefix + QStringLiteral(".ini")};
    const QString application = applicationPart();
    if (!application.isEmpty())
        files.prepend(prefix + QLatin1Char('/') + application + QStringLiteral(".ini"));
    return files;
}

QStringList Settings::userFiles()
{
    if (snapshot().scope != QSettings::UserScope)
        return QStringList();
    return filesIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QStringList Settings::systemFolders()
{
    // Where Qt looks, in its order: the folders of XDG_CONFIG_DIRS after the user's own.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!folders.isEmpty())
        folders.removeFirst();
    return folders;
}

void Settings::useSystemFolder(const QString& folder)
{
    // No file can exist below /dev/null.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder.isEmpty() ? QStringLiteral("/dev/null") : folder);
}

void Settings::useNoUserFiles()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}
