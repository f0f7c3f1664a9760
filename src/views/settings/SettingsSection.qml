import QtQuick
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// A titled card of the settings window: the upper-case header, then the rows on the surface.
ColumnLayout {
    id: section
    required property string title
    default property alias rows: card.data
    spacing: 8
    Layout.fillWidth: true
    Layout.fillHeight: false

    SectionLabel {
        objectName: "settingsSection_" + section.title.replace(/ /g, "_")
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        text: section.title
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        implicitHeight: card.implicitHeight + 32
        radius: 12
        color: AdaptiveColors.surface
        ColumnLayout {
            id: card
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
        }
    }
}
