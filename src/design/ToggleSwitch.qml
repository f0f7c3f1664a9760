import QtQuick
import QtQuick.Controls
import Lirra.Design

// The app's on/off switch. Its state shows by colour and by the knob's side, and every part
// stands out from what is around it in both themes: on, a green track with a knob in the
// colour that reads on green; off, an outlined track with a grey knob.
Switch {
    id: toggleSwitch

    padding: 0
    spacing: 0
    text: ""
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    indicator: Rectangle {
        objectName: "toggleSwitchTrack"
        implicitWidth: 40
        implicitHeight: 22
        x: toggleSwitch.leftPadding
        y: (toggleSwitch.height - height) / 2
        radius: height / 2
        color: toggleSwitch.checked ? AdaptiveColors.green : "transparent"
        border.width: toggleSwitch.checked ? 0 : 1.5
        border.color: AdaptiveColors.textTertiary
        opacity: toggleSwitch.enabled ? 1 : 0.5

        Rectangle {
            objectName: "toggleSwitchKnob"
            readonly property real inset: 3
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            x: toggleSwitch.checked ? parent.width - width - inset : inset
            y: inset
            color: toggleSwitch.checked ? AdaptiveColors.textOnBrightFill : AdaptiveColors.textSecondary
            Behavior on x { NumberAnimation { duration: 120 } }
        }

        // A keyboard user sees where the focus is.
        FocusRing {
            control: toggleSwitch
            controlRadius: parent.radius
        }
    }
    contentItem: Item {}
}
