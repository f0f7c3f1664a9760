import QtQuick
import Lirra.Design
import Lirra.Views.Detail

// One action item of the enhanced notes: its check state, its description and, when it has
// both, the assignee and due date. Shows; ticking off happens elsewhere.
Rectangle {
    id: root

    property string description
    property string subtitle
    property bool completed: false

    implicitHeight: row.implicitHeight + 16
    radius: 8
    color: AdaptiveColors.cardBackground

    Row {
        id: row
        x: 8
        y: 8
        width: root.width - 16
        spacing: 8

        SymbolImage {
            objectName: "actionItemCheck"
            y: 2
            width: Fonts.sansRegular16.pixelSize
            height: width
            name: root.completed ? "checkmark.circle.fill" : "circle"
            color: root.completed ? AdaptiveColors.statusGreen : AdaptiveColors.textTertiary
        }
        Column {
            width: row.width - Fonts.sansRegular16.pixelSize - row.spacing
            spacing: 4
            PlainText {
                objectName: "actionItemDescription"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Fonts.sansRegular14.family
                font.pixelSize: Fonts.sansRegular14.pixelSize
                font.weight: Fonts.sansRegular14.weight
                font.strikeout: root.completed
                color: root.completed ? AdaptiveColors.textTertiary : AdaptiveColors.textPrimary
            }
            PlainText {
                objectName: "actionItemSubtitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.subtitle !== ""
                text: root.subtitle
                textFormat: Text.PlainText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
        }
    }
}
