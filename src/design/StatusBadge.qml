import QtQuick
import Lirra.Design

// A meeting's status as a coloured pill.
Rectangle {
    id: root

    // The stored status: "draft", "recording", "paused" or "completed".
    property string status: "draft"
    readonly property alias text: label.text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 4
    color: AdaptiveColors[BadgeStyle.statusBackground(status)]

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    PlainText {
        id: label
        anchors.centerIn: parent
        text: BadgeStyle.statusLabel(root.status)
        textFormat: Text.PlainText
        font: Fonts.sansSemiBold10
        color: AdaptiveColors[BadgeStyle.statusTextColor(root.status)]
    }
}
