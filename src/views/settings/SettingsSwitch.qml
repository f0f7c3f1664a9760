import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Settings

// The settings window's switch: a green track when on, dimmed when disabled.
Switch {
    id: control
    indicator: Rectangle {
        implicitWidth: 40
        implicitHeight: 22
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 11
        color: control.checked ? AdaptiveColors.green : AdaptiveColors.border
        opacity: control.enabled ? 1 : 0.5
        // A keyboard user sees where the focus is.
        border.width: control.visualFocus ? 2 : 0
        border.color: AdaptiveColors.accent
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 18; height: 18; radius: 9
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
