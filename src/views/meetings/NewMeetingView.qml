import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Common
import Lirra.Views.Meetings

// The new-meeting sheet's content: a title, one of the seven types, and whether the
// recording starts at once. Every way out asks the presenter to close (closeRequested); a
// created meeting is named first (meetingCreated), for the presenter to open it. The
// presenter calls reset() each time it opens the sheet.
Rectangle {
    id: sheet

    property QtObject viewModel: null
    readonly property alias form: form

    signal closeRequested()
    signal meetingCreated(string meetingId)

    function reset() {
        form.reset()
        titleField.forceActiveFocus()
    }

    objectName: "newMeetingView"
    // Return (or Enter) presses the focused button; in the title field, where it has no use,
    // it presses Create as a click does (nothing while the title is empty).
    DialogKeys.defaultButton: createButton
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 48
    color: AdaptiveColors.cardBackground
    radius: 12

    NewMeetingForm {
        id: form
        viewModel: sheet.viewModel
        onCloseRequested: sheet.closeRequested()
        onMeetingCreated: (meetingId) => sheet.meetingCreated(meetingId)
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: sheet.width - 48
        spacing: 24

        RowLayout {
            Layout.fillWidth: true
            PlainText {
                Layout.fillWidth: true
                text: qsTr("New Meeting")
                font: Fonts.serifRegular28
                color: AdaptiveColors.textPrimary
            }
            AbstractButton {
                id: closeButton
                objectName: "closeNewMeetingButton"
                text: qsTr("Close")
                Accessible.name: text
                focusPolicy: Qt.StrongFocus
                implicitWidth: 28
                implicitHeight: 28
                contentItem: Item {}
                background: Rectangle {
                    radius: 8
                    color: AdaptiveColors.surface
                    FocusRing {
                        control: closeButton
                        controlRadius: 8
                    }
                    SymbolImage {
                        anchors.centerIn: parent
                        width: 12; height: 12
                        name: "xmark"
                        color: AdaptiveColors.textTertiary
                    }
                }
                onClicked: sheet.closeRequested()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            SectionLabel { text: qsTr("Title") }
            PlainTextField {
                id: titleField
                objectName: "meetingTitleField"
                Layout.fillWidth: true
                placeholderText: qsTr("e.g. Weekly standup, Client discovery call")
                Accessible.name: qsTr("Title")
                font: Fonts.sansRegular16
                color: AdaptiveColors.textPrimary
                placeholderTextColor: AdaptiveColors.textTertiary
                selectByMouse: true
                topPadding: 10; bottomPadding: 10; leftPadding: 16; rightPadding: 16
                text: form.title
                onTextEdited: form.title = text
                background: Rectangle {
                    radius: 8
                    color: AdaptiveColors.surface
                    // The outline shows where to type (the fill alone hardly differs from the sheet).
                    border.width: titleField.activeFocus ? 2 : 1
                    border.color: titleField.activeFocus ? AdaptiveColors.accent : AdaptiveColors.textTertiary
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            SectionLabel { text: qsTr("Type") }
            FlowLayout {
                objectName: "meetingTypePicker"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                spacing: 8
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Type")
                Repeater {
                    model: form.types
                    // A radio button drawn as a chip: assistive technologies read the type
                    // list as one choice with its picked entry checked.
                    delegate: RadioButton {
                        id: chip
                        required property string modelData
                        readonly property bool selected: form.selectedType === modelData
                        objectName: "meetingTypeChip_" + modelData
                        text: modelData
                        checked: selected
                        Accessible.name: modelData
                        focusPolicy: Qt.StrongFocus
                        indicator: null
                        spacing: 0
                        topPadding: 6; bottomPadding: 6; leftPadding: 16; rightPadding: 16
                        contentItem: Text {
                            text: chip.text
                            textFormat: Text.PlainText
                            font: Fonts.sansSemiBold10
                            color: chip.selected ? AdaptiveColors.green : AdaptiveColors.textSecondary
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: chip.selected ? AdaptiveColors.greenTint : AdaptiveColors.surface
                            border.width: chip.selected || chip.visualFocus ? 1.5 : 0
                            border.color: chip.selected ? AdaptiveColors.green : AdaptiveColors.accent
                        }
                        onClicked: form.selectedType = modelData
                    }
                }
            }
        }

        AbstractButton {
            id: recordRow
            objectName: "startRecordingRow"
            Layout.fillWidth: true
            text: qsTr("Start recording immediately")
            // A click anywhere on the row flips the switch; the keyboard and the screen reader
            // use the switch itself, so the row is left out and its texts and switch are read.
            Accessible.ignored: true
            focusPolicy: Qt.NoFocus
            padding: 8
            onClicked: form.toggleStartRecording()
            background: Rectangle {
                radius: 8
                color: form.startRecordingOnCreate ? AdaptiveColors.redTint : AdaptiveColors.surface
            }
            contentItem: RowLayout {
                spacing: 8
                SymbolImage {
                    name: "record.circle"
                    color: AdaptiveColors.red
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainText {
                        Layout.fillWidth: true
                        text: qsTr("Start recording immediately")
                        font: Fonts.sansMedium14
                        color: AdaptiveColors.textPrimary
                        wrapMode: Text.Wrap
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: qsTr("Begin transcribing as soon as the meeting is created")
                        font: Fonts.sansMedium12
                        // Muted text is too faint on the red tint the row takes when on.
                        color: AdaptiveColors.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
                ToggleSwitch {
                    id: recordSwitch
                    objectName: "startRecordingToggle"
                    Accessible.name: qsTr("Start recording immediately")
                    checked: form.startRecordingOnCreate
                    onToggled: form.startRecordingOnCreate = checked
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: cancelButton
                objectName: "cancelNewMeetingButton"
                text: qsTr("Cancel")
                Accessible.name: text
                focusPolicy: Qt.StrongFocus
                padding: 8
                contentItem: Text {
                    text: cancelButton.text
                    font: Fonts.sansMedium16
                    color: AdaptiveColors.textSecondary
                }
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    FocusRing {
                        control: cancelButton
                        controlRadius: 8
                    }
                }
                onClicked: sheet.closeRequested()
            }
            AbstractButton {
                id: createButton
                objectName: "createMeetingButton"
                text: form.createLabel
                Accessible.name: text
                enabled: form.canCreate
                focusPolicy: Qt.StrongFocus
                leftPadding: 24; rightPadding: 24; topPadding: 8; bottomPadding: 8
                contentItem: Row {
                    spacing: 4
                    SymbolImage {
                        objectName: "createMeetingSymbol"
                        visible: form.startRecordingOnCreate
                        anchors.verticalCenter: parent.verticalCenter
                        name: "record.circle"
                        color: AdaptiveColors.white
                        width: 14; height: 14
                    }
                    PlainText {
                        objectName: "createMeetingLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: createButton.text
                        font: Fonts.sansSemiBold16
                        color: AdaptiveColors.white
                    }
                }
                background: Rectangle {
                    objectName: "createMeetingFill"
                    radius: 8
                    color: form.canCreate ? AdaptiveColors.buttonFill
                         : AdaptiveColors.dark ? AdaptiveColors.fromHex("3A3730") : AdaptiveColors.fromHex("8C8780")
                    FocusRing {
                        control: createButton
                        controlRadius: 8
                    }
                }
                onClicked: form.create()
            }
        }
    }
}
