import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Detail
import Lirra.Views.Recording

// The page of a meeting that was never recorded: ready to record, the start button, the
// speech back-end's last error, and the note bar for notes typed before the start.
Rectangle {
    id: root
    objectName: "preparedStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model
    property alias newNoteContent: bar.text

    color: AdaptiveColors.background


    Column {
        id: middle
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -bar.height / 2
        width: Math.min(root.width - 48, 480)
        spacing: 24

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Fonts.systemLight40.pixelSize
                height: width
                name: "mic.badge.plus"
                color: AdaptiveColors.green
            }
            PlainText {
                objectName: "readyToRecordTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Ready to Record")
                font: Fonts.serifRegular28
                color: AdaptiveColors.textPrimary
            }
            PlainText {
                objectName: "preparedMeetingTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, middle.width)
                text: root.controller.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: Fonts.sansRegular16
                color: AdaptiveColors.textSecondary
            }
            PrivacyPulseView {
                anchors.horizontalCenter: parent.horizontalCenter
                mode: "idle"
            }
        }

        Rectangle {
            id: warning
            objectName: "transcriptionWarning"
            visible: root.viewModel && root.viewModel.transcriptError !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(middle.width, 400)
            height: warningRow.implicitHeight + 32
            radius: 8
            color: Qt.alpha(AdaptiveColors.red, 0.1)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: warningText.text

            Row {
                id: warningRow
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Fonts.sansRegular16.pixelSize
                    height: width
                    name: "exclamationmark.triangle.fill"
                    color: AdaptiveColors.red
                }
                PlainText {
                    id: warningText
                    objectName: "transcriptionWarningText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - Fonts.sansRegular16.pixelSize - 8
                    text: root.viewModel ? root.viewModel.transcriptError : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.red
                }
            }
        }

        AbstractButton {
            id: startButton
            objectName: "startRecordingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Start Recording")
            Accessible.name: text
            padding: 0
            contentItem: Rectangle {
                implicitWidth: startLabel.implicitWidth + 64
                implicitHeight: startLabel.implicitHeight + 32
                radius: 12
                color: AdaptiveColors.buttonFill
                opacity: startButton.down ? 0.85 : 1
                Row {
                    id: startLabel
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Fonts.sansSemiBold16.pixelSize
                        height: width
                        name: "record.circle"
                        color: "white"
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: startButton.text
                        font: Fonts.sansSemiBold16
                        color: "white"
                    }
                }
            }
            background: Item {
                FocusRing {
                    control: startButton
                    controlRadius: 12
                }
            }
            onClicked: root.controller.startRecording()
        }

        PlainText {
            objectName: "startShortcutHint"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("%1 to start").arg(root.controller.recordShortcutText)
            font: Fonts.monoLight12
            // The light face draws paler than its colour: the muted colours do not read in it.
            color: AdaptiveColors.textPrimary
        }
    }

    NoteInputBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onSubmitted: if (root.controller.submitNote(root.newNoteContent)) root.newNoteContent = ""
    }

    Component.onCompleted: controller.pageShown("prepared")
}
