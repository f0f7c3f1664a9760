import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Recording

// The floating panel's content: the recording dot (amber while paused), the elapsed time,
// "On-device" while recording or "Paused" while paused, and round pause/resume and stop buttons. Pressing the background and moving
// drags the panel; a click on it brings the main window to the front.
Rectangle {
    id: root
    objectName: "floatingPlayerContent"

    // The application state (MeetingViewModel).
    required property QtObject viewModel
    // The FloatingPlayerPanel (activateApp, startMove); may be null in a preview.
    property QtObject panel: null

    readonly property alias status: status

    implicitWidth: 300
    implicitHeight: 44
    color: AdaptiveColors.cardBackground
    radius: 12
    border.width: 1
    border.color: AdaptiveColors.border

    Accessible.role: Accessible.ToolBar
    Accessible.name: qsTr("Recording")

    RecordingStatus {
        id: status
        viewModel: root.viewModel
    }

    // The background: a press that moves hands the move to the window system, a click
    // activates the app. The buttons sit above it and take their own clicks.
    MouseArea {
        id: background
        objectName: "floatingPlayerBackground"
        anchors.fill: parent
        property point pressedAt
        property bool moved: false
        // Set when no window manager took the move: the panel follows the pointer itself.
        property bool movingByHand: false
        onPressed: (mouse) => { pressedAt = Qt.point(mouse.x, mouse.y); moved = false; movingByHand = false }
        onPositionChanged: (mouse) => {
            if (!root.panel)
                return
            if (!moved && Math.hypot(mouse.x - pressedAt.x, mouse.y - pressedAt.y) > 3) {
                moved = true
                movingByHand = !root.panel.startMove()
            }
            if (movingByHand)
                root.panel.moveBy(Math.round(mouse.x - pressedAt.x), Math.round(mouse.y - pressedAt.y))
        }
        onReleased: movingByHand = false
        onClicked: if (!moved && root.panel) root.panel.activateApp()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 8; height: 8
            RecordingDotView {
                objectName: "floatingRecordingDot"
                visible: status.isRecording
                isVisible: true
            }
            Rectangle {
                objectName: "floatingPausedDot"
                visible: !status.isRecording
                width: 8; height: 8; radius: 4
                color: AdaptiveColors.amber
            }
        }
        PlainText {
            objectName: "floatingElapsedTime"
            anchors.verticalCenter: parent.verticalCenter
            text: status.elapsedText
            textFormat: Text.PlainText
            font: Fonts.monoLight14
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Elapsed time %1").arg(text)
        }
        PlainText {
            objectName: "floatingOnDevice"
            visible: !status.isPaused
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("On-device")
            font: Fonts.sansMedium12
            color: AdaptiveColors.statusGreen
        }
        // The paused state in words, not only the dot's colour.
        PlainText {
            objectName: "floatingPausedText"
            visible: status.isPaused
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Paused")
            font: Fonts.sansMedium12
            color: AdaptiveColors.amber
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        AbstractButton {
            id: pauseResume
            objectName: "floatingPauseResumeButton"
            width: 24; height: 24
            text: status.isPaused ? qsTr("Resume") : qsTr("Pause")
            Accessible.name: text
            readonly property string symbol: status.isPaused ? "play.fill" : "pause.fill"
            contentItem: Item {
                SymbolImage {
                    anchors.centerIn: parent
                    width: 12; height: 12
                    name: pauseResume.symbol
                    color: AdaptiveColors.textPrimary
                }
            }
            background: Rectangle {
                radius: 12
                color: AdaptiveColors.surface
                opacity: pauseResume.down ? 0.7 : 1.0
            }
            onClicked: status.togglePauseResume()
        }
        AbstractButton {
            id: stop
            objectName: "floatingStopButton"
            width: 24; height: 24
            text: qsTr("Stop")
            Accessible.name: text
            contentItem: Item {
                SymbolImage {
                    anchors.centerIn: parent
                    width: 12; height: 12
                    name: "stop.fill"
                    color: AdaptiveColors.textOnBrightFill
                }
            }
            background: Rectangle {
                radius: 12
                color: AdaptiveColors.red
                opacity: stop.down ? 0.8 : 1.0
            }
            onClicked: status.stopRecording()
        }
    }
}
