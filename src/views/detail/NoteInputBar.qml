import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Detail

// The one-line note entry at the foot of a meeting page. The owning page keeps the typed text
// (its newNoteContent is this bar's `text`); Return or the arrow runs `submitted`, where the page decides what is
// stored and whether the field empties.
Rectangle {
    id: root

    property alias text: field.text
    signal submitted()
    readonly property alias field: field

    implicitHeight: row.implicitHeight + 32
    color: AdaptiveColors.cardBackground

    Row {
        id: row
        x: 16
        y: 16
        width: root.width - 32
        spacing: 8

        PlainTextField {
            id: field
            objectName: "addNoteField"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - submit.width - row.spacing
            placeholderText: qsTr("Add a note...")
            placeholderTextColor: AdaptiveColors.textTertiary
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            Accessible.name: qsTr("Add a note...")
            // The outline shows where to type (the fill alone hardly differs from the bar).
            background: Rectangle {
                color: AdaptiveColors.surface
                radius: 8
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? AdaptiveColors.accent : AdaptiveColors.textTertiary
            }
            onAccepted: root.submitted()
        }

        AbstractButton {
            id: submit
            objectName: "submitNoteButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            text: qsTr("Submit note")
            Accessible.name: qsTr("Submit note")
            // Green, the primary fill's colour in the light scheme, and one that stands out from
            // the bar in the dark one (the dark fill read at 2.3:1 there).
            contentItem: SymbolImage {
                name: "arrow.up.circle.fill"
                color: AdaptiveColors.green
            }
            background: Item {
                FocusRing {
                    control: submit
                    controlRadius: 14
                }
            }
            onClicked: root.submitted()
        }
    }
}
