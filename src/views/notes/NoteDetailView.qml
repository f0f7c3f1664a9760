import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Notes

// The editor of one note: its title and creation time, the meeting it belongs to (a link that
// shows that meeting), and its text, saved half a second after typing stops. The header's
// Pin/Unpin and Delete (after a confirmation) act on the note.
Rectangle {
    id: root
    objectName: "noteDetailView"
    required property NotesViewModel viewModel
    property string noteId
    readonly property alias controller: controller
    signal navigateToMeeting(string meetingId)

    color: AdaptiveColors.background

    NoteEditorController {
        id: controller
        viewModel: root.viewModel
        noteId: root.noteId
    }

    component HeaderButton: AbstractButton {
        id: button
        property string symbol
        property color tint: AdaptiveColors.textPrimary
        hoverEnabled: true
        Accessible.name: text
        implicitWidth: row.implicitWidth + 16
        implicitHeight: 28
        background: Rectangle {
            radius: 6
            color: button.hovered ? AdaptiveColors.surface : "transparent"
            border.width: 0.5
            border.color: AdaptiveColors.border
            FocusRing {
                control: button
                controlRadius: 6
            }
        }
        contentItem: Item {
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.symbol !== ""
                    width: visible ? 12 : 0
                    height: 12
                    name: button.symbol
                    color: button.tint
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    font: Fonts.sansMedium12
                    color: button.tint
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The detail column's header: the note's actions.
        RowLayout {
            objectName: "noteToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 16
            Layout.topMargin: 12
            spacing: 8
            Item { Layout.fillWidth: true }
            HeaderButton {
                objectName: "togglePinButton"
                text: controller.isPinned ? qsTr("Unpin") : qsTr("Pin")
                symbol: controller.isPinned ? "pin.slash" : "pin"
                onClicked: controller.togglePin()
            }
            HeaderButton {
                objectName: "deleteNoteButton"
                text: qsTr("Delete")
                symbol: "trash"
                tint: AdaptiveColors.red
                onClicked: confirmation.open()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 12
            Layout.bottomMargin: 16
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                PlainText {
                    objectName: "noteTitle"
                    Layout.fillWidth: true
                    text: controller.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.serifRegular28
                    color: AdaptiveColors.textPrimary
                }
                SymbolImage {
                    objectName: "notePinnedSymbol"
                    visible: controller.isPinned
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "pin.fill"
                    color: AdaptiveColors.accent
                }
            }
            Row {
                spacing: 16
                PlainText {
                    objectName: "noteCreatedAt"
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.createdAtText
                    textFormat: Text.PlainText
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textSecondary
                }
                AbstractButton {
                    id: meetingLink
                    objectName: "meetingLink"
                    visible: controller.hasMeeting
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.meetingTitle
                    Accessible.name: qsTr("Go to linked meeting")
                    Accessible.description: controller.meetingTitle
                    implicitWidth: linkRow.implicitWidth
                    implicitHeight: linkRow.implicitHeight
                    onClicked: root.navigateToMeeting(controller.meetingId)
                    contentItem: Row {
                        id: linkRow
                        spacing: 2
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            name: "calendar"
                            color: AdaptiveColors.green
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: controller.meetingTitle
                            textFormat: Text.PlainText
                            font: Fonts.sansMedium12
                            color: AdaptiveColors.green
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            name: "chevron.right"
                            color: AdaptiveColors.green
                        }
                    }
                    hoverEnabled: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AdaptiveColors.border
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                id: editor
                objectName: "noteEditor"
                Accessible.name: qsTr("Note text")
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                padding: 24
                font: Fonts.sansRegular16
                color: AdaptiveColors.textPrimary
                selectByMouse: true
                persistentSelection: true
                background: null
                text: controller.text
                onTextChanged: controller.edit(text)
            }
        }
    }

    Dialog {
        id: confirmation
        objectName: "deleteNoteConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 360
        padding: 20
        focus: true
        title: qsTr("Delete Note?")
        // Nothing is deleted by a key alone: the focus starts on Cancel, shown, and Return
        // presses the focused button (Cancel when none has the focus); Escape closes.
        onOpened: cancelDeletion.forceActiveFocus(Qt.TabFocusReason)
        DialogKeys.defaultButton: cancelDeletion
        background: Rectangle {
            color: AdaptiveColors.cardBackground
            radius: 12
            border.width: 0.5
            border.color: AdaptiveColors.border
        }
        header: PlainText {
            text: confirmation.title
            padding: 20
            bottomPadding: 0
            font: Fonts.sansSemiBold16
            color: AdaptiveColors.textPrimary
        }
        contentItem: PlainText {
            text: qsTr("This note will be permanently deleted.")
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
        footer: Item {
            implicitHeight: confirmationButtons.implicitHeight + 16
            Row {
                id: confirmationButtons
                anchors.right: parent.right
                anchors.rightMargin: 16
                spacing: 8
                DialogButton {
                    id: cancelDeletion
                    objectName: "deleteNoteCancel"
                    text: qsTr("Cancel")
                    onClicked: confirmation.close()
                }
                DialogButton {
                    objectName: "deleteNoteConfirm"
                    text: qsTr("Delete")
                    destructive: true
                    onClicked: {
                        confirmation.close()
                        controller.deleteNote()
                    }
                }
            }
        }
    }
}
