import QtQuick
import Lirra.Design

// One row of the tray popover: icon, title, and the whole row clickable.
Item {
    id: root
    property string title: ""
    property string icon: ""
    property color accentColor: "transparent"
    signal activated()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    Accessible.role: Accessible.Button
    Accessible.name: title

    Row {
        id: row
        x: 8
        y: 4
        spacing: 8
        Item {
            width: 16
            height: label.implicitHeight
            SymbolImage {
                anchors.centerIn: parent
                name: root.icon
                color: root.accentColor.a > 0 ? root.accentColor : AdaptiveColors.textSecondary
                width: Fonts.sansMedium12.pixelSize; height: width
            }
        }
        PlainText {
            id: label
            text: root.title
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.activated()
    }
}
