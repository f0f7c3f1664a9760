import QtQuick
import Lirra.Design
import Lirra.Views.Detail

// The detail column with no meeting selected.
Rectangle {
    objectName: "meetingDetailPlaceholder"
    color: AdaptiveColors.background

    Column {
        anchors.centerIn: parent
        spacing: 16

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Fonts.systemUltraLight64.pixelSize
            height: width
            name: "text.document"
            color: AdaptiveColors.textTertiary
            opacity: 0.3
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Select a Meeting")
            font: Fonts.serifRegular28
            color: AdaptiveColors.textSecondary
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, 280)
            text: qsTr("Choose a meeting from the list to view details, transcript, and AI-enhanced notes.")
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Fonts.sansRegular14
            color: AdaptiveColors.textTertiary
        }
    }
}
