import QtQuick
import QtQuick.Layouts
import Lirra.Design

// One thing the app works with, as a card: its symbol, what it is, a line saying how it
// stands, a mark, and the row's own buttons under that line. A screen reader hears the title
// and the line as one text; the buttons are stops of their own.
Rectangle {
    id: root

    property string icon
    property string title
    property string detail
    property color detailColor: AdaptiveColors.textSecondary
    // "" for no mark.
    property string markName
    property color markColor: AdaptiveColors.statusGreen
    // The row's buttons (a list), laid out in one line under the detail.
    property alias actions: actionRow.data

    color: AdaptiveColors.surface
    radius: 12
    implicitHeight: row.implicitHeight + 32
    // Title and line are read as one text ("Microphone: Built-in Audio").
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1: %2").arg(title).arg(detail)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: Fonts.system20.pixelSize
            Layout.alignment: Qt.AlignTop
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
                Accessible.ignored: true
            }
            PlainText {
                objectName: root.objectName + "_name"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.detail
                font: Fonts.sansRegular14
                color: root.detailColor
                Accessible.ignored: true
            }
            Row {
                id: actionRow
                objectName: root.objectName + "_actions"
                visible: visibleChildren.length > 0
                Layout.leftMargin: -12
                spacing: 4
            }
        }
        SymbolImage {
            objectName: root.objectName + "_mark"
            visible: root.markName !== ""
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignTop
            name: root.markName
            color: root.markColor
            Accessible.ignored: true
        }
    }
}
