import QtQuick
import Lirra.Design

// The row of one note in the library: the pin when pinned, two lines of the note's text and
// when it last changed. Green tint and outline while selected; grows a little and casts a
// shadow under the pointer. A tap calls `tapped` (the list selects the note).
Item {
    id: root

    property string preview
    property bool isPinned: false
    property string relativeDate
    property bool isSelected: false
    property bool tappable: true
    readonly property bool hovered: hover.hovered
    // What the card shows besides its title, for the row's accessible description (a screen
    // reader says a row's name and description, not the texts drawn inside it).
    readonly property string accessibleDetails: [isPinned ? qsTr("Pinned") : "", preview, relativeDate]
        .filter(t => t !== "").join("\n")
    signal tapped()

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        id: shadow
        anchors.fill: card
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: 12
        color: "black"
        opacity: root.hovered ? 0.08 : 0
        scale: card.scale
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        // The tint over the column's background, made opaque so the hover shadow stays beneath.
        color: root.isSelected ? Qt.tint(AdaptiveColors.background, Qt.rgba(AdaptiveColors.green.r, AdaptiveColors.green.g, AdaptiveColors.green.b, 0.08))
                               : AdaptiveColors.cardBackground
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        border.width: root.isSelected ? 1.5 : 0.5
        border.color: root.isSelected ? Qt.rgba(AdaptiveColors.green.r, AdaptiveColors.green.g, AdaptiveColors.green.b, 0.3)
                                      : AdaptiveColors.border
        scale: root.hovered ? 1.01 : 1.0
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                SymbolImage {
                    objectName: "notePinSymbol"
                    visible: root.isPinned
                    anchors.verticalCenter: parent.verticalCenter
                    width: visible ? 10 : 0
                    height: 10
                    name: "pin.fill"
                    color: AdaptiveColors.textTertiary
                }
                PlainText {
                    objectName: "notePreview"
                    width: parent.width - (root.isPinned ? 18 : 0)
                    text: root.preview
                    textFormat: Text.PlainText
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textPrimary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            PlainText {
                objectName: "noteRelativeDate"
                text: root.relativeDate
                textFormat: Text.PlainText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
