import QtQuick
import QtQuick.Controls
import Lirra.Design

// A button drawn as its text alone ("Skip for now", "Check Again", ...), with the keyboard
// focus ring around it.
Button {
    id: button
    property color textColor: AdaptiveColors.green
    property font textFont: Fonts.sansMedium14

    flat: true
    Accessible.name: text
    background: Item {
        FocusRing {
            control: button
            controlRadius: 6
        }
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.textFont
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: button.down ? 0.6 : 1
    }
}
