// The settings file as the program meets it at start: unreadable files are set
// aside, files Qt reads only in part are copied and written again, then every
// group reads every typed value, writes it back, and a fresh read must give the
// same values while keys of no group keep theirs. Only a file that may hold a
// value Qt decodes with QDataStream is first read in a fresh process of the
// program (starting it under ASan takes most of such an input's time); were
// the check that picks those files wrong, Qt's throw or crash would show here.
#include "FuzzEnvironment.h"

#include "ASRSettings.h"
#include "BalancerConnectionSettings.h"
#include "CachedServerSettings.h"
#include "ClientConnectionSettings.h"
#include "ClientInfoSettings.h"
#include "ConnectionManagerSettings.h"
#include "FeedbackSettings.h"
#include "FileDialogSettings.h"
#include "FormApiSettings.h"
#include "HotkeySettings.h"
#include "LaunchSettings.h"
#include "PlaybackDeviceSettings.h"
#include "RecordingDeviceSettings.h"
#include "SelfTestSettings.h"
#include "ServerStatusStorage.h"
#include "ServersConnectionSettings.h"
#include "SettingsFilesCheck.h"
#include "SslSettings.h"
#include "StatisticsSettings.h"
#include "TTSSettings.h"
#include "TextWriterSettings.h"

#include <QFile>
#include <QSet>

#include <cmath>

using FuzzEnvironment::fail;

namespace {
// Each overload turns a setting's current value into text, so that whole reads can be compared as
// lists of strings.
QString show(const Setting<QString>& s) { return QString(s); }
QString show(const Setting<bool>& s) { return bool(s) ? QStringLiteral("true") : QStringLiteral("false"); }
QString show(const Setting<int>& s) { return QString::number(int(s)); }
// Seventeen significant digits give distinct doubles distinct text, so a value that changes by one
// bit when written and read again shows up as a difference; NaN gets one fixed spelling.
QString show(const Setting<double>& s)
{
    const double v = s;
    return std::isnan(v) ? QStringLiteral("nan") : QString::number(v, 'g', 17);
}

// Reads each setting of a group into `values` and, when asked, writes it back as a settings page does.
template<typename Group, typename... Members>
void visit(QStringList* values, QSet<QString>* keys, bool writeBack, Members... members)
{
    // A group is built afresh on each visit, so it reads whatever the file holds at that moment.
    Group group;
    auto one = [&](auto& setting) {
        // The full key goes into `keys` so that foreignValues can later skip every key some group
        // owns.
        const QString key = group.group() + QLatin1Char('/') + setting.getKey();
        keys->insert(key);
        values->append(key + QLatin1Char('=') + show(setting));
        // Reading the value and assigning it back as the default's type makes the group write it,
        // as a settings page does, even when it is unchanged.
        if (writeBack)
            setting = decltype(setting.getDefault())(setting);
    };
    (one(group.*members), ...);
    // Syncing writes the group's changes to the file before the next group or the next pass reads
    // it.
    group.sync();
}

void visitAll(QStringList* values, QSet<QString>* keys, bool writeBack)
{
    using B = BaseConnectionSettings;
    // Each call lists the members read for one group; the three connection groups below share
    // their members through the base type.
    visit<ASRSettings>(values, keys, writeBack, &ASRSettings::SelectedTheme, &ASRSettings::SendingMode,
                       &ASRSettings::IsThemeAutoSelect, &ASRSettings::CapitalLetterAfterStart,
                       &ASRSettings::CanEditKivaroWords, &ASRSettings::UsePunctuation, &ASRSettings::PunctuationEnabled);
    visit<BalancerConnectionSettings>(values, keys, writeBack, &B::Ip, &B::Port, &B::RestPort, &B::UseTls);
    visit<ClientConnectionSettings>(values, keys, writeBack, &B::Ip, &B::Port, &B::RestPort, &B::UseTls);
    visit<FormApiSettings>(values, keys, writeBack, &B::Ip, &B::Port, &B::RestPort, &B::UseTls);
    visit<CachedServerSettings>(values, keys, writeBack, &CachedServerSettings::ServersList);
    visit<ClientInfoSettings>(values, keys, writeBack, &ClientInfoSettings::DesktopId, &ClientInfoSettings::UseProxy);
    visit<ConnectionManagerSettings>(values, keys, writeBack, &ConnectionManagerSettings::QuietConnectionEnabled);
    visit<FeedbackSettings>(values, keys, writeBack, &FeedbackSettings::FeedbackText, &FeedbackSettings::Id,
                            &FeedbackSettings::ThemeId, &FeedbackSettings::ThemeVersion, &FeedbackSettings::ThemeName,
                            &FeedbackSettings::Email, &FeedbackSettings::FullName, &FeedbackSettings::ConsentRequested);
    visit<FileDialogSettings>(values, keys, writeBack, &FileDialogSettings::LastFilePath);
    visit<HotkeySettings>(values, keys, writeBack, &HotkeySettings::UseHotkey, &HotkeySettings::HotKey,
                          &HotkeySettings::P2TKey);
    visit<LaunchSettings>(values, keys, writeBack, &LaunchSettings::VoiceActivationEnabled,
                          &LaunchSettings::VoiceDeactivationEnabled, &LaunchSettings::VoiceActivationEnabledBalancer,
                          &LaunchSettings::VoiceDeactivationEnabledBalancer, &LaunchSettings::VoiceActivationCommand,
                          &LaunchSettings::VoiceDeactivationCommand, &LaunchSettings::OutputToBackground,
                          &LaunchSettings::GlobalEnableVAC);
    visit<PlaybackDeviceSettings>(values, keys, writeBack, &PlaybackDeviceSettings::Name, &PlaybackDeviceSettings::Volume,
                                  &PlaybackDeviceSettings::TrackChanges);
    visit<RecordingDeviceSettings>(values, keys, writeBack, &RecordingDeviceSettings::Name,
                                   &RecordingDeviceSettings::Gain, &RecordingDeviceSettings::TrackChanges,
                                   &RecordingDeviceSettings::DataInterval, &RecordingDeviceSettings::BufferSize,
                                   &RecordingDeviceSettings::UseNotifyEvent, &RecordingDeviceSettings::UseMonitors);
    visit<SelfTestSettings>(values, keys, writeBack, &SelfTestSettings::Enabled, &SelfTestSettings::PingCount,
                            &SelfTestSettings::PingTimeout, &SelfTestSettings::StartTimeout,
                            &SelfTestSettings::StopTimeout, &SelfTestSettings::SoundPeriod);
    visit<ServersConnectionSettings>(values, keys, writeBack, &ServersConnectionSettings::ServersListRefreshMinTimeout,
                                     &ServersConnectionSettings::ServerStatusRefreshMinTimeout);
    visit<SslSettings>(values, keys, writeBack, &SslSettings::SslCertificateVerification);
    visit<StatisticsSettings>(values, keys, writeBack, &StatisticsSettings::FillOrganisationUserInfo);
    visit<TTSSettings>(values, keys, writeBack, &TTSSettings::Voice, &TTSSettings::IsTtsEnabled, &TTSSettings::Speed);
    visit<TextWriterSettings>(values, keys, writeBack, &TextWriterSettings::SymbolDelay, &TextWriterSettings::EnterDelay);

    // The readers that go beyond one key: the self-test's file array and the cached server list.
    for (const SelfTestFile& file : SelfTestSettings().get_Files())
        values->append(QStringLiteral("SelfTest/file=%1|%2|%3").arg(file.path).arg(file.tail).arg(file.results));
    // Only the length of the cached server list is recorded, so a reread that keeps the count but
    // changes entries passes.
    ServerStatusStorage storage;
    values->append(QStringLiteral("cached servers=%1").arg(storage.cachedServerList().ServerList.size()));
}

// Keys that no group owns, with their text where they have one.
QStringList foreignValues(const QSet<QString>& owned)
{
    QStringList result;
    Settings all{QString()};
    for (const QString& key : all.allKeys()) {
        // Keys under SelfTest/Files are left out here; the file list is recorded through get_Files
        // in visitAll instead.
        if (owned.contains(key) || key.startsWith(QLatin1String("SelfTest/Files")))
            continue;
        const QVariant value = all.value(key);
        // Only string and string-list values are kept, and a plain string becomes a one-element
        // list, so both compare as joined text; values of other types are skipped.
        if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QStringList)
            result << key + QLatin1Char('=') + value.toStringList().join(QLatin1Char('\n'));
    }
    return result;
}

// When the lists differ, the first position where they disagree is reported. For example, with 5
// values before and 6 after and the first 5 equal, the loop finds nothing and the count message is
// reported.
void compare(const QStringList& before, const QStringList& after, const QString& what)
{
    if (after == before)
        return;
    for (int i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] != after[i])
            fail(what + QStringLiteral(": ") + before[i] + QStringLiteral(" -> ") + after[i]);
    }
    fail(what + QStringLiteral(": a different number of values"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size)
{
    // Inputs over 64 KiB are rejected, and libFuzzer does not add an input that returns -1 to its
    // corpus.
    if (size > 64 * 1024)
        return -1;
    const QByteArray bytes(data, int(size));
    const QString path = FuzzEnvironment::writeFreshSettingsFile(bytes);

    // Each copy made of a file Qt reads only in part must hold the input bytes unchanged; it is
    // then removed so copies do not pile up between inputs.
    const SettingsFilesCheck::Outcome checked = SettingsFilesCheck::run(SettingsFilesCheck::UserFiles);
    for (const QString& copy : checked.settingsCopied) {
        if (FuzzEnvironment::readFile(copy) != bytes)
            fail(QStringLiteral("the file read in part was not kept whole as ") + copy);
        QFile::remove(copy);
    }
    // value(0) gives an empty string when nothing was set aside, so only a real set-aside path
    // enters the branch.
    const QString damaged = checked.settingsSetAside.value(0);
    if (!damaged.isEmpty()) {
        // A set-aside file must be moved out of the way whole: the original path is gone and the
        // copy equals the input.
        if (QFile::exists(path) || FuzzEnvironment::readFile(damaged) != bytes)
            fail(QStringLiteral("the unreadable file was not kept whole as ") + damaged);
        QStringList values;
        QSet<QString> keys;
        // The groups still read once with nothing written back, so every reader runs against the
        // missing file; the values are not compared.
        visitAll(&values, &keys, false);
        QFile::remove(damaged);
        QFile::remove(path);
        return 0;
    }

    // Three passes follow: a plain read, a read with write-back, and a fresh read. The check
    // compares the second pass with the third, so the first pass serves only to gather the owned
    // keys and the unowned values.
    QStringList before;
    QSet<QString> keys;
    visitAll(&before, &keys, false);
    // The unowned values are taken before anything is written, so a write-back that disturbs a key
    // of no group is caught afterwards.
    const QStringList foreign = foreignValues(keys);
    QStringList written;
    visitAll(&written, &keys, true);
    // (The first read may have created the desktop id.)
    QStringList after;
    visitAll(&after, &keys, false);
    compare(written, after, QStringLiteral("written back, read differently"));
    if (foreignValues(keys) != foreign)
        fail(QStringLiteral("a key of no group changed"));
    // The file is removed so the next input starts from its own fresh file.
    QFile::remove(path);
    return 0;
}
