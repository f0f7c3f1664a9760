import QtQuick
import QtQuick.Controls
import Lirra.Design

// The local language model's state: symbol, title and message of the availability (or of the
// running check), and "Check Again" while it is not available.
Column {
    id: root
    objectName: "appleIntelligenceStep"
    spacing: 24

    property string symbol
    property string colorRole: "textTertiary"
    property string title
    property string message
    property bool available: false
    property bool checking: false
    signal retry()

    SymbolImage {
        objectName: "availabilitySymbol"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Fonts.system48.pixelSize
        height: width
        name: root.symbol
        color: AdaptiveColors[root.colorRole]
    }
    PlainText {
        objectName: "availabilityTitle"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.title
        font: Fonts.serifRegular28
        color: AdaptiveColors.textPrimary
    }
    PlainText {
        objectName: "availabilityMessage"
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.message
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
    }
    Button {
        objectName: "checkAgainButton"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !root.available && !root.checking
        flat: true
        text: qsTr("Check Again")
        Accessible.name: text
        background: Item {}
        contentItem: Text {
            text: parent.text
            font: Fonts.sansMedium14
            color: AdaptiveColors.green
            opacity: parent.down ? 0.6 : 1
        }
        onClicked: root.retry()
    }
}
