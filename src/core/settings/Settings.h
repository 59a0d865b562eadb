#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

// A short-lived object bound to one group of the settings file. Group objects
// are used by the thread that created them; writers call sync() themselves.
class Settings : public QSettings
{
    Q_OBJECT

public:
    explicit Settings(const QString& group);
    ~Settings() override;

    static void setOrganizationName(const QString& name);
    static void setApplicationName(const QString& name);
    static void setFileName(const QString& name);
    static void setIniCodec(const QString& codec);
    static void setDefaultFormat(QSettings::Format format);
    static void setScope(QSettings::Scope scope);

    // The files Qt reads for a settings object, in its order: those in the
    // user's folder (the program's file, then the organisation's), and those of
    // each system folder of XDG_CONFIG_DIRS. Empty unless the format is INI.
    static QStringList userFiles();
    static QStringList systemFolders();
    static QStringList filesIn(const QString& folder);
    // From now on Qt reads the system-wide files of this folder only; of none
    // when it is empty. Before the first settings object.
    static void useSystemFolder(const QString& folder);
    // From now on Qt neither reads nor writes the user's files: a file there
    // that it must not read could not be moved out of its way.
    static void useNoUserFiles();

    bool isChanged() const { return changed; }
    void markChanged() { changed = true; }

protected:
    // QSettings would otherwise sync itself from the event loop of the thread
    // that created it, racing a writer in another thread.
    bool event(QEvent* event) override;

private:
    static QString applicationPart();
    static QString organizationPart();

    bool changed = false;
};
