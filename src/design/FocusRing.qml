import QtQuick
import Lirra.Design

// Where the keyboard focus is: a ring just outside a control, shown while the control has the
// focus from the keyboard (Tab, a shortcut), not after a click. Its colour stands out at 3:1
// or more from every surface a control sits on, in both themes. Put it inside the control
// (its background, say) and name the control:
//
//     background: Rectangle { radius: 8; FocusRing { control: button; controlRadius: 8 } }
Rectangle {
    id: ring
    objectName: "focusRing"
    required property Item control
    // The control's own corner radius; the ring follows it at its distance.
    property real controlRadius: 0
    readonly property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: controlRadius > 0 ? controlRadius + gap : 0
    color: "transparent"
    border.width: 2
    border.color: AdaptiveColors.amber
    visible: control !== null && (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus)
    Accessible.ignored: true
}
