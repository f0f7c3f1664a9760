import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Recording

// The one-line status bar of a running meeting: the blinking recording dot with a level meter
// (a still amber dot while paused), the microphone's name, the elapsed time, Pause/Resume and
// Stop, and the stop shortcut's hint. The toolbar keeps no state; every change comes from the
// view model after an action.
Rectangle {
    id: root
    objectName: "recordingToolbar"

    // The application state (MeetingViewModel): phase, audioLevel, activeInputDeviceName,
    // elapsedTime; the actions pause, resume and stop it.
    required property QtObject viewModel
    // The user settings (UserSettings) whose audioSource decides whether the device name
    // shows; null reads the app's own.
    property QtObject settings: null

    readonly property alias status: status

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 16
    color: AdaptiveColors.cardBackground
    radius: 12

    Accessible.role: Accessible.ToolBar
    Accessible.name: qsTr("Recording controls")

    RecordingStatus {
        id: status
        viewModel: root.viewModel
        settings: root.settings
    }

    CardShadow {
        anchors.fill: parent
        cornerRadius: root.radius
        z: -1
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 16

        // When the bar is narrower than its content, the device name gives way (it elides),
        // then the key hint (its key stays in Stop's tooltip and description); the other items
        // keep their size.
        readonly property real widthWithHint: Math.ceil(statusGroup.implicitWidth) + Math.ceil(clock.implicitWidth)
                                              + Math.ceil(buttons.implicitWidth) + Math.ceil(hint.implicitWidth) + 4 * spacing
        Row {
            id: statusGroup
            objectName: "recordingStatusGroup"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            spacing: 8
            Accessible.role: Accessible.Indicator
            Accessible.name: status.isPaused ? qsTr("Paused") : qsTr("Recording")

            Rectangle {
                objectName: "pausedDot"
                visible: status.isPaused
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: AdaptiveColors.amber
            }
            RecordingDotView {
                visible: !status.isPaused
                anchors.verticalCenter: parent.verticalCenter
                isVisible: true
            }
            AudioWaveIndicator {
                objectName: "toolbarLevelMeter"
                visible: !status.isPaused
                anchors.verticalCenter: parent.verticalCenter
                audioLevel: root.viewModel ? root.viewModel.audioLevel : 0
                barCount: 4
                barWidth: 3
                barSpacing: 2
                maxHeight: 16
                minHeightFraction: 0.15
                multipliers: [0.7, 1.0, 0.85, 0.6]
                phaseOffsets: [0.0, 0.15, 0.08, 0.22]
            }
        }

        PlainText {
            id: deviceName
            objectName: "inputDeviceName"
            visible: status.showsDeviceName
            Layout.alignment: Qt.AlignVCenter
            // What the other items leave of the bar, at most 120.
            Layout.preferredWidth: Math.max(0, Math.min(120, implicitWidth,
                // (the layout rounds each item's width up to whole pixels)
                row.width - row.widthWithHint - row.spacing
                + (hint.visible ? 0 : Math.ceil(hint.implicitWidth) + row.spacing)))
            Layout.maximumWidth: Layout.preferredWidth
            Layout.minimumWidth: Layout.preferredWidth
            text: status.deviceName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Fonts.sansMedium12
            color: AdaptiveColors.textTertiary
            // The whole name, also when the bar shows only its start.
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Microphone: %1").arg(text)
            ToolTip.text: text
            ToolTip.visible: deviceHover.hovered && truncated
            ToolTip.delay: 300
            HoverHandler { id: deviceHover }
        }

        PlainText {
            id: clock
            objectName: "elapsedTime"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            text: status.elapsedText
            textFormat: Text.PlainText
            font: Fonts.monoLight14
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Elapsed time %1").arg(text)
        }

        Item { Layout.fillWidth: true }

        Row {
            id: buttons
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            spacing: 8

            AbstractButton {
                id: pauseResume
                objectName: "pauseResumeButton"
                text: status.isPaused ? qsTr("Resume") : qsTr("Pause")
                Accessible.name: text
                padding: 0
                contentItem: Row {
                    leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14; height: 14
                        name: status.isPaused ? "play.fill" : "pause.fill"
                        color: AdaptiveColors.textPrimary
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: pauseResume.text
                        font: Fonts.sansMedium14
                        color: AdaptiveColors.textPrimary
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: AdaptiveColors.surface
                    opacity: pauseResume.down ? 0.7 : 1.0
                    FocusRing { control: pauseResume; controlRadius: 8 }
                }
                onClicked: status.togglePauseResume()
            }

            AbstractButton {
                id: stop
                objectName: "stopRecordingButton"
                text: qsTr("Stop")
                Accessible.name: text
                Accessible.description: hint.text
                hoverEnabled: true
                ToolTip.visible: hovered && !hint.visible
                ToolTip.text: hint.text
                ToolTip.delay: 300
                padding: 0
                contentItem: Row {
                    leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14; height: 14
                        name: "stop.fill"
                        color: AdaptiveColors.textOnBrightFill
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: stop.text
                        font: Fonts.sansMedium14
                        color: AdaptiveColors.textOnBrightFill
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: AdaptiveColors.red
                    opacity: stop.down ? 0.8 : 1.0
                    FocusRing { control: stop; controlRadius: 8 }
                }
                onClicked: status.stopRecording()
            }
        }

        PlainText {
            id: hint
            objectName: "stopShortcutHint"
            visible: row.width >= row.widthWithHint
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            text: status.stopShortcutText
            textFormat: Text.PlainText
            font: Fonts.monoLight12
            // The light face draws paler than its colour: the muted colours do not read in it.
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Stop recording: %1").arg(text)
        }
    }
}
