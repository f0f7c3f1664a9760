import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Notes

// The modal sheet in which a new standalone note is written. Closing it keeps the text for
// the next opening; Save stores the text trimmed of blanks at both ends, and only a save that
// worked empties and closes the sheet: a failure keeps it open with the text and says why.
Dialog {
    id: sheet
    objectName: "newNoteSheet"
    required property NotesViewModel viewModel
    readonly property alias editor: editor
    readonly property bool canSave: !viewModel.isBlankNote(editor.text)
    property string failure: ""

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.max(480, implicitWidth)
    height: Math.max(280, implicitHeight)
    padding: 24
    onOpened: { failure = ""; editor.forceActiveFocus() }
    // Return presses a focused button (in the editor it starts a new line); Escape closes.
    DialogKeys.defaultButton: null

    function save() {
        if (!canSave)
            return
        if (viewModel.saveNewNote(editor.text)) {
            editor.text = ""
            failure = ""
            close()
        } else {
            failure = viewModel.error
        }
    }

    background: Rectangle {
        color: AdaptiveColors.cardBackground
        radius: 12
        border.width: 0.5
        border.color: AdaptiveColors.border
    }

    contentItem: ColumnLayout {
        spacing: 24

        RowLayout {
            Layout.fillWidth: true
            PlainText {
                Layout.fillWidth: true
                text: qsTr("New Note")
                font.family: Fonts.serifRegular28.family
                font.pixelSize: Fonts.serifRegular28.pixelSize
                font.letterSpacing: -0.01
                color: AdaptiveColors.textPrimary
            }
            AbstractButton {
                id: closeButton
                objectName: "closeNewNoteButton"
                text: qsTr("Close")
                Accessible.name: text
                implicitWidth: 28
                implicitHeight: 28
                onClicked: sheet.close()
                background: Rectangle {
                    radius: 8
                    color: AdaptiveColors.surface
                    FocusRing {
                        control: closeButton
                        controlRadius: 8
                    }
                }
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        name: "xmark"
                        color: AdaptiveColors.textTertiary
                    }
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            background: Rectangle { radius: 8; color: AdaptiveColors.surface }
            TextArea {
                id: editor
                objectName: "newNoteEditor"
                Accessible.name: qsTr("New note text")
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                padding: 8
                font: Fonts.sansRegular16
                color: AdaptiveColors.textPrimary
                selectByMouse: true
                background: null
            }
        }

        PlainText {
            objectName: "newNoteError"
            Layout.fillWidth: true
            visible: sheet.failure !== ""
            text: sheet.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansMedium12
            color: AdaptiveColors.red
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: saveButton
                objectName: "saveNoteButton"
                text: qsTr("Save")
                Accessible.name: text
                enabled: sheet.canSave
                implicitWidth: saveText.implicitWidth + 48
                implicitHeight: saveText.implicitHeight + 16
                onClicked: sheet.save()
                background: Rectangle {
                    radius: 8
                    color: sheet.canSave ? AdaptiveColors.buttonFill : (AdaptiveColors.dark ? "#3A3730" : "#8C8780")
                    FocusRing {
                        control: saveButton
                        controlRadius: 8
                    }
                }
                contentItem: Text {
                    id: saveText
                    text: saveButton.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Fonts.sansSemiBold16
                    color: AdaptiveColors.white
                }
            }
        }
    }
}
