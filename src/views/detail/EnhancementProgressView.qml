import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Detail
import Lirra.Views.Recording

// The card that stands in for the enhanced notes while the local language model writes them:
// the on-device badge, Cancel, the step text, the progress bar, the four-step checklist and,
// after a failure, the failure's message.
Item {
    id: root
    objectName: "enhancementProgressView"

    // The application state (a MeetingViewModel), and the meeting whose enhancement this card
    // shows (the current meeting when empty).
    property QtObject viewModel
    property string meetingId
    readonly property alias state: progressState

    implicitHeight: card.height
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Enhancing your notes...")

    EnhancementProgressState {
        id: progressState
        model: root.viewModel
        meetingId: root.meetingId
    }

    CardShadow {
        anchors.fill: card
        cornerRadius: 12
    }

    Rectangle {
        id: card
        width: root.width
        height: column.height + 48
        radius: 12
        color: AdaptiveColors.cardBackground

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            Item {
                width: parent.width
                height: Math.max(pulse.implicitHeight, cancel.implicitHeight)
                PrivacyPulseView {
                    id: pulse
                    anchors.verticalCenter: parent.verticalCenter
                    mode: "processing"
                }
                AbstractButton {
                    id: cancel
                    objectName: "cancelEnhancementButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Cancel")
                    Accessible.name: text
                    contentItem: Text {
                        text: cancel.text
                        font: Fonts.sansMedium14
                        color: AdaptiveColors.textSecondary
                    }
                    background: Item {
                        FocusRing {
                            control: cancel
                            controlRadius: 6
                        }
                    }
                    onClicked: progressState.cancel()
                }
            }

            Column {
                width: parent.width
                spacing: 8
                PlainText {
                    objectName: "enhancementTitle"
                    text: qsTr("Enhancing your notes...")
                    font: Fonts.sansSemiBold18
                    color: AdaptiveColors.textPrimary
                }
                PlainText {
                    objectName: "enhancementStepText"
                    width: parent.width
                    text: progressState.stepText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textSecondary
                }
            }

            ProgressBar {
                id: bar
                objectName: "enhancementProgressBar"
                width: parent.width
                from: 0
                to: 1
                value: progressState.barValue
                // Until the first part of the work is reported, a moving bar says "working"
                // instead of a bar that sits at zero.
                indeterminate: progressState.indeterminate
                Accessible.name: qsTr("Enhancement progress")
                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: AdaptiveColors.border
                }
                contentItem: Item {
                    implicitHeight: 4
                    clip: true
                    Rectangle {
                        visible: !bar.indeterminate
                        width: bar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: AdaptiveColors.accent
                    }
                    Rectangle {
                        id: sweep
                        visible: bar.indeterminate
                        width: parent.width * 0.3
                        height: parent.height
                        radius: 2
                        color: AdaptiveColors.accent
                        XAnimator on x {
                            running: bar.indeterminate && bar.visible
                            loops: Animation.Infinite
                            from: -sweep.width
                            to: bar.width
                            duration: 1400
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: progressState.steps
                    delegate: Row {
                        objectName: "enhancementStep"
                        required property var modelData
                        readonly property bool done: modelData.done
                        spacing: 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.title
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Fonts.sansRegular14.pixelSize
                            height: width
                            name: parent.done ? "checkmark.circle.fill" : "circle"
                            color: parent.done ? AdaptiveColors.statusGreen : AdaptiveColors.textTertiary
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.title
                            font: Fonts.sansRegular14
                            color: parent.done ? AdaptiveColors.textPrimary : AdaptiveColors.textTertiary
                        }
                    }
                }
            }

            Rectangle {
                objectName: "enhancementErrorRow"
                visible: progressState.errorMessage !== ""
                width: parent.width
                height: visible ? errorRow.height + 16 : 0
                radius: 8
                color: AdaptiveColors.redTint
                Row {
                    id: errorRow
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Fonts.sansRegular14.pixelSize
                        height: width
                        name: "exclamationmark.triangle.fill"
                        color: AdaptiveColors.red
                    }
                    PlainText {
                        objectName: "enhancementErrorText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - Fonts.sansRegular14.pixelSize - 8
                        text: progressState.errorMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.red
                    }
                }
            }
        }
    }
}
