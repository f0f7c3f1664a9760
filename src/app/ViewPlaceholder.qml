import QtQuick
import Lirra.Design

// Holds the place of a view that another part of the app provides.
Rectangle {
    id: root
    property string symbol: ""
    property string text: ""
    property string detail: ""
    color: AdaptiveColors.background

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 12
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.symbol !== ""
            name: root.symbol
            color: AdaptiveColors.textTertiary
            width: 40; height: 40
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.text
            font: Fonts.sansMedium16
            color: AdaptiveColors.textTertiary
            wrapMode: Text.Wrap
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: root.detail
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
