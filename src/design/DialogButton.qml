import QtQuick
import QtQuick.Controls
import Lirra.Design

// A dialog's button: its text on a rounded fill, with the keyboard focus ring. A plain one sits
// on the surface colour; `prominent` is the dialog's main answer (the button fill, white text);
// `destructive` is a deletion (red). Return presses it when it has the focus, through the
// dialog's DialogKeys.
AbstractButton {
    id: button
    property bool prominent: false
    property bool destructive: false

    Accessible.name: text
    focusPolicy: Qt.StrongFocus
    padding: 8
    leftPadding: 16
    rightPadding: 16
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: Fonts.sansSemiBold14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.destructive ? AdaptiveColors.textOnBrightFill
             : button.prominent ? AdaptiveColors.white : AdaptiveColors.textPrimary
    }
    background: Rectangle {
        radius: 8
        color: button.destructive ? AdaptiveColors.red
             : button.prominent ? AdaptiveColors.buttonFill : AdaptiveColors.surface
        border.width: button.destructive || button.prominent ? 0 : 1
        border.color: AdaptiveColors.border
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: button.down ? 0.12 : 0
        }
        FocusRing {
            control: button
            controlRadius: 8
        }
    }
}
