/*
 * Starts the desktop client and wires its parts together on the GUI thread. start checks for an X
 * display and builds the QApplication. run takes the single-instance guard, checks settings files,
 * creates the audio, connection, speech and tray objects, connects their signals, exposes view
 * models to QML and runs the event loop. Background drivers are held as SubService objects in
 * services and stopped in reverse order before the QML engine and view models go. Notifications
 * from the server, the view models and this class all end in showNotification, which filters and
 * logs them, then routes them to the tray or the connection.
 */
#include "WindowsManager.h"

#include "ASRSettings.h"
#include "AboutSettingsViewModel.h"
#include "AsrManager.h"
#include "AudioDeviceSettingsViewModel.h"
#include "AutoReplaceManager.h"
#include "CommandsViewModel.h"
#include "ConnectionHelper.h"
#include "ConnectionHeartbeat.h"
#include "ConnectionManager.h"
#include "DataMessageProcessor.h"
#include "FeedbackViewModel.h"
#include "FixedWindow.h"
#include "FormApiSettings.h"
#include "HotKeyManager.h"
#include "HotkeySettings.h"
#include "HotkeyTypes.h"
#include "KivaroViewModel.h"
#include "LaunchManager.h"
#include "LaunchSettingsViewModel.h"
#include "Method.h"
#include "MonitorViewModel.h"
#include "NetworkSettingsViewModel.h"
#include "NotificationInbox.h"
#include "PlaybackDeviceManager.h"
#include "PulseAudioManager.h"
#include "RecognitionModeInfo.h"
#include "RecognitionSettingsViewModel.h"
#include "RecordingDeviceManager.h"
#include "RestProxyServer.h"
#include "ResultManager.h"
#include "RunGuard.h"
#include "SelfTest.h"
#include "SelfTestSettings.h"
#include "SelfTestViewModel.h"
#include "ServerThemesInfo.h"
#include "SettingsContainerViewModel.h"
#include "SettingsFilesCheck.h"
#include "StatisticsSettings.h"
#include "StatisticsSettingsViewModel.h"
#include "StatisticsViewModel.h"
#include "SubService.h"
#include "SynthesisSettingsViewModel.h"
#include "SystemTray.h"
#include "TerminationSignals.h"
#include "TextResult.h"
#include "TextWriter.h"
#include "TtsManager.h"
#include "TtsStateInfo.h"
#include "TypingQueue.h"
#include "UserCommandsManager.h"
#include "VexStyle.h"
#include "WebSocketClient.h"
#include "WebSocketProxyServer.h"
#include "WebSocketWorker.h"
#include "X11Display.h"
#include "logger.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <cstring>
#include <exception>
#include <tuple>
#include <vector>

#include <csignal>
#include <spawn.h>

using ParameterDictionary = QMap<QString, QString>;

// Set in the environment of a copy started by restartApplication; acquireGuard reads it and then
// clears it from this process's environment.
const char* const WindowsManager::RestartMarker = "SCRIVORA_RESTARTED";

// The qml library is static: its resources must be registered by hand.
static void registerQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

// Starts the program again, detached into a session of its own; its pid, or 0
// with *error set. Qt's startDetached allocates in the forked child, which
// under the sanitizers' allocator (not fork-safe) can hang for good when another
// thread held its lock, and this thread with it: posix_spawn prepares everything
// before the child exists.
static pid_t startDetachedCopy(const QStringList& arguments, const QProcessEnvironment& environment, QString* error)
{
    // argv[0] is the program's own path in file-name encoding, followed by this process's
    // arguments in the local 8-bit encoding.
    QList<QByteArray> argumentBytes{QFile::encodeName(QCoreApplication::applicationFilePath())};
    for (const QString& argument : arguments)
        argumentBytes << argument.toLocal8Bit();
    QList<QByteArray> environmentBytes;
    for (const QString& variable : environment.toStringList())
        environmentBytes << variable.toLocal8Bit();
    // The char pointers point into the two QByteArray lists, which must stay alive until
    // posix_spawn has returned; both live to the end of the function.
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& variable : environmentBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // As a fresh start: every signal at its default and none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // SETSID puts the child in a new session of its own; the other two flags are what make the
    // default and mask sets above take effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // Not posix_spawnp, so argv[0] must be a full path; the child gets the environment built here,
    // not this process's.
    const int result = posix_spawn(&pid, argv.front(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so it goes straight to strerror; a pid of 0
    // then tells the caller that no child exists.
    if (result != 0) {
        *error = QString::fromLocal8Bit(std::strerror(result));
        return 0;
    }
    return pid;
}

namespace {
bool needsXDisplay()
{
    // Only an unset platform, or one starting with xcb, needs the X display; for example
    // QT_QPA_PLATFORM=offscreen runs without one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb");
}

const QString SoundOn = QStringLiteral(":/Assets/SpeechOn.wav");
const QString SoundOff = QStringLiteral(":/Assets/SpeechOff.wav");

template<typename T>
QString displayNameOrFirst(const QString& invariantName)
{
    try {
        // Maps the stored invariant name to the name shown to users; a name whose lookup throws
        // takes the fallback below.
        return Enum<T>::ToString(Enum<T>::FromInvariantString(invariantName));
    } catch (const std::exception&) {
        // A hand-edited name falls back to the first choice, as the hotkey manager does.
        return Enum<T>::Values.empty() ? QString() : Enum<T>::Values.begin()->second->name();
    }
}

UserNotification notification(NotificationType type, const QString& title, const QString& message, bool force)
{
    // Builds a locally raised notice with the Show action; force lets it through showNotification
    // while the connection is not Ready.
    UserNotification n;
    n.setType(type);
    n.setTitle(title);
    n.setMessage(message);
    n.setAction(NotificationActionShow);
    n.setForce(force);
    return n;
}

QSystemTrayIcon::MessageIcon iconOf(NotificationType type)
{
    // Any other type gets a balloon without an icon.
    switch (type) {
    case NotificationTypeInformation:
        return QSystemTrayIcon::Information;
    case NotificationTypeWarning:
        return QSystemTrayIcon::Warning;
    case NotificationTypeCritical:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}
} // namespace

WindowsManager::WindowsManager(QObject* parent)
    : QObject(parent)
{
    // Registered by name so that these types can travel through queued connections between
    // threads.
    qRegisterMetaType<RecognitionModeInfo>("RecognitionModeInfo");
    qRegisterMetaType<TtsStateInfo>("TtsStateInfo");
    qRegisterMetaType<UserNotification>("UserNotification");
    qRegisterMetaType<ServerThemesInfo>("ServerThemesInfo");
    qRegisterMetaType<TextResult>("TextResult");
    qRegisterMetaType<AsrState>("AsrState");
    qRegisterMetaType<ConnectionStateInfo>("ConnectionStateInfo");
    qRegisterMetaType<Method>("Method");
    qRegisterMetaType<ParameterDictionary>("ParameterDictionary");
    FixedWindow::registerQmlType();
    // rootWindow is filled in by the open call; a failed open leaves display null, which start
    // checks before anything else.
    display = X11Display::open(&rootWindow);
}

WindowsManager::~WindowsManager()
{
    // Clears the log-failure handler, whose lambda captures this, before the object goes.
    setLogWriteFailureHandler({});
    X11Display::close(display);
    // ttsManager was created with this object as its parent.
    if (ttsManager)
        ttsManager->deleteLater();
}

int WindowsManager::start(int argc, char** argv)
{
    // start runs at most once; a second call returns -1 at once.
    if (startCalled)
        return -1;
    startCalled = true;
    if (!display && needsXDisplay()) {
        // Qt would abort; say what is missing instead.
        qCritical() << "No X display" << qgetenv("DISPLAY") << ": the client needs an X11 desktop";
        return -1;
    }

    // The font is set before QApplication is constructed, so the application starts with it.
    QFont font(fontFamily);
    QApplication::setFont(font);
    QApplication app(argc, argv);
    // Closing the last QML window must not end the program behind the tray's back.
    app.setQuitOnLastWindowClosed(false);
    InitLogger(argc, argv);
    installQtTranslations(&app);

    // Any std::exception leaving run is logged, the text writer is cleaned up, and -1 is returned;
    // Teardown in run has already run during unwinding.
    try {
        return run();
    } catch (const std::exception& e) {
        qCritical() << "Application exception at startup: ";
        qCritical() << e.what();
        qCritical() << "Startup failed";
        TextWriter::Cleanup();
        return -1;
    }
}

bool WindowsManager::installQtTranslations(QCoreApplication* app)
{
    // Qt's own dialogs and buttons speak the language of the program, whatever the session's.
    auto* translator = new QTranslator(app);
    // Looks in Qt's own translations folder for files such as qt_ru.qm; the translator is parented
    // to app, so a loaded one lives as long as the application.
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        qWarning().noquote() << "No Russian translations of Qt in " + folder + ": Qt's own dialogs stay in English";
        delete translator;
        return false;
    }
    app->installTranslator(translator);
    return true;
}

bool WindowsManager::acquireGuard(RunGuard& guard)
{
    // The marker is read and removed in one step, so only the first start after a restart gets the
    // wait below.
    const bool restarted = qEnvironmentVariableIsSet(RestartMarker);
    qunsetenv(RestartMarker);
    if (guard.tryToRun())
        return true;
    // A copy not started by restartApplication, or a guard that reports a problem, fails at once;
    // only a restarted copy waits.
    if (!restarted || !guard.problem().isEmpty())
        return false;
    // The copy that restarted us lets go of the guard only once its event loop has ended.
    qInfo() << "Waiting for the previous copy to end";
    // Polls every 100 ms until guardWaitMs has passed; with 5000 ms, for example, that is about 50
    // tries.
    QDeadlineTimer deadline(guardWaitMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(100);
        if (guard.tryToRun())
            return true;
    }
    qCritical() << "The previous copy did not end within" << guardWaitMs << "ms";
    return false;
}

int WindowsManager::run()
{
    QApplication::setWindowIcon(QIcon(windowIconPath));

    // Before anything heavy: a second copy only shows its message.
    RunGuard guard(RunGuard::clientKey());
    // An empty problem means another copy holds the guard, a non-empty one means the guard could
    // not be used; the box shows the matching text and nothing else is created.
    if (!acquireGuard(guard)) {
        const QString problem = guard.problem();
        if (problem.isEmpty())
            qWarning() << "Another copy is running for this user";
        else
            qCritical().noquote() << "Not started: the single-instance guard cannot be used:" << problem;
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"),
                              problem.isEmpty()
                                  ? QStringLiteral("Приложение уже запущено")
                                  : QStringLiteral("Не удалось проверить, не запущено ли приложение уже: %1").arg(problem),
                              QMessageBox::Ok);
        return -1;
    }
    // Logout and Ctrl+C end the program the way "Выход" does.
    TerminationSignals terminationSignals;
    connect(&terminationSignals, &TerminationSignals::received, this, &WindowsManager::closeApplication);
    // Held in a unique_ptr so that Teardown can reset it before the view models living on this
    // stack frame are destroyed.
    auto engine = std::make_unique<QQmlApplicationEngine>();

    // Before the first settings read: a file Qt cannot read would throw out of
    // every one, or hold it; the profile files are read at every connection attempt.
    const SettingsFilesCheck::Outcome checkedFiles = SettingsFilesCheck::run();
    {
        // A stored UsePunctuation is turned off and written back when PunctuationEnabled is false,
        // so after start the two never disagree.
        ASRSettings asr;
        if (!asr.PunctuationEnabled && asr.UsePunctuation) {
            asr.UsePunctuation = false;
            asr.sync();
        }
    }

    UserCommandsManager userCommandsManager;
    AutoReplaceManager autoReplaceManager;
    PulseAudioManager pulseAudioManager;
    // These member pointers refer to objects handed out by pulseAudioManager, which is a local of
    // run.
    playbackManager = pulseAudioManager.PlaybackManager();
    recordingManager = pulseAudioManager.RecordingManager();

    // The hotkey manager is a shared instance fetched through HotKeyManager, not created here.
    HotKeyManager* hotkeys = HotKeyManager::getHotkeyManager();
    connect(&userCommandsManager, &UserCommandsManager::CommandExecutionError, this, &WindowsManager::OnCommandError);
    connect(hotkeys, &HotKeyManager::activated, this, &WindowsManager::onHotkeyActivated);
    connect(hotkeys, &HotKeyManager::activationModeChanged, this, &WindowsManager::onHotkeyChanged);

    VexStyle::registerQmlType();

    // Created before anything that may post a notice; notices wait in its queue until the icon is
    // placed.
    tray = new SystemTray;
    // The handler only queues the tray message to this object's thread, so the tray is touched on
    // the GUI thread whichever thread calls it.
    setLogWriteFailureHandler([this](const QString& path) {
        QMetaObject::invokeMethod(this, [this, path] {
            tray->showMessage(QStringLiteral("Журнал не записывается"),
                              QStringLiteral("Не удаётся записать журнал работы в папку %1: нет места на диске или нет "
                                             "доступа к папке.")
                                  .arg(QFileInfo(path).path()),
                              QSystemTrayIcon::Warning);
        }, Qt::QueuedConnection);
    });
    // Runs here, after the tray exists, so that its notice can be queued.
    reportUnknownVerification();
    // Files set aside or left out at start, each told once: title, text, files.
    const QList<std::tuple<QString, QString, QStringList>> damagedFiles{
        {QStringLiteral("Общие настройки не используются"),
         QStringLiteral("Файл общих настроек %1 повреждён и не используется, пока администратор его не исправит. "
                        "Используются ваши настройки и настройки по умолчанию."),
         checkedFiles.systemLeftOut},
        {QStringLiteral("Настройки сброшены"),
         QStringLiteral("Файл настроек повреждён и сохранён как %1. Используются настройки по умолчанию."),
         checkedFiles.settingsSetAside},
        {QStringLiteral("Настройки прочитаны не полностью"),
         QStringLiteral("Часть строк файла настроек не удалось прочитать, они не сохранятся. Копия файла сохранена "
                        "как %1."),
         checkedFiles.settingsCopied},
        {QStringLiteral("Настройки не прочитаны"),
         QStringLiteral("Нет доступа к файлу настроек %1. Используются настройки по умолчанию, изменения настроек "
                        "не сохранятся."),
         checkedFiles.settingsLeft},
        {QStringLiteral("Настройки не сохраняются"),
         QStringLiteral("Нет права записи в файл настроек %1. Изменения настроек не сохранятся."),
         checkedFiles.settingsReadOnly},
        {QStringLiteral("Данные пользователя не прочитаны"),
         QStringLiteral("Файл данных пользователя повреждён и сохранён как %1. Приложение работает без этих данных."),
         checkedFiles.profileSetAside},
        {QStringLiteral("Данные пользователя не прочитаны"),
         QStringLiteral("Нет доступа к файлу данных пользователя %1. Приложение работает без этих данных."),
         checkedFiles.profileLeft}};
    // Each non-empty list yields one warning whose %1 is filled with the comma-separated file
    // names; empty lists show nothing.
    for (const auto& [title, text, files] : damagedFiles) {
        if (!files.isEmpty())
            tray->showMessage(title, text.arg(files.join(QStringLiteral(", "))), QSystemTrayIcon::Warning);
    }
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("systemTray"), tray);

    NetworkSettingsViewModel networkSettings;
    RecognitionSettingsViewModel recognitionSettings;
    // The worker must exist before the asr pointer below, the connection manager and the TTS
    // manager, which all take objects from it.
    createWebSocketWorker(&autoReplaceManager, &recognitionSettings, &userCommandsManager);
    AsrManager* asr = worker->asrManager();

    connect(recordingManager, &RecordingDeviceManager::SelectedIndexChanged, this,
            &WindowsManager::onRecordingDeviceChanged);
    // Both managers share one handler and are told apart by pointer: a failure or a device switch
    // on either goes to onAudioDeviceEvent.
    for (AudioDeviceManagerBase* audio : {static_cast<AudioDeviceManagerBase*>(recordingManager),
                                          static_cast<AudioDeviceManagerBase*>(playbackManager)}) {
        connect(audio, &AudioDeviceManagerBase::DeviceError, this,
                [this, audio] { onAudioDeviceEvent(audio, AudioDeviceFailed); });
        connect(audio, &AudioDeviceManagerBase::DeviceNotification, this,
                [this, audio] { onAudioDeviceEvent(audio, AudioDeviceSwitched); });
    }
    // Queued: a device that is being replaced stops before its successor starts.
    connect(recordingManager, &AudioDeviceManagerBase::DeviceStopped, this,
            [this] { onAudioDeviceEvent(recordingManager, AudioDeviceStopped); }, Qt::QueuedConnection);
    // Started only after its signals are connected, so device events emitted once it runs reach
    // the handlers.
    pulseAudioManager.Start();

    createConnectionManager(engine.get(), &networkSettings, recordingManager);

    // Started on Connected and stopped on Disconnected in onConnectionStateChanged; its timeout
    // asks the connection to disconnect through a queued call.
    heartbeat = new ConnectionHeartbeat(worker->wsClient());
    connect(heartbeat, &ConnectionHeartbeat::timeout, connection, &ConnectionManager::onDisconnectRequested,
            Qt::QueuedConnection);
    heartbeatService = new SubService(heartbeat, false);
    services.append(heartbeatService);

    AudioDeviceSettingsViewModel audioSettings(recordingManager, playbackManager);
    AboutSettingsViewModel aboutSettings;
    LaunchSettingsViewModel launchSettings(worker->launchManager());
    // Emitted in the connection driver's thread: the page must handle it in its own.
    connect(connection, &ConnectionManager::vacStateChanged, &launchSettings,
            &LaunchSettingsViewModel::VACSettingsVisibleChanged, Qt::QueuedConnection);
    connect(&launchSettings, &LaunchSettingsViewModel::vacSettingsVisibleChanged, this,
            &WindowsManager::onVACSettingsVisibleChanged);
    connect(&launchSettings, &LaunchSettingsViewModel::activationChanged, asr, &AsrManager::stopRecognition);
    connect(&launchSettings, &LaunchSettingsViewModel::activationChanged, worker->launchManager(),
            &LaunchManager::updateSettings);
    connect(&launchSettings, &LaunchSettingsViewModel::hotKeysChanged, hotkeys, &HotKeyManager::onSettingsChanged);
    connect(connection, &ConnectionManager::disconnected, worker->resultManager(), &ResultManager::flushResult);
    connect(asr, &AsrManager::currentModeOrStateChanged, this, &WindowsManager::onAsrModeStateChanged);
    connect(asr, &AsrManager::errorNotification, tray, &SystemTray::showError);

    SynthesisSettingsViewModel synthesisSettings;
    // The settings container gets the pages in this order; statistics is appended last, and only
    // when enabled.
    QList<AppSettingsViewModel*> pages{&audioSettings,     &launchSettings,  &recognitionSettings,
                                       &synthesisSettings, &networkSettings, &aboutSettings};

    StatisticsSettingsViewModel statisticsSettings;
    statisticsEnabled = StatisticsSettings().FillOrganisationUserInfo;
    if (statisticsEnabled) {
        pages.append(&statisticsSettings);
        // Only with statistics enabled can a change on that page restart the program.
        connect(&statisticsSettings, &StatisticsSettingsViewModel::needRestartApplication, this,
                &WindowsManager::restartApplication);
    }

    SettingsContainerViewModel settingsContainer(pages, connection);
    CommandsViewModel commandsViewModel;
    context->setContextProperty(QStringLiteral("settingsViewModel"), &settingsContainer);
    context->setContextProperty(QStringLiteral("recognitionSettingsViewModel"), &recognitionSettings);
    context->setContextProperty(QStringLiteral("commandsViewModel"), &commandsViewModel);

    // Created with new and deleted by hand after exec, once its state connection has been cut.
    auto* restProxyServer = new RestProxyServer;
    context->setContextProperty(QStringLiteral("restProxyServer"), restProxyServer);
    // Listen failures of both servers become tray warnings.
    connectFormServerFailures(worker->webSocketProxyServer(), restProxyServer);
    connect(&networkSettings, &NetworkSettingsViewModel::ApplyNetworkSettings, restProxyServer,
            [restProxyServer](bool, bool, bool restProxyChanged) {
                if (restProxyChanged)
                    restProxyServer->onSettingsChanged();
            });

    // These three view models live on the heap and are deleted in deleteViewModels, after the
    // engine.
    feedbackViewModel = new FeedbackViewModel(asr, recordingManager);
    connect(feedbackViewModel, &FeedbackViewModel::notifyUser, this, &WindowsManager::processUserNotification);
    context->setContextProperty(QStringLiteral("feedbackViewModel"), feedbackViewModel);
    kivaroViewModel = new KivaroViewModel(asr, worker->localKivaroManager());
    connect(kivaroViewModel, &KivaroViewModel::notifyUser, this, &WindowsManager::processUserNotification);
    context->setContextProperty(QStringLiteral("kivaroViewModel"), kivaroViewModel);
    // A non-empty start notice from the words model becomes one tray warning.
    if (const QString notice = kivaroViewModel->startNotice(); !notice.isEmpty())
        tray->showMessage(QStringLiteral("Мои слова"), notice, QSystemTrayIcon::Warning);
    statisticsViewModel = new StatisticsViewModel;
    context->setContextProperty(QStringLiteral("statisticsViewModel"), statisticsViewModel);

    connect(asr, &AsrManager::selectedThemeChanged, &userCommandsManager, &UserCommandsManager::updateCommands);
    userCommandsManager.setAsrManager(asr);
    loadUserCommands(&userCommandsManager);
    commandsViewModel.set_CommandsManager(&userCommandsManager, userCommandsManager.get_CommandTypes());
    autoReplaceManager.set_Managers(asr, &userCommandsManager);

    MonitorViewModel monitorViewModel(asr, worker->resultManager(), recordingManager, connection);
    // A balloon near the tray would lie over the monitor's stop button while
    // dictation starts or runs; once it stops, notices (why it stopped) show.
    // Queued: the connection driver reports mode states from its own thread.
    connect(
        asr, &AsrManager::currentModeOrStateChanged, tray,
        [this](RecognitionMode mode, AsrState state) {
            // Only modes whose value is above VoiceActivation hold balloons; Starting and Started
            // hold them, any other state lets them go, and Off and VoiceActivation leave the
            // monitor state as it is.
            if (unsigned(mode) > unsigned(RecognitionModeNamespace::VoiceActivation))
                tray->notices()->setMonitorShown(state == Starting || state == Started);
        },
        Qt::QueuedConnection);
    context->setContextProperty(QStringLiteral("asrManager"), asr);
    context->setContextProperty(QStringLiteral("monitorViewModel"), &monitorViewModel);

    connect(&networkSettings, &NetworkSettingsViewModel::ApplyNetworkSettings, this,
            &WindowsManager::onApplyNetworkSettings);
    connect(connection, &ConnectionManager::stateChanged, restProxyServer, &RestProxyServer::onWsConnectionState);

    connect(this, &WindowsManager::activationHotkey, asr, &AsrManager::startRecognition);
    connect(this, &WindowsManager::deactivationHotkey, asr, &AsrManager::stopRecognition);
    connect(this, &WindowsManager::modeChangeHotkey, asr, &AsrManager::changeRecognition);
    connect(&commandsViewModel, &CommandsViewModel::commandsChanged, asr, &AsrManager::stopRecognition);

    // createTtsManager uses both worker and connection, which are created above.
    ttsManager = createTtsManager(playbackManager, &synthesisSettings);

    if (SelfTestSettings().Enabled) {
        // The SelfTest object is parented to this and kept only through that parent.
        auto* selfTestViewModel = new SelfTestViewModel(this);
        new SelfTest(selfTestViewModel, worker, connection, heartbeat, recordingManager, this);
        context->setContextProperty(QStringLiteral("selfTestViewModel"), selfTestViewModel);
    }
    context->setContextProperty(QStringLiteral("windowsManager"), this);

    // With no primary screen, the screen offsets keep their previous values and no change is
    // emitted.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        screenX = available.left();
        screenY = available.top();
        emit changed_ScreenX(screenX);
        emit changed_ScreenY(screenY);
    }

    // Also on the way out by an exception: the workers stop before the objects
    // they use go, and the QML engine goes before the view models it shows.
    struct Teardown
    {
        WindowsManager* manager;
        std::unique_ptr<QQmlApplicationEngine>& engine;
        // Runs whenever run leaves after this point, including the -1 for a failed view load; on a
        // normal return the code after exec has done both steps already, and they run a second
        // time here.
        ~Teardown()
        {
            manager->stopSubServices();
            engine.reset();
        }
    } teardown{this, engine};

    // Registered before the engine loads anything from qrc.
    registerQmlResources();
    // The style module "VexStyle" lives in the resources.
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->load(QUrl(mainViewUrl));
    if (engine->rootObjects().isEmpty()) {
        qCritical() << "The main view could not be loaded:" << mainViewUrl;
        return -1;
    }
    // The last root object is taken as the main window; qobject_cast gives null if it is not a
    // QWindow.
    window = qobject_cast<QWindow*>(engine->rootObjects().constLast());
    // Init must come before queue() and hasSpareKeys, which go through TextWriter::Writer.
    TextWriter::Init();
    TypingQueue* typing = TextWriter::Writer->queue();
    connect(typing, &TypingQueue::stopped, tray, [this](int untyped) {
        // The fourth field is duringDictation: true shows the notice even over the dictation
        // monitor.
        tray->notices()->post({QStringLiteral("Печать остановлена"),
                               QStringLiteral("Не напечатано символов распознанного текста: %1").arg(untyped),
                               QSystemTrayIcon::Information, true});
    });
    connect(typing, &TypingQueue::keysMaybeMisread, tray, [this](int characters) {
        tray->notices()->post({QStringLiteral("Раскладка клавиатуры изменилась"),
                               QStringLiteral("Символов, которые могли напечататься неверно или пропасть: %1. "
                                              "Проверьте текст перед местом, где печать шла в этот момент.")
                                   .arg(characters),
                               QSystemTrayIcon::Warning, true});
    });
    connect(typing, &TypingQueue::waitingChanged, &monitorViewModel, &MonitorViewModel::set_TypingWaits);
    // Checked once at start; the warning appears only when no spare key codes were found.
    if (!TextWriter::Writer->hasSpareKeys())
        tray->showMessage(QStringLiteral("Печать текста"),
                          QStringLiteral("На клавиатуре нет свободных кодов клавиш: буквы и знаки, которых нет в "
                                         "раскладке, напечатаны не будут. Раскладку восстановит setxkbmap или "
                                         "новый вход в систему."),
                          QSystemTrayIcon::Warning);
    // Everything set up above lives until the event loop ends; closeApplication ends it through
    // QCoreApplication::quit.
    const int result = QApplication::exec();

    // Order of shutdown: drivers stop first, then the engine goes, then the text writer and audio,
    // and the view models last, after the engine that showed them.
    stopSubServices();
    engine.reset();
    TextWriter::Cleanup();
    pulseAudioManager.Stop();
    // The connection is not deleted here, so its signal to the proxy is cut before the proxy is
    // deleted.
    disconnect(connection, &ConnectionManager::stateChanged, restProxyServer, &RestProxyServer::onWsConnectionState);
    delete restProxyServer;
    deleteViewModels();
    return result;
}

void WindowsManager::loadUserCommands(UserCommandsManager* userCommandsManager)
{
    // Start-up goes on with what could be read; the files stay as they are for the user to mend.
    QString problem;
    try {
        // A problem comes either as a list of unreadable files or as the text of an exception
        // thrown while loading; both end in the same log line and warning.
        userCommandsManager->LoadAll();
        const QStringList unreadable = userCommandsManager->get_UnreadableFiles();
        if (!unreadable.isEmpty())
            problem = QStringLiteral("Не удалось прочитать: ") + unreadable.join(QStringLiteral(", "));
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (problem.isEmpty())
        return;
    qWarning().noquote() << "User command files could not be read:" << problem;
    tray->showMessage(QStringLiteral("Команды загружены не полностью"), problem, QSystemTrayIcon::Warning);
}

WebSocketWorker* WindowsManager::createWebSocketWorker(AutoReplaceManager* autoReplaceManager,
                                                       RecognitionSettingsViewModel* recognitionSettings,
                                                       UserCommandsManager* userCommandsManager)
{
    worker = new WebSocketWorker(autoReplaceManager, userCommandsManager);
    AsrManager* asr = worker->asrManager();
    // The settings page gets the ASR manager before any of its signals are connected to it.
    recognitionSettings->set_AsrManager(asr);

    connect(recognitionSettings, &RecognitionSettingsViewModel::recognitionSettingsChanged, asr,
            &AsrManager::applyRecognitionSettings);
    connect(recognitionSettings, &RecognitionSettingsViewModel::recognitionSettingsChanged, autoReplaceManager,
            &AutoReplaceManager::OnRecognitionSettingsChanged);
    connect(recognitionSettings, &RecognitionSettingsViewModel::selectedThemeChanged, asr, &AsrManager::selectedTheme);
    connect(recognitionSettings, &RecognitionSettingsViewModel::canEditKivaroChanged, tray,
            &SystemTray::onRecognitionParametersChanged);
    connect(this, &WindowsManager::needStopRecognition, asr, &AsrManager::stopRecognition);
    // Taken in the link's thread, so that a burst costs this thread what the user can see.
    auto* serverNotifications =
        new NotificationInbox([this](const UserNotification& n) { processUserNotification(n); }, this);
    // DirectConnection runs push in the message processor's thread; the inbox then queues deliver
    // to the GUI thread, where processUserNotification runs.
    connect(worker->wsClient()->messageProcessor(), &DataMessageProcessor::userNotified, serverNotifications,
            &NotificationInbox::push, Qt::DirectConnection);

    // Appended before the connection and heartbeat, so stopSubServices stops it after them.
    services.append(new SubService(worker, true));
    return worker;
}

ConnectionManager* WindowsManager::createConnectionManager(QQmlApplicationEngine* engine,
                                                           NetworkSettingsViewModel* networkSettings,
                                                           RecordingDeviceManager* recordingDeviceManager)
{
    // Takes the worker's client and ASR manager, so createWebSocketWorker must have run first.
    connection = new ConnectionManager(worker->wsClient(), worker->asrManager(), recordingDeviceManager);
    auto* connectionService = new SubService(connection, true);
    // Appended after the worker, so it stops before the worker does.
    services.append(connectionService);

    // A running driver reconnects by itself, without blocking this thread; a
    // stopped one (the user cancelled) is started again.
    connect(this, &WindowsManager::needReconnect, this, [this, connectionService] {
        if (connectionService->isStarted())
            QMetaObject::invokeMethod(connection, &ConnectionManager::onReconnectRequested, Qt::QueuedConnection);
        else
            connectionService->Start();
    });
    connect(connection, &ConnectionManager::stateChanged, networkSettings,
            &NetworkSettingsViewModel::onConnectionStateChanged, Qt::QueuedConnection);
    connect(connection, &ConnectionManager::disconnected, this, &WindowsManager::wsDisconnected, Qt::QueuedConnection);
    connect(
        this, &WindowsManager::restartConnection, this,
        [this, connectionService] {
            // Clearing the flag means a later network settings change no longer forces a reconnect
            // and form server restart on its own.
            connectionCancelled = false;
            connectionService->Start();
        },
        Qt::QueuedConnection);
    // Never a blocking call into the driver: it may itself be waiting on this thread.
    connect(this, &WindowsManager::requestDisconnect, connection, &ConnectionManager::onDisconnectRequested,
            Qt::QueuedConnection);
    connect(
        this, &WindowsManager::requestCancel, this,
        [this, connectionService] {
            // Set before the stop, so the next applied network settings restart both the
            // connection and the form server.
            connectionCancelled = true;
            connectionService->Stop();
        },
        Qt::QueuedConnection);
    connect(connection, &ConnectionManager::stateChanged, this, &WindowsManager::onConnectionStateChanged,
            Qt::QueuedConnection);
    connect(connection, &ConnectionManager::stateChanged, tray, &SystemTray::onConnectionStateChanged,
            Qt::QueuedConnection);
    connect(connection, &ConnectionManager::themeCheckRequested, this, &WindowsManager::themeCheckRequested,
            Qt::QueuedConnection);
    connect(this, &WindowsManager::themeCheckSuccess, connection, &ConnectionManager::onThemeCheckSuccess,
            Qt::QueuedConnection);

    engine->rootContext()->setContextProperty(QStringLiteral("connectionManager"), connection);
    return connection;
}

TtsManager* WindowsManager::createTtsManager(PlaybackDeviceManager* playback, SynthesisSettingsViewModel* synthesis)
{
    auto* tts = new TtsManager(this);
    synthesis->set_TtsManager(tts);
    DataMessageProcessor* processor = worker->wsClient()->messageProcessor();

    connect(tts, &TtsManager::stateChanged, synthesis, &SynthesisSettingsViewModel::OnTtsStateChanged,
            Qt::QueuedConnection);
    connect(synthesis, &SynthesisSettingsViewModel::ttsSettingsChanged, tts, &TtsManager::onTtsSettingsChanged);
    // DirectConnection: the TTS manager hears state changes in the thread that emits them.
    connect(connection, &ConnectionManager::stateChanged, tts, &TtsManager::onConnectionStateChanged,
            Qt::DirectConnection);
    connect(processor, &DataMessageProcessor::ttsStateReceived, tts, &TtsManager::onTtsStateReceived);
    connect(processor, &DataMessageProcessor::ttsSound, tts, &TtsManager::onSoundRecived);
    // Queued, so playback runs in the playback manager's thread.
    connect(tts, &TtsManager::playSound, playback, &PlaybackDeviceManager::playSound, Qt::QueuedConnection);
    // Both TTS requests go out as objects through the worker's client.
    connect(tts, &TtsManager::sendTtsParams, worker->wsClient(), &WebSocketConnection::sendObject);
    connect(tts, &TtsManager::sendVoiceRequest, worker->wsClient(), &WebSocketConnection::sendObject);
    return tts;
}

void WindowsManager::onApplyNetworkSettings(bool asrChanged, bool formApiChanged, bool restProxyChanged)
{
    Q_UNUSED(restProxyChanged)
    const bool restartFormApi = formApiChanged || connectionCancelled;
    if (asrChanged || connectionCancelled) {
        emit needReconnect();
        // With only ASR changed, the form server keeps running.
        if (!restartFormApi) {
            connectionCancelled = false;
            return;
        }
    }
    if (restartFormApi) {
        // Stop, then start with FormApiSettings().Port read at this moment, so a changed port
        // takes effect.
        WebSocketProxyServer* formServer = worker->webSocketProxyServer();
        emit formServer->stop();
        emit formServer->start(FormApiSettings().Port);
    }
    connectionCancelled = false;
}

void WindowsManager::connectFormServerFailures(WebSocketProxyServer* formServer, RestProxyServer* restProxy)
{
    // Usually another program, or the client of another user on this machine, holds the port.
    const auto notice = [this](const QString& server) {
        // The error code is ignored; only the text is shown, after the name of the server that
        // failed.
        return [this, server](int, const QString& error) {
            tray->showMessage(QStringLiteral("Веб-формы недоступны"),
                              QStringLiteral("%1 не запущен: %2.").arg(server, error), QSystemTrayIcon::Warning);
        };
    };
    connect(formServer, &WebSocketServer::listenFailed, tray, notice(QStringLiteral("Сервер для веб-форм")));
    connect(restProxy, &RestProxyServer::listenFailed, tray, notice(QStringLiteral("Сервер для запросов веб-форм")));
}

void WindowsManager::reportUnknownVerification()
{
    const QString unknown = ConnectionHelper::unknownVerification();
    if (unknown.isEmpty())
        return;
    qWarning().noquote() << "[SSL] SslCertificateVerification=" + unknown
            + " is neither Strict nor Insecure: Strict is used";
    tray->showMessage(QStringLiteral("Настройки защищённого соединения"),
                      QStringLiteral("Значение [SSL] SslCertificateVerification=%1 не распознано. Используется Strict: "
                                     "только защищённое соединение с проверенным сертификатом.")
                          .arg(unknown),
                      QSystemTrayIcon::Warning);
}

void WindowsManager::onRecordingDeviceChanged()
{
    // Only the loss of every microphone, index -1, shows a notice and stops dictation; selecting
    // another device does nothing here.
    if (recordingManager->SelectedIndex() != -1)
        return;
    showNoMicrophone();
    worker->asrManager()->stopRecognition();
}

void WindowsManager::showNoMicrophone()
{
    tray->showMessage(QStringLiteral("Микрофон не обнаружен"), QStringLiteral("Убедитесь что устройство подключено правильно"),
                      QSystemTrayIcon::Critical);
}

void WindowsManager::onAudioDeviceEvent(AudioDeviceManagerBase* audio, AudioDeviceEvent event)
{
    // Only the recording manager counts as capture; the playback manager takes the playback
    // branches.
    const bool capture = audio == recordingManager;
    if (event == AudioDeviceSwitched) {
        const QString description = audio->CurrentDevice().description();
        if (description.isEmpty())
            return; // none left: the selection change says so
        // Switch notices are forced, so they show even while the connection is not Ready.
        ownNotification(notification(NotificationTypeInformation, QStringLiteral("Оповещение"),
                                             (capture ? QStringLiteral("Выбран микрофон: ")
                                                      : QStringLiteral("Выбрано устройство воспроизведения: "))
                                                 + description,
                                             true));
        return;
    }
    if (!capture) {
        // A playback failure only warns; dictation goes on.
        ownNotification(notification(NotificationTypeWarning, QStringLiteral("Звук не воспроизводится"),
                                             QStringLiteral("Устройство воспроизведения недоступно. Звук вернётся, когда "
                                                            "устройство снова станет доступно."),
                                             true));
        return;
    }
    // Dictation without sound would only look alive; the self-test's has its own sound.
    const std::optional<RecognitionMode> target = worker->asrManager()->getTargetModeInfo()->mode();
    // For example, a target mode below Text, or any mode while paused is nonzero, counts as not
    // dictating.
    const bool dictating = target && *target >= RecognitionModeNamespace::Text
        && recordingManager->paused.loadAcquire() == 0;
    // A bare stop matters only while dictating, and only if capture has not resumed by the time
    // the queued signal arrives; a failure always reaches the notice.
    if (event == AudioDeviceStopped && (!dictating || recordingManager->IsCapturing()))
        return;
    showMicrophoneFailure(dictating);
    // Dictation is stopped only when it was running, which matches the wording the notice was
    // given.
    if (dictating)
        worker->asrManager()->stopRecognition();
}

void WindowsManager::showMicrophoneFailure(bool dictationEnded)
{
    // Capture comes back by itself, dictation does not: the user starts it again.
    const QString message = dictationEnded
        ? QStringLiteral("Звук с микрофона не поступает, диктовка остановлена. Когда микрофон снова заработает, "
                         "включите диктовку горячей клавишей (%1).")
        : QStringLiteral("Звук с микрофона не поступает. Когда микрофон снова заработает, диктовку можно будет "
                         "включить горячей клавишей (%1).");
    // The hotkey name is read from the current settings each time this notice is built.
    ownNotification(notification(NotificationTypeCritical, QStringLiteral("Микрофон не работает"),
                                 message.arg(hotkeyName()), true));
}

QString WindowsManager::hotkeyName()
{
    HotkeySettings settings;
    // UseHotkey chooses between the toggle hotkey and the push-to-talk key; either falls back to
    // its first choice when the stored name is not recognised.
    return settings.UseHotkey ? displayNameOrFirst<Hotkey>(settings.HotKey)
                              : displayNameOrFirst<Push2TalkKey>(settings.P2TKey);
}

// After the QML engine, which shows them, is gone.
void WindowsManager::deleteViewModels()
{
    delete statisticsViewModel;
    delete kivaroViewModel;
    delete feedbackViewModel;
    // Cleared so that a second call deletes nothing.
    statisticsViewModel = nullptr;
    kivaroViewModel = nullptr;
    feedbackViewModel = nullptr;
}

void WindowsManager::startSubServices()
{
    // A second call does nothing; services not marked for autostart are left to be started
    // elsewhere.
    if (subServicesStarted)
        return;
    subServicesStarted = true;
    for (SubService* service : qAsConst(services)) {
        if (service->isAutoStart())
            service->Start();
    }
}

void WindowsManager::stopSubServices()
{
    // Reverse order of creation: the connection and heartbeat, built on the worker, stop before
    // it.
    for (int i = services.size() - 1; i >= 0; --i)
        services.at(i)->Stop();
}

void WindowsManager::stopAndHide()
{
    stopSubServices();
    HotKeyManager::getHotkeyManager()->keyboardHookUnreg();
    // Termination signals are connected before the tray is created, so this can run with tray
    // still null.
    if (tray)
        tray->hideTrayIcon();
}

void WindowsManager::closeApplication()
{
    stopAndHide();
    // quit ends exec in run, which then carries out the rest of shutdown.
    QCoreApplication::quit();
}

void WindowsManager::restartApplication()
{
    // The new copy is started first, so that a failure leaves this one running.
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program path; startDetachedCopy puts its own at argv[0].
    arguments.removeFirst();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The marker lets the new copy wait in acquireGuard for this one to let go of the guard.
    environment.insert(QString::fromLatin1(RestartMarker), QStringLiteral("1"));
    QString error;
    const pid_t pid = startDetachedCopy(arguments, environment, &error);
    if (pid == 0) {
        qCritical().noquote() << "Restart failed:" << QCoreApplication::applicationFilePath() << error;
        if (tray)
            tray->showMessage(QStringLiteral("Не удалось перезапустить приложение"), error, QSystemTrayIcon::Critical);
        return;
    }
    qInfo() << "Restarting as process" << pid;
    closeApplication();
}

void WindowsManager::processUserNotification(UserNotification n)
{
    // Notices from the server and view models are logged without their text; ownNotification logs
    // the text.
    showNotification(n, false);
}

void WindowsManager::ownNotification(const UserNotification& n)
{
    showNotification(n, true);
}

void WindowsManager::showNotification(const UserNotification& n, bool textInLog)
{
    QMutexLocker locker(&notificationMutex);
    // Unforced notices are dropped, unlogged, when there is no connection manager or it is not
    // Ready; the hotkey notice, built with force false, is one such.
    if ((!connection || connection->getState() != ConnectionManager::Ready) && !n.force())
        return;
    QString more;
    // pass decides whether this notice is logged; any text it puts in more is appended after a
    // space.
    if (notificationLog.pass(&more)) {
        const QString held = more.isEmpty() ? QString() : QLatin1Char(' ') + more;
        if (textInLog)
            qInfo().noquote() << "Notification: " + n.message() + held;
        else
            qInfo().noquote() << QStringLiteral("Notification: %1 characters (type %2, action %3)%4")
                                     .arg(n.message().size())
                                     .arg(int(n.type()))
                                     .arg(int(n.action()))
                                     .arg(held);
    }
    // Any other action does nothing beyond the log line.
    switch (n.action()) {
    case NotificationActionShow:
        tray->showMessage(n.title(), n.message(), iconOf(n.type()));
        break;
    case NotificationActionDisconnect:
        // The driver lives in its own thread: ask it there, without waiting for it.
        QMetaObject::invokeMethod(connection, &ConnectionManager::onDisconnectRequested, Qt::QueuedConnection);
        break;
    case NotificationActionStopRecognition:
        // Dictation stops before the balloon is queued; the balloon, posted without
        // duringDictation, waits while the monitor is still shown.
        worker->asrManager()->stopRecognition();
        tray->showMessage(n.title(), n.message(), iconOf(n.type()));
        break;
    }
}

void WindowsManager::onHotkeyActivated(int hotkeyClass, int hotkeyId, int pressType)
{
    // Every activation is logged with its three numbers, whatever its class.
    qInfo().noquote() << QStringLiteral("HOTKEY ACTIVATED: %1|%2|%3|").arg(hotkeyClass).arg(hotkeyId).arg(pressType);
    // Toggle switches mode on any press type; push-to-talk starts on press and stops on release,
    // and other press types are ignored.
    if (hotkeyClass == static_cast<int>(HotkeyClass::Toggle)) {
        emit modeChangeHotkey();
    } else if (hotkeyClass == static_cast<int>(HotkeyClass::PushToTalk)) {
        if (pressType == static_cast<int>(KeyPressType::Pressed))
            emit activationHotkey();
        else if (pressType == static_cast<int>(KeyPressType::Released))
            emit deactivationHotkey();
    }
}

void WindowsManager::onHotkeyChanged(int, int)
{
    // Both arguments are ignored; the notice reads the current settings itself.
    notifyHotkey();
}

void WindowsManager::notifyHotkey()
{
    const QString message = HotkeySettings().UseHotkey
        ? QStringLiteral("Зарегистрирована горячая клавиша включения распознавания: '%1'.").arg(hotkeyName())
        : QStringLiteral("Зарегистрирована горячая клавиша включения распознавания (режим Push2Talk): '%1'.")
              .arg(hotkeyName());
    // Not forced, so it is dropped while the connection is not Ready; on Ready,
    // onConnectionStateChanged calls this again when hotkeyNoticePending is set.
    ownNotification(notification(NotificationTypeInformation, QStringLiteral("Оповещение"), message, false));
}

void WindowsManager::onVACSettingsVisibleChanged(bool vacVisible)
{
    const QString message = vacVisible ? QStringLiteral("В настройках доступен запуск распознавания голосовой командой.")
                                       : QStringLiteral("Запуск распознавания голосовой командой недоступен.");
    // Forced: it shows even before the connection is Ready.
    ownNotification(notification(NotificationTypeInformation, QStringLiteral("Голосовая активация"), message, true));
}

void WindowsManager::OnCommandError(QString errorText)
{
    // A command error is not forced, and its text does not reach the log.
    processUserNotification(
        notification(NotificationTypeCritical, QStringLiteral("Команда не выполнена"), errorText, false));
}

void WindowsManager::onConnectionStateChanged(ConnectionStateInfo stateInfo)
{
    // The state is re-emitted first, before the heartbeat and the hotkey notice react to it.
    emit connectionStateChanged(stateInfo);
    switch (stateInfo.state()) {
    case ConnectionManager::Connected:
        heartbeatService->Start();
        break;
    case ConnectionManager::Ready:
        if (hotkeyNoticePending) {
            notifyHotkey();
            // Cleared after the notice, so each time the flag is set the notice shows at most
            // once.
            hotkeyNoticePending = false;
        }
        break;
    case ConnectionManager::Disconnected:
        heartbeatService->Stop();
        break;
    default:
        break;
    }
}

void WindowsManager::onAsrModeStateChanged(RecognitionMode mode, AsrState state)
{
    // Off and VoiceActivation play no sounds; the other modes sound on start and stop.
    if (mode == RecognitionModeNamespace::Off || mode == RecognitionModeNamespace::VoiceActivation)
        return;
    AsrManager* asr = worker->asrManager();
    const RecognitionMode last = asr->getLastStartedMode();
    // Started sounds only when mode differs from getLastStartedMode, and Stopping only when it
    // equals it.
    if (state == Started && mode != last) {
        // The self-test dictates its own sound files, with the microphone paused.
        const bool microphoneUsed = recordingManager->paused.loadAcquire() == 0;
        // With the microphone in use but none selected, or the selected one not capturing,
        // dictation is stopped at once.
        if (microphoneUsed && (recordingManager->SelectedIndex() == -1 || !recordingManager->IsCapturing())) {
            if (recordingManager->SelectedIndex() == -1)
                showNoMicrophone();
            else
                showMicrophoneFailure(true);
            asr->stopRecognition();
            // The off sound plays in place of the on sound, since the start is undone.
            playbackManager->playSoundFile(SoundOff);
        } else {
            playbackManager->playSoundFile(SoundOn);
        }
    } else if (state == Stopping && mode == last) {
        playbackManager->playSoundFile(SoundOff);
    }
}
