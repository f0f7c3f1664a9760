import QtQuick
import Lirra.Design
import Lirra.Views.Detail

// The meeting's typed notes in a section card, one row per note, exactly as stored.
SectionCard {
    id: root
    objectName: "notesCard"
    // The application state's manualNotes list model.
    property var notes

    title: qsTr("Notes")
    icon: "note.text"

    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.notes
            delegate: PlainText {
                objectName: "noteRow"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                required property string content
                width: parent.width
                text: content
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansRegular14
                lineHeightMode: Text.FixedHeight
                lineHeight: Fonts.sansRegular14.pixelSize * 1.2 + 4
                color: AdaptiveColors.textPrimary
            }
        }
    }
}
