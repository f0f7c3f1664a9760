import QtQuick
import Lirra.Design

// The application state's last error, across the top of the main window until dismissed or
// replaced; a failed start never passes silently.
Rectangle {
    id: root
    objectName: "errorBanner"
    property string text: ""
    signal dismissed()

    visible: text !== ""
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    color: AdaptiveColors.redTint
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        spacing: 8
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            color: AdaptiveColors.red
            width: 16; height: 16
        }
        PlainText {
            objectName: "errorBannerText"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 56
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.red
        }
        SymbolImage {
            objectName: "errorBannerDismiss"
            anchors.verticalCenter: parent.verticalCenter
            name: "xmark"
            color: AdaptiveColors.red
            width: 16; height: 16
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Dismiss")
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: root.dismissed()
            }
        }
    }
}
