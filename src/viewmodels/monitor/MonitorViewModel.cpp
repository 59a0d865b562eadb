/*
 * Keeps the monitor window's bindable state in step with three managers, any of which may be
 * absent. Recognition states switch Visible and Loading, interim results fill ResultText and
 * locate the window that will receive the text, and the recording device supplies the level and
 * gain. Gain set from the window is pushed to the device and written to the settings, while gain
 * changed elsewhere is only mirrored. The theme pane works through a child ThemeChooseViewModel:
 * loadThemeChoice fills it when the pane opens, and applyThemeChoice stores the chosen theme and
 * tells the recognition manager.
 */
#include "MonitorViewModel.h"

#include "ASRSettings.h"
#include "AppVariables.h"
#include "AsrManager.h"
#include "PropertyChange.h"
#include "RecordingDeviceManager.h"
#include "RecordingDeviceSettings.h"
#include "ResultManager.h"
#include "TextWriter.h"
#include "ThemeChooseViewModel.h"

#include <QDebug>
#include <QGuiApplication>

#include <exception>

// Build-time values give the splash colour, logo height and theme-view flag; gainValue starts from
// the device's current gain, or 0 when no recording manager is given.
MonitorViewModel::MonitorViewModel(AsrManager* asrManager, ResultManager* resultManager,
                                   RecordingDeviceManager* recordingManager, ConnectionManager* connectionManager,
                                   QObject* parent)
    : QObject(parent)
    , descColor(AppVariables::buildValue(QStringLiteral("SplashTextColor")))
    , logoHeight(AppVariables::buildValue(QStringLiteral("SplashLogoHeight")).toInt())
    , alternateThemeView(AppVariables::buildFlag(QStringLiteral("AlternateThemeSelectionWindow")))
    , asrManager(asrManager)
    , resultManager(resultManager)
    , recordingManager(recordingManager)
    , connectionManager(connectionManager)
    , gainValue(recordingManager ? recordingManager->Gain() : 0)
    , themeChoice(new ThemeChooseViewModel(this))
{
    // The child model receives the recognition manager before the first theme name is read;
    // refreshThemeName fills ThemeName once here and again on every selectedThemeChanged.
    themeChoice->set_AsrManager(asrManager);
    refreshThemeName();
    if (recordingManager) {
        connect(recordingManager, &RecordingDeviceManager::CurrentLevelChanged, this,
                &MonitorViewModel::RecordingLevelChanged);
        connect(recordingManager, &RecordingDeviceManager::GainChanged, this, &MonitorViewModel::GainChanged);
    }
    if (asrManager) {
        // The connection driver reports mode states from its own thread.
        connect(asrManager, &AsrManager::currentModeOrStateChanged, this, &MonitorViewModel::asrStateChanged,
                Qt::QueuedConnection);
        connect(asrManager, &AsrManager::selectedThemeChanged, this, &MonitorViewModel::refreshThemeName);
    }
    if (resultManager) {
        connect(resultManager, &ResultManager::resultReady, this, &MonitorViewModel::resultReady);
        // ResultsIgnored starts from the manager's processResults counter, true only when it is 0,
        // and afterwards follows resultProcessingChanged.
        resultsIgnored = resultManager->processResults == 0;
        connect(resultManager, &ResultManager::resultProcessingChanged, this,
                &MonitorViewModel::resultProcessingChanged);
    }
}

MonitorViewModel::~MonitorViewModel() = default;

void MonitorViewModel::set_Visible(bool value)
{
    changeProperty(this, visible, value, &MonitorViewModel::changed_Visible);
}

void MonitorViewModel::set_SoundLevel(int value)
{
    changeProperty(this, soundLevel, value, &MonitorViewModel::changed_SoundLevel);
}

void MonitorViewModel::set_Loading(bool value)
{
    changeProperty(this, loading, value, &MonitorViewModel::changed_Loading);
}

void MonitorViewModel::set_GainVisible(bool value)
{
    changeProperty(this, gainVisible, value, &MonitorViewModel::changed_GainVisible);
}

void MonitorViewModel::set_ThemeVisible(bool value)
{
    changeProperty(this, themeVisible, value, &MonitorViewModel::changed_ThemeVisible);
}

void MonitorViewModel::set_ThemeName(QString value)
{
    changeProperty(this, themeName, value, &MonitorViewModel::changed_ThemeName);
}

void MonitorViewModel::set_ResultText(QString value)
{
    changeProperty(this, resultText, value, &MonitorViewModel::changed_ResultText);
}

void MonitorViewModel::set_DescColor(QString value)
{
    changeProperty(this, descColor, value, &MonitorViewModel::changed_DescColor);
}

void MonitorViewModel::set_LogoHeight(int value)
{
    changeProperty(this, logoHeight, value, &MonitorViewModel::changed_LogoHeight);
}

void MonitorViewModel::set_AlternateThemeView(bool value)
{
    changeProperty(this, alternateThemeView, value, &MonitorViewModel::changed_AlternateThemeView);
}

void MonitorViewModel::set_TypingWaits(bool value)
{
    changeProperty(this, typingWaits, value, &MonitorViewModel::changed_TypingWaits);
}

QObject* MonitorViewModel::get_ThemeChooseViewModel() const
{
    return themeChoice;
}

QWindow* MonitorViewModel::get_ActiveWindow() const
{
    return QGuiApplication::focusWindow();
}

void MonitorViewModel::setGain(int value)
{
    // The equality check keeps a repeated slider value from writing the settings again.
    if (value == gainValue)
        return;
    // gainValue is updated before set_Gain, so a GainChanged that the device sends back for this
    // value finds it already stored.
    gainValue = value;
    if (recordingManager)
        recordingManager->set_Gain(value);
    // Only the gain: a microphone chosen on an open, not yet saved audio page stays unsaved.
    RecordingDeviceSettings settings;
    settings.Gain.ChangeValue(value);
    settings.sync();
    emit changedGain(gainValue);
}

void MonitorViewModel::GainChanged(int value)
{
    changeProperty(this, gainValue, value, &MonitorViewModel::changedGain);
}

void MonitorViewModel::RecordingLevelChanged(int level)
{
    set_SoundLevel(level);
}

void MonitorViewModel::asrStateChanged(RecognitionMode mode, AsrState state)
{
    // Modes whose value is not above VoiceActivation in the enumeration are ignored, so those
    // modes never show or hide the monitor.
    if (unsigned(mode) <= unsigned(RecognitionModeNamespace::VoiceActivation))
        return;
    // Starting and Stopping show the loading indicator and Started clears it; the monitor becomes
    // visible on Starting or Started.
    switch (state) {
    case Starting:
        qDebug() << "AsrState::Starting";
        set_Loading(true);
        set_Visible(true);
        break;
    case Started:
        qDebug() << "AsrState::Started";
        set_Loading(false);
        set_Visible(true);
        break;
    case Stopping:
        qDebug() << "AsrState::Stopping";
        set_Loading(true);
        break;
    // Stopped hides the monitor and clears the interim text and both panes, so the next start
    // opens with them closed; Loading is left as Stopping set it.
    case Stopped:
        qDebug() << "AsrState::Stopped";
        set_Visible(false);
        set_ResultText(QString());
        set_GainVisible(false);
        set_ThemeVisible(false);
        break;
    default:
        break;
    }
}

void MonitorViewModel::resultReady(QString text, bool isFinal)
{
    // A final result clears the interim text rather than showing it; only interim results are
    // displayed.
    if (isFinal) {
        set_ResultText(QString());
        return;
    }
    // A handle of 0 means no target window; otherwise TextWriter::GetWindowRect must also succeed
    // for the tooltip to be placed on that window.
    const unsigned long window = resultManager->getResultWindow();
    QRect rect;
    tooltipOnInputWindow = window != 0 && TextWriter::GetWindowRect(window, &rect);
    // TooltipOnInputWindow is signalled on every interim result, while the rectangle is replaced
    // only when found, so a failed lookup keeps the previous rectangle.
    emit changed_TooltipOnInputWindow(tooltipOnInputWindow);
    if (tooltipOnInputWindow) {
        inputWindowRect = rect;
        emit changed_InputWindowRect(inputWindowRect);
    }
    set_ResultText(text);
}

void MonitorViewModel::resultProcessingChanged(bool processed)
{
    changeProperty(this, resultsIgnored, !processed, &MonitorViewModel::changed_ResultsIgnored);
}

void MonitorViewModel::refreshThemeName()
{
    const ClientThemeInfo theme = asrManager ? asrManager->getSelectedTheme() : ClientThemeInfo();
    // A theme with an empty id shows no name; otherwise name and version are joined by one space,
    // so name "Base" and version "2" give "Base 2".
    set_ThemeName(theme.id().isEmpty() ? QString() : theme.name() + QLatin1Char(' ') + theme.version());
}

void MonitorViewModel::closeCommand()
{
    // Visible and Loading are not touched here; asrStateChanged sets them from the states it
    // receives.
    if (asrManager)
        asrManager->stopRecognition();
}

void MonitorViewModel::loadThemeChoice()
{
    themeChoice->onLoad();
    // Without a list the pane says why in place of the choice.
    if (themeChoice->choices()->count() == 0)
        themeChoice->Validate();
}

bool MonitorViewModel::applyThemeChoice()
{
    try {
        // Validate must succeed before the selection is read; an invalid or empty selection
        // returns false with nothing stored.
        const ThemeInfoViewModel* chosen = themeChoice->Validate() ? themeChoice->get_SelectedTheme() : nullptr;
        if (!chosen)
            return false;
        ASRSettings settings;
        settings.SelectedTheme.ChangeValue(chosen->get_Id());
        settings.sync();
        // The recognition manager is told only when the stored id actually changed, so applying
        // the theme already in use does nothing beyond the sync.
        if (settings.SelectedTheme.isChanged() && asrManager)
            asrManager->selectedTheme();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in MonitorViewModel::applyThemeChoice: ")
                + QString::fromUtf8(e.what());
    }
    return false;
}
