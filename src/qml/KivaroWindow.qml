import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import VexStyle 1.0
import "Controls" as Controls

// The user's word list over "kivaroViewModel": the words as free text, saved
// and sent to the server by "Сохранить"; closing with unsaved changes asks first.
FixedWindow {
    id: window

    title: "Мои слова"
    // The words scroll in their field: a larger window would show no more of them.
    fixedSize: Qt.size(540, content.implicitHeight + 32 + footer.implicitHeight)

    function showWindow() {
        if (!visible) {
            kivaroViewModel.onLoad()
            show()
            words.takeFocus()
        }
        raise()
        requestActivate()
    }

    // The words, with the cursor at their end, where new ones go.
    function focusFirstField() { words.takeFocus() }

    onClosing: close.accepted = kivaroViewModel.cancelCommand()

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: "Слова, которым нужно научить распознавание:"
        }
        // A stored list that could not be read is said, never shown in part nor saved over.
        Label {
            Layout.fillWidth: true
            visible: kivaroViewModel.Refusal !== ""
            text: kivaroViewModel.Refusal
            color: "#b00020"
            wrapMode: Text.Wrap
        }
        Controls.ValidatableTextArea {
            id: words
            Layout.fillWidth: true
            visible: kivaroViewModel.Refusal === ""
            areaHeight: 220
            viewModel: kivaroViewModel.KivaroWords
        }
        Label {
            Layout.fillWidth: true
            visible: kivaroViewModel.Refusal === ""
            text: kivaroViewModel.Tooltip.trim()
            color: "#707070"
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }
        Item { Layout.fillHeight: true }
    }

    footer: Pane {
        RowLayout {
            anchors.right: parent.right
            spacing: 8

            Button {
                text: "Сохранить"
                highlighted: true
                enabled: kivaroViewModel.CanSave
                onClicked: kivaroViewModel.applyCommand()
            }
            Button {
                text: "Закрыть"
                onClicked: window.close()
            }
        }
    }
}
