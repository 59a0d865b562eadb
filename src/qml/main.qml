import QtQuick 2.15
import QtQuick.Window 2.15

// The main view: hidden, it starts the background services once loaded and
// answers the tray and the connection driver.
Window {
    id: mainWindow
    visible: false
    title: "Scrivora"

    function chooseTheme(atStartUp) {
        var window = monitorViewModel.AlternateThemeView ? alternateThemeWindow : themeWindow
        window.choose(atStartUp)
    }

    Component.onCompleted: {
        windowsManager.startSubServices()
        // Offered until the profile is complete; the client works meanwhile.
        // It comes up on top, so it takes the keyboard: the keys typed next
        // are meant for it, not for the document behind.
        if (statisticsViewModel.NeedShow)
            statisticsWindow.open()
    }

    Connections {
        target: windowsManager
        function onThemeCheckRequested() { mainWindow.chooseTheme(true) }
    }

    Connections {
        target: systemTray
        function onSignalQuit() { windowsManager.closeApplication() }
        function onSignalConnectRequest() { windowsManager.restartConnection() }
        function onSignalShowSettings() { settingsWindow.showSettings() }
        function onSignalShowReplaces() { replacesWindow.showWindow() }
        function onSignalShowKivaro() { kivaroWindow.showWindow() }
        function onSignalShowFeedback() { feedbackWindow.open() }
        function onSignalSelfTest() { selfTestWindow.open() }
        function onSignalShowManual(localHelpFile) { Qt.openUrlExternally("file://" + localHelpFile) }
    }

    // Built when first asked for: the self-test's model exists only while it is enabled.
    component WindowLoader: Loader {
        active: false
        function open() {
            if (active)
                item.showWindow()
            else
                active = true
        }
        onLoaded: item.showWindow()
    }

    WindowLoader {
        id: statisticsWindow
        source: "qrc:/StatisticsWindow.qml"
    }

    WindowLoader {
        id: feedbackWindow
        source: "qrc:/Views/FeedbackWindow.qml"
    }

    WindowLoader {
        id: selfTestWindow
        source: "qrc:/Views/SelfTest/SelfTestWindow.qml"
    }

    StartThemeSelectionWindow {
        id: themeWindow
    }

    AlternateStartThemeSelectionWindow {
        id: alternateThemeWindow
    }

    MonitorWindow {
        onThemeChoiceRequested: mainWindow.chooseTheme(false)
    }

    SettingsWindow {
        id: settingsWindow
    }

    ReplacesWindow {
        id: replacesWindow
    }

    KivaroWindow {
        id: kivaroWindow
    }
}
