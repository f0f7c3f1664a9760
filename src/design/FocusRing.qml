import QtQuick
import Lirra.Design

// Where the keyboard focus is: a ring just outside a control, shown while the control has the
// focus from the keyboard (Tab, a shortcut), not after a click; back from another window or a
// popup (the settings window closed) it shows as it did when the focus left. Its colour stands
// out at 3:1 or more from every surface a control sits on, in both themes. Put it inside the
// control (its background, say) and name the control:
//
//     background: Rectangle { radius: 8; FocusRing { control: button; controlRadius: 8 } }
Rectangle {
    id: ring
    objectName: "focusRing"
    required property Item control
    // The control's own corner radius; the ring follows it at its distance.
    property real controlRadius: 0
    // The control is a list's row: the list's arrow keys, which move the focus, show it too.
    property bool listRow: false
    // Drawn just inside the control instead, where the room around it is cut off (a row as
    // wide as its clipped list).
    property bool inside: false
    readonly property real gap: inside ? 0 : 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: controlRadius > 0 ? controlRadius + gap : 0
    color: "transparent"
    border.width: 2
    border.color: AdaptiveColors.amber
    visible: focusState.shown
    Accessible.ignored: true

    FocusVisibility {
        id: focusState
        item: ring.control
        listRow: ring.listRow
    }
}
