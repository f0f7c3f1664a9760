import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design

// One permission: symbol, title and subtitle, then "Grant" or, once granted, a check mark.
Rectangle {
    id: root

    property string icon
    property string title
    property string subtitle
    property bool isAuthorized: false
    signal action()

    color: AdaptiveColors.surface
    radius: 12
    implicitHeight: row.implicitHeight + 32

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
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.title
                font: Fonts.sansMedium16
                color: AdaptiveColors.textPrimary
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.subtitle
                font: Fonts.sansRegular14
                color: AdaptiveColors.textTertiary
            }
        }
        SymbolImage {
            objectName: root.title.toLowerCase() + "AuthorizedMark"
            visible: root.isAuthorized
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            name: "checkmark.circle.fill"
            color: AdaptiveColors.statusGreen
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("%1 access granted").arg(root.title)
        }
        Button {
            objectName: "grant" + root.title + "Button"
            visible: !root.isAuthorized
            text: qsTr("Grant")
            Accessible.name: qsTr("Grant %1 access").arg(root.title)
            leftPadding: 16
            rightPadding: 16
            topPadding: 4
            bottomPadding: 4
            background: Rectangle {
                color: AdaptiveColors.buttonFill
                radius: 4
                opacity: parent.down ? 0.8 : 1
            }
            contentItem: Text {
                text: parent.text
                font: Fonts.sansMedium14
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: root.action()
        }
    }
}
