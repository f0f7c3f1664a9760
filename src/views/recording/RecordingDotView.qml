import QtQuick
import Lirra.Design

// The red 8 by 8 dot that blinks while a meeting records: from its starting opacity to the
// other one and back, one second each way, for as long as it is on screen.
Rectangle {
    id: root
    objectName: "recordingDot"

    // The starting state: true starts at full opacity, false at 0.3.
    property bool isVisible: true
    // Whether it blinks (tests and still screenshots may stop it).
    property bool blinking: true

    implicitWidth: 8
    implicitHeight: 8
    width: 8
    height: 8
    radius: 4
    color: AdaptiveColors.red
    opacity: isVisible ? 1.0 : 0.3

    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Recording")

    SequentialAnimation on opacity {
        running: root.blinking && root.visible
        loops: Animation.Infinite
        NumberAnimation {
            from: root.isVisible ? 1.0 : 0.3
            to: root.isVisible ? 0.3 : 1.0
            duration: 1000
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: root.isVisible ? 0.3 : 1.0
            to: root.isVisible ? 1.0 : 0.3
            duration: 1000
            easing.type: Easing.InOutQuad
        }
    }
}
