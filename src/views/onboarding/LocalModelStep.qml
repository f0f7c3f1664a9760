import QtQuick
import QtQuick.Controls
import Lirra.Design

// The local language model's state: symbol, title and message of the availability (or of the
// running check). While it is not available: what that means for the user, "Open Settings"
// (where the model server is set up) and "Check Again".
Column {
    id: root
    objectName: "localModelStep"
    spacing: 24

    property string symbol
    property string colorRole: "textTertiary"
    property string title
    property string message
    property bool available: false
    property bool checking: false
    property string consequence
    signal retry()
    signal openSettings()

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
    PlainText {
        objectName: "availabilityConsequence"
        visible: text !== ""
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.consequence
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        // Kept on show while a check runs (a second press is ignored then): the button pressed
        // by keyboard stays in sight with its focus ring.
        visible: !root.available
        spacing: 8
        LinkButton {
            objectName: "openModelSettingsButton"
            text: qsTr("Open Settings")
            onClicked: root.openSettings()
        }
        LinkButton {
            objectName: "checkAgainButton"
            text: qsTr("Check Again")
            onClicked: root.retry()
        }
    }
}
