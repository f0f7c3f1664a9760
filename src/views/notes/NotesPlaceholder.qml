import QtQuick
import Lirra.Design

// The notes section's detail while no note is selected.
Rectangle {
    objectName: "notesPlaceholder"
    color: AdaptiveColors.background

    Column {
        anchors.centerIn: parent
        spacing: 16
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "note.text"
            color: AdaptiveColors.textTertiary
            width: Fonts.systemLight40.pixelSize; height: width
        }
        PlainText {
            objectName: "notesPlaceholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Select a note")
            font: Fonts.sansMedium16
            color: AdaptiveColors.textTertiary
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Choose a note from the list to view or edit it.")
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
    }
}
