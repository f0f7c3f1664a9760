import QtQuick
import QtQuick.Layouts
import Lirra.Design

// One device a recording takes in: symbol, what it is and its name, or "None found".
Rectangle {
    id: root

    property string icon
    property string title
    property string deviceName
    readonly property bool found: deviceName !== ""

    color: AdaptiveColors.surface
    radius: 12
    implicitHeight: row.implicitHeight + 32
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1: %2").arg(title).arg(found ? deviceName : qsTr("none found"))

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: Fonts.system20.pixelSize
            SymbolImage {
                anchors.centerIn: parent
                width: Fonts.system20.pixelSize
                height: width
                name: root.icon
                color: AdaptiveColors.green
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainText {
                objectName: root.objectName + "_title"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.title
                font: Fonts.sansMedium16
                color: AdaptiveColors.textPrimary
            }
            PlainText {
                objectName: root.objectName + "_name"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.found ? root.deviceName : qsTr("None found")
                font: Fonts.sansRegular14
                color: root.found ? AdaptiveColors.textSecondary : AdaptiveColors.red
            }
        }
        SymbolImage {
            objectName: root.objectName + "_mark"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: root.found ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            color: root.found ? AdaptiveColors.statusGreen : AdaptiveColors.red
            Accessible.ignored: true
        }
    }
}
