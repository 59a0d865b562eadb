/*
 * Reads and writes the JSON files of user commands: one file per theme in a commands folder, plus
 * a separate file of system rules. Load checks the shape and key types before building UserCommand
 * objects, so a key of the wrong type fails the whole file. Save writes through QSaveFile. LoadAll
 * reads the system file and every *.json file, keeps one file per theme id, gives ids to non-text
 * commands that lack one and saves those files back, then deduplicates each theme's list by
 * normalized pattern and puts system commands first. Unreadable and left-out files are reported in
 * Contents and left untouched.
 */
#include "UserCommandFiles.h"

#include "BoundedFile.h"
#include "Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <QtDebug>

#include <algorithm>

const QString UserCommandFiles::FolderName = QStringLiteral("commands");
const QString UserCommandFiles::DefaultFileName = QStringLiteral("default.json");
const QString UserCommandFiles::ThemeFileTemplate = QStringLiteral("theme_%1.json");
const QString UserCommandFiles::SystemRulesFileName = QStringLiteral("autoreplaces.json");

QString UserCommandFiles::ThemeNotFound(const QString& themeId)
{
    return QStringLiteral("UserCommandsManager: Theme ") + themeId + QStringLiteral(" not found");
}

QString UserCommandFiles::CannotWrite(const QString& path)
{
    return QStringLiteral("UserCommandsManager: Cannot open file '") + path + QStringLiteral("' for writing");
}

namespace {
Exception invalidFormat(const QString& path, const QString& error)
{
    return Exception(QStringLiteral("UserCommandsManager: Invalid file format, file '") + path
                     + QStringLiteral("', error '") + error + QStringLiteral("'"));
}

// A key of another JSON type would be read as empty and lost at the next save.
void requireType(const QJsonObject& object, const QString& key, QJsonValue::Type type, const QString& path)
{
    const QJsonValue value = object.value(key);
    // A missing key passes; only a present key of another JSON type is rejected.
    if (value.isUndefined() || value.type() == type)
        return;
    // Callers here pass only String, Bool or Array, so any other type is described as an array.
    const QString expected = type == QJsonValue::String ? QStringLiteral("a string")
        : type == QJsonValue::Bool                     ? QStringLiteral("true or false")
                                                       : QStringLiteral("an array");
    throw invalidFormat(path, QStringLiteral("\"%1\" is not %2").arg(key, expected));
}
} // namespace

QList<UserCommand> UserCommandFiles::Load(const QString& path, ClientThemeInfo* theme, bool isSystem)
{
    // A link to a device or a pipe would feed the parser for ever or block the open.
    const BoundedFile file = BoundedFile::read(path, MaxFileSize);
    // Only an oversized file is reported as a format error naming the limit; every other unread
    // status becomes a cannot-open error.
    if (file.status() == BoundedFile::TooLarge)
        throw invalidFormat(path, QStringLiteral("larger than %1 bytes").arg(MaxFileSize));
    if (!file.isRead())
        throw Exception(QStringLiteral("UserCommandsManager: Cannot open file '") + path
                        + QStringLiteral("' for reading"));
    const QByteArray& bytes = file.bytes();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw invalidFormat(path, parseError.errorString());
    // Valid JSON whose top level is an array or a scalar is rejected here.
    if (!document.isObject())
        throw Exception(QStringLiteral("UserCommandsManager: Invalid file format, file '") + path
                        + QStringLiteral("'"));

    const QJsonObject root = document.object();
    requireType(root, QStringLiteral("ThemeId"), QJsonValue::String, path);
    requireType(root, QStringLiteral("ThemeName"), QJsonValue::String, path);
    requireType(root, QStringLiteral("Commands"), QJsonValue::Array, path);
    // theme is null for the system rules file, so its ThemeId and ThemeName are checked for type
    // but not used.
    if (theme) {
        theme->setId(root.value(QStringLiteral("ThemeId")).toString());
        theme->setName(root.value(QStringLiteral("ThemeName")).toString());
    }
    QList<UserCommand> commands;
    for (const QJsonValue& element : root.value(QStringLiteral("Commands")).toArray()) {
        if (!element.isObject())
            throw invalidFormat(path, QStringLiteral("command %1 is not an object").arg(commands.size() + 1));
        const QJsonObject object = element.toObject();
        for (const char* key : {"Type", "Id", "Pattern", "Text"})
            requireType(object, QLatin1String(key), QJsonValue::String, path);
        requireType(object, QStringLiteral("IsPunctuation"), QJsonValue::Bool, path);
        UserCommand command(object);
        // Set from the caller after construction, so the file cannot mark its own commands as
        // system ones.
        command.IsSystem = isSystem;
        commands.append(command);
    }
    return commands;
}

void UserCommandFiles::Save(const QString& path, const ClientThemeInfo& theme, const QList<UserCommand>& commands)
{
    QJsonArray array;
    for (const UserCommand& command : commands)
        array.append(command.toJson());
    const QJsonObject root{
        {QStringLiteral("ThemeId"), theme.themeId()},
        {QStringLiteral("ThemeName"), theme.name()},
        {QStringLiteral("Commands"), array},
    };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot write" << path << file.errorString();
        throw Exception(CannotWrite(path));
    }
    // A short write or a failed commit leaves the file at path as it was; cancelWriting drops the
    // unfinished temporary copy.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning() << "Cannot write" << path << file.errorString();
        file.cancelWriting();
        throw Exception(CannotWrite(path));
    }
}

// Keeps each pattern at the position where it first appears, holding the last command seen for it:
// [A "x", B "y", C "x"] gives [C, B].
QList<UserCommand> UserCommandFiles::Deduplicate(const QList<UserCommand>& commands)
{
    QList<UserCommand> unique;
    QHash<QString, int> positions;
    for (const UserCommand& command : commands) {
        const QString pattern = command.get_NormalizedPattern();
        const auto found = positions.constFind(pattern);
        if (found != positions.constEnd()) {
            unique[found.value()] = command;
        } else {
            positions.insert(pattern, unique.size());
            unique.append(command);
        }
    }
    return unique;
}

QList<UserCommand> UserCommandFiles::SystemFirst(const QList<UserCommand>& commands)
{
    QList<UserCommand> ordered = commands;
    // The partition is stable, so order inside the system group and inside the user group is kept.
    std::stable_partition(ordered.begin(), ordered.end(), [](const UserCommand& c) { return c.IsSystem; });
    return ordered;
}

UserCommandFiles::Contents UserCommandFiles::LoadAll(const QString& folder, const QString& systemRulesPath)
{
    Contents contents;
    QList<UserCommand> systemRules;
    try {
        systemRules = Load(systemRulesPath, nullptr, true);
        qInfo().noquote() << "System auto-replace rules:" << systemRules.size() << "read from" << systemRulesPath;
    } catch (const Exception& e) {
        qWarning() << "No system auto-replace rules:" << e.message();
        // Even without system rules, the empty theme id still gets an entry below, with an empty
        // list.
        contents.unreadableFiles.append(systemRulesPath);
    }
    // The empty key holds the system rules. A user file with an empty ThemeId is merged into this
    // same entry later.
    contents.themes.insert(QString(), ClientThemeInfo());
    contents.commands.insert(QString(), systemRules);

    struct UserFile
    {
        QString path;
        ClientThemeInfo theme;
        QList<UserCommand> commands;
    };
    QList<UserFile> owners;
    // Theme id -> index in owners.
    QHash<QString, int> ownerOf;
    // Unreadable ones too: they are said, and left as they are.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        UserFile file{info.absoluteFilePath(), ClientThemeInfo(), {}};
        try {
            file.commands = Load(file.path, &file.theme, false);
        } catch (const Exception& e) {
            qWarning() << "Command file skipped, left as it is:" << e.message();
            // Recorded in both sets, so callers can tell a damaged file from one only left out
            // because of a duplicate theme.
            contents.damagedFiles.insert(file.path);
            contents.unreadableFiles.append(file.path);
            continue;
        }
        // A save writes only the theme's own file: were a second file read
        // too, what it holds could never be edited or deleted.
        const QString id = file.theme.themeId();
        contents.fileThemes.insert(file.path, id);
        const auto owner = ownerOf.constFind(id);
        if (owner == ownerOf.constEnd()) {
            ownerOf.insert(id, owners.size());
            owners.append(file);
            continue;
        }
        UserFile& current = owners[owner.value()];
        QString left = file.path;
        // The file named after the theme wins whatever the order; otherwise the first in name
        // order stays. For theme "a", "a.json" is read first and then replaced by "theme_a.json",
        // so "a.json" is left out. An id with no valid file name never matches, so the first file
        // stays.
        if (info.fileName() == ThemeFileName(id)) {
            left = current.path;
            current = file;
        }
        // After a swap, current.path is the kept file and left is the one dropped.
        qWarning() << "Command file left out:" << left << "declares theme" << id << "of" << current.path;
        contents.unreadableFiles.append(left);
    }

    for (UserFile& file : owners) {
        bool idsAdded = false;
        for (UserCommand& command : file.commands) {
            // Text commands may keep an empty Id; every other type needs one.
            if (command.Type != UserCommandNamespace::Text && command.Id.isEmpty()) {
                command.Id = QUuid::createUuid().toString();
                idsAdded = true;
            }
        }
        if (idsAdded) {
            try {
                // A failed save is only logged: the new ids live only in memory, and the next load
                // generates different ones.
                Save(file.path, file.theme, file.commands);
            } catch (const Exception& e) {
                qWarning() << "New command ids not stored:" << e.message();
            }
        }
        const QString id = file.theme.themeId();
        // Owners have distinct ids, so only the empty id can already be present; an empty-id user
        // file's commands join the system rules.
        if (contents.themes.contains(id)) {
            contents.commands[id].append(file.commands);
        } else {
            contents.themes.insert(id, file.theme);
            contents.commands.insert(id, file.commands);
        }
    }

    // Deduplication runs before ordering, so a user command with a system rule's pattern replaces
    // that rule. SystemFirst then moves it after all the system commands.
    for (auto list = contents.commands.begin(); list != contents.commands.end(); ++list)
        list.value() = SystemFirst(Deduplicate(list.value()));

    ClientThemeInfo allThemes;
    allThemes.setName(QCoreApplication::translate("UserCommandsManager", "Для всех словарей"));
    // Replaces the default-constructed entry, so the empty-id theme always carries this translated
    // name, even when a user file declares an empty id with its own name.
    contents.themes.insert(QString(), allThemes);
    if (!contents.commands.contains(QString()))
        contents.commands.insert(QString(), QList<UserCommand>());
    return contents;
}

// Rejects "..", control characters, DEL, invisible format characters and the characters forbidden
// in Windows file names, separators included, so the id gives one plain file name inside the
// folder.
bool UserCommandFiles::IsSafeThemeId(const QString& themeId)
{
    if (themeId.contains(QLatin1String("..")))
        return false;
    for (const QChar c : themeId) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format)
            return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

QString UserCommandFiles::ThemeFileName(const QString& themeId)
{
    if (themeId.isEmpty())
        return DefaultFileName;
    // "news" gives "theme_news.json"; "a/b" gives an empty name, which callers treat as an unknown
    // theme.
    return IsSafeThemeId(themeId) ? ThemeFileTemplate.arg(themeId) : QString();
}

QString UserCommandFiles::ThemeFilePath(const QString& folder, const QString& themeId)
{
    const QString name = ThemeFileName(themeId);
    // An id that cannot form a file name is reported as a theme that does not exist.
    if (name.isEmpty())
        throw Exception(ThemeNotFound(themeId));
    return QDir(folder).filePath(name);
}

void UserCommandFiles::SetAside(const QString& path)
{
    // exists follows links, so a dangling symlink reads as absent; the isSymLink check still moves
    // it aside.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    const QString target = BoundedFile::setAside(path);
    // An empty target means the move failed, and the path is still in the way.
    if (target.isEmpty())
        throw Exception(CannotWrite(path));
    qWarning() << "Command file moved out of the way, kept as" << target;
}
