import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import VexStyle 1.0

// The settings window over "settingsViewModel": one tab per page shown for the
// connection state at opening. Closing it any other way than "Сохранить"
// cancels, so that pages which act at once (the microphone) are put back.
FixedWindow {
    id: window

    // Fixed at each opening: the container refills its pages on load.
    property var pages: []
    property bool settled: false
    // Wide enough for every tab title side by side, whatever the font (see showSettings).
    property int shownWidth: 780

    readonly property string emptyView: "qrc:/EmptyWindow.qml"
    readonly property var pageViews: ({
        "AudioDeviceSettingsViewModel": "qrc:/Views/AudioDeviceSettingsView.qml",
        "LaunchSettingsViewModel": "qrc:/Views/LaunchSettingsView.qml",
        "RecognitionSettingsViewModel": "qrc:/Views/RecognitionSettingsView.qml",
        "SynthesisSettingsViewModel": "qrc:/Views/SynthesisSettingsView.qml",
        "NetworkSettingsViewModel": "qrc:/Views/NetworkSettingsView.qml",
        "AboutSettingsViewModel": "qrc:/Views/AboutSettingsView.qml",
        "StatisticsSettingsViewModel": "qrc:/Views/StatisticsSettingsView.qml"
    })

    title: "Настройки"
    // As high as the tallest page, within the screen: a page that grows past it
    // (error lines) scrolls. Room is left for the frame of the window manager.
    fixedSize: Qt.size(shownWidth, Math.min(Screen.desktopAvailableHeight - 64,
                                            tabs.implicitHeight + pageStack.tallest + 24 + footer.implicitHeight))

    function viewOf(className) {
        var url = pageViews[className]
        // A page whose view this program does not have shows an empty one.
        if (!url || Qt.createComponent(url).status !== Component.Ready)
            return emptyView
        return url
    }

    function showSettings() {
        if (!visible) {
            settled = false
            settingsViewModel.onLoad()
            pages = settingsViewModel.InnerSettings
            // Load selects the first page without announcing it.
            tabs.currentIndex = settingsViewModel.currentIndex
            // Before showing: a window that widens while shown lays its header over the page.
            shownWidth = Math.max(780, Math.ceil(tabs.naturalWidth))
            show()
        }
        raise()
        requestActivate()
    }

    function save() {
        if (!settingsViewModel.applyCommand())
            return
        settled = true
        close()
    }

    function cancel() {
        settingsViewModel.cancelCommand()
        settled = true
        close()
    }

    onClosing: {
        if (!settled)
            settingsViewModel.cancelCommand()
        settled = true
        settingsViewModel.onClose()
    }

    Connections {
        target: settingsViewModel
        function onChanged_currentIndex(index) { tabs.currentIndex = index }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: window.save()
    }

    header: TabBar {
        id: tabs

        // The titles side by side, with the bar's spacing between them.
        readonly property real naturalWidth: {
            var natural = 0
            for (var i = 0; i < tabTitles.count; ++i)
                natural += tabTitles.itemAt(i) ? tabTitles.itemAt(i).implicitWidth : 0
            return natural + Math.max(0, tabTitles.count - 1) * spacing
        }
        // Room left beside the titles, shared out so that the tabs fill the bar
        // (measured on the window: the bar itself is as wide as its tabs at first).
        readonly property real spare: tabTitles.count > 0 ? Math.max(0, (window.width - naturalWidth) / tabTitles.count) : 0

        onCurrentIndexChanged: if (currentIndex >= 0) settingsViewModel.currentIndex = currentIndex

        Repeater {
            id: tabTitles
            model: window.pages
            TabButton {
                text: modelData.HeaderText
                leftPadding: 12
                rightPadding: 12
                width: implicitWidth + tabs.spare
            }
        }
    }

    // The field that takes the focus (a failed check, Tab) is scrolled into view
    // with the error line below it.
    // (A failed check moves the focus before its page is selected.)
    onActiveFocusItemChanged: {
        for (var i = 0; i < pageScrollers.count; ++i)
            pageScrollers.itemAt(i).reveal(activeFocusItem)
    }

    StackLayout {
        id: pageStack

        readonly property real tallest: {
            var tallest = 0
            for (var i = 0; i < pageScrollers.count; ++i)
                tallest = Math.max(tallest, pageScrollers.itemAt(i) ? pageScrollers.itemAt(i).pageHeight : 0)
            return tallest
        }

        anchors.fill: parent
        anchors.margins: 12
        currentIndex: tabs.currentIndex

        Repeater {
            id: pageScrollers
            model: window.pages

            // A page fills the window when it fits and scrolls when it does not
            // (grown by error lines, or on a screen too low for the window).
            Flickable {
                id: scroller
                clip: true
                contentWidth: width
                // Laid out as if shown also while hidden (see the page below).
                contentHeight: Math.max(pageStack.height, pageHeight)
                boundsBehavior: Flickable.StopAtBounds
                readonly property real pageHeight: page.item ? page.item.implicitHeight : 0
                readonly property bool scrolls: contentHeight > height
                ScrollBar.vertical: ScrollBar {
                    id: bar
                    policy: scroller.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }
                // An error line shown below the focused field grows the page.
                onContentHeightChanged: reveal(window.activeFocusItem)

                function reveal(item) {
                    var inside = item
                    while (inside && inside !== page)
                        inside = inside.parent
                    if (!inside)
                        return
                    var top = item.mapToItem(page, 0, 0).y
                    var bottom = top + item.height + 24
                    if (top < contentY)
                        contentY = top
                    else if (bottom > contentY + height)
                        contentY = Math.min(bottom, contentHeight) - height
                }

                Loader {
                    id: page
                    // Beside the scroll bar, not under it (always: a width that
                    // followed the bar would change the height it depends on).
                    // Pages not shown are as wide too: the window is as high as
                    // the tallest, measured at the width it will have.
                    width: pageStack.width - bar.width
                    height: scroller.contentHeight
                    Component.onCompleted: setSource(window.viewOf(modelData.ClassName), { "viewModel": modelData })
                }
            }
        }
    }

    footer: Pane {
        RowLayout {
            anchors.right: parent.right
            spacing: 8

            Button {
                text: "Сохранить"
                highlighted: true
                onClicked: window.save()
            }
            Button {
                text: "Отмена"
                onClicked: window.cancel()
            }
        }
    }
}
