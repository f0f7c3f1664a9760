import QtQuick
import Lirra.Design

// A meeting's type as a neutral pill, showing the type's display name ("1:1", "Standup", ...).
Rectangle {
    id: root

    property string type
    readonly property alias text: label.text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 4
    color: AdaptiveColors.surface

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    PlainText {
        id: label
        anchors.centerIn: parent
        text: root.type
        textFormat: Text.PlainText
        font: Fonts.sansSemiBold10
        color: AdaptiveColors.textSecondary
    }
}
