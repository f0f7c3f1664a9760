import QtQuick
import Lirra.Design

// A titled block (summary, decisions, notes, transcript): a symbol and heading over the
// caller's content, on the surface colour. Give it the width it may take; it grows to its
// content's height. Children declared inside it are its content.
Rectangle {
    id: root

    property string title
    // A symbol name ("sparkles"), see Symbols.
    property string icon
    default property alias content: body.data
    readonly property alias heading: headingText

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    color: AdaptiveColors.surface
    radius: 12

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        Row {
            spacing: 8

            SymbolImage {
                id: symbol
                anchors.verticalCenter: parent.verticalCenter
                width: Fonts.sansMedium14.pixelSize
                height: width
                name: root.icon
                color: AdaptiveColors.green
            }
            PlainText {
                id: headingText
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font: Fonts.sansSemiBold14
                color: AdaptiveColors.textPrimary
            }
        }

        Item {
            id: body
            width: parent.width
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
    }
}
