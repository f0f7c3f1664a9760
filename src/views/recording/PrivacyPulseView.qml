import QtQuick
import Lirra.Design
import Lirra.Views.Recording

// The capsule badge that says what on-device processing is doing: "Recording" (a red dot that
// pulses every 1.5 s), "On-Device" (a green dot that pulses every 2 s) or "100% Private" (a
// still green dot). The pulse scales the dot, so the badge's size never changes.
Rectangle {
    id: root
    objectName: "privacyPulseView"

    // "recording", "processing" or "idle".
    property string mode: "idle"
    // Whether the dot is pulsing (read-only for callers).
    readonly property bool isAnimating: pulse.running
    readonly property alias label: label
    readonly property alias dot: dot

    readonly property color dotColor: AdaptiveColors[PrivacyPulseStyle.dotColorName(mode)]
    readonly property int pulseDuration: PrivacyPulseStyle.pulseDuration(mode)

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: AdaptiveColors[PrivacyPulseStyle.backgroundColorName(mode)]
    // The 1 pt outline centred on the edge and clipped by the capsule: half of it shows.
    border.width: 0.5
    border.color: Qt.rgba(dotColor.r, dotColor.g, dotColor.b, 0.3)

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Rectangle {
            id: dot
            objectName: "privacyPulseDot"
            anchors.verticalCenter: parent.verticalCenter
            width: PrivacyPulseStyle.dotDiameter(root.mode)
            height: width
            radius: width / 2
            color: root.dotColor
        }
        PlainText {
            id: label
            objectName: "privacyPulseLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: PrivacyPulseStyle.label(root.mode)
            textFormat: Text.PlainText
            font: Fonts.sansSemiBold10
            color: root.dotColor
        }
    }

    // Swells and fades, then shrinks and brightens back, without end. Leaving the pulsing modes
    // puts the dot back at once, without an animated step.
    SequentialAnimation {
        id: pulse
        running: root.pulseDuration > 0 && root.visible
        loops: Animation.Infinite
        onRunningChanged: if (!running) { dot.scale = 1.0; dot.opacity = 1.0 }
        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: 1.0; to: 1.15; duration: root.pulseDuration; easing.type: Easing.InOutQuad }
            NumberAnimation { target: dot; property: "opacity"; from: 1.0; to: 0.5; duration: root.pulseDuration; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: dot; property: "scale"; from: 1.15; to: 1.0; duration: root.pulseDuration; easing.type: Easing.InOutQuad }
            NumberAnimation { target: dot; property: "opacity"; from: 0.5; to: 1.0; duration: root.pulseDuration; easing.type: Easing.InOutQuad }
        }
    }
}
