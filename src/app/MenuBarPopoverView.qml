import QtQuick
import QtQuick.Layouts
import Lirra.Design
import Lirra.App

// The tray popover: a header while a meeting is recording, paused or being enhanced (with
// Pause/Resume and Stop while recording or paused), then always the four rows. 280 wide.
Rectangle {
    id: root
    objectName: "menuBarPopoverView"
    required property AppController controller
    readonly property ShellViewModel viewModel: controller.viewModel

    width: 280
    implicitHeight: column.implicitHeight
    color: AdaptiveColors.cardBackground

    MenuBarPopoverModel {
        id: popover
        viewModel: root.viewModel
    }

    Column {
        id: column
        width: parent.width

        Column {
            objectName: "popoverHeader"
            visible: popover.headerVisible
            width: parent.width
            padding: 16
            spacing: 8

            Column {
                width: parent.width - 32
                spacing: 2
                PlainText {
                    objectName: "popoverTitle"
                    width: parent.width
                    text: popover.title
                    textFormat: Text.PlainText
                    font: Fonts.sansMedium16
                    color: AdaptiveColors.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    spacing: 4
                    Row {
                        objectName: "popoverIndicator"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Rectangle {
                            // Stands in for the shared blinking recording dot.
                            objectName: "recordingDot"
                            visible: popover.indicator === "recording"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8; radius: 4
                            color: AdaptiveColors.red
                            Accessible.name: qsTr("Recording")
                            SequentialAnimation on opacity {
                                running: popover.indicator === "recording"
                                loops: Animation.Infinite
                                NumberAnimation { to: 0.3; duration: 1000; easing.type: Easing.InOutQuad }
                                NumberAnimation { to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
                            }
                        }
                        Rectangle {
                            visible: popover.indicator === "paused"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6; height: 6; radius: 3
                            color: AdaptiveColors.amber
                        }
                        PlainText {
                            objectName: "popoverPausedText"
                            visible: popover.indicator === "paused"
                            text: qsTr("Paused")
                            font: Fonts.sansMedium12
                            color: AdaptiveColors.amber
                        }
                        SymbolImage {
                            visible: popover.indicator === "enhancing"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sparkles"
                            color: AdaptiveColors.accent
                            width: Fonts.sansSemiBold10.pixelSize; height: width
                        }
                        PlainText {
                            objectName: "popoverEnhancingText"
                            visible: popover.indicator === "enhancing"
                            text: qsTr("Enhancing")
                            font: Fonts.sansMedium12
                            color: AdaptiveColors.accent
                        }
                    }
                    PlainText {
                        objectName: "popoverElapsed"
                        text: popover.elapsedText
                        font: Fonts.monoLight14
                        // The light face draws paler than its colour: the muted colours do
                        // not read in it.
                        color: AdaptiveColors.textPrimary
                    }
                }
            }

            RowLayout {
                objectName: "popoverControls"
                visible: popover.controlsVisible
                width: parent.width - 32
                spacing: 8
                Repeater {
                    model: [
                        { name: "pauseResume", title: popover.pauseResumeTitle, symbol: popover.pauseResumeSymbol,
                          ink: AdaptiveColors.textPrimary, fill: AdaptiveColors.surface },
                        { name: "stop", title: qsTr("Stop"), symbol: "stop.fill",
                          ink: AdaptiveColors.textOnBrightFill, fill: AdaptiveColors.red }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "popoverButton_" + modelData.name
                        Layout.fillWidth: true
                        implicitHeight: buttonRow.implicitHeight + 8
                        radius: 8
                        color: modelData.fill
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title
                        Row {
                            id: buttonRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.symbol
                                color: modelData.ink
                                width: 12; height: 12
                            }
                            PlainText {
                                text: modelData.title
                                font: Fonts.sansMedium14
                                color: modelData.ink
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: modelData.name === "stop" ? root.viewModel.stopRecording()
                                                                 : root.viewModel.togglePauseResume()
                        }
                    }
                }
            }
        }
        Rectangle {
            visible: popover.headerVisible
            width: parent.width
            height: 1
            color: AdaptiveColors.border
        }

        Column {
            objectName: "popoverRowsMain"
            width: parent.width
            topPadding: 4; bottomPadding: 4; leftPadding: 8; rightPadding: 8
            spacing: 2
            MenuBarButton {
                objectName: "popoverOpen"
                width: parent.width - 16
                title: qsTr("Open Lirra Notes")
                icon: "macwindow"
                onActivated: root.controller.openMainFromMenu()
            }
            MenuBarButton {
                objectName: "popoverQuickMeeting"
                width: parent.width - 16
                title: qsTr("Quick Meeting")
                icon: "bolt.fill"
                accentColor: AdaptiveColors.accent
                onActivated: root.controller.quickMeetingFromMenu()
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: AdaptiveColors.border
        }
        Column {
            objectName: "popoverRowsApp"
            width: parent.width
            topPadding: 4; bottomPadding: 4; leftPadding: 8; rightPadding: 8
            spacing: 2
            MenuBarButton {
                objectName: "popoverPreferences"
                width: parent.width - 16
                title: qsTr("Settings…")
                icon: "gear"
                onActivated: root.controller.preferencesFromMenu()
            }
            MenuBarButton {
                objectName: "popoverQuit"
                width: parent.width - 16
                title: qsTr("Quit Lirra Notes")
                icon: "power"
                onActivated: root.controller.quitFromMenu()
            }
        }
    }
}
