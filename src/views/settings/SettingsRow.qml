import QtQuick
import QtQuick.Layouts
import Lirra.Design

// The row skeleton every settings row shares: symbol, text column, spacer, trailing control.
RowLayout {
    id: row
    property string icon
    property color iconColor: AdaptiveColors.green
    default property alias texts: textColumn.data
    property alias trailing: trailingSlot.data
    spacing: 16
    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4

    SymbolImage {
        name: row.icon
        color: row.iconColor
        Layout.preferredWidth: 24
        Layout.preferredHeight: 18
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }
    ColumnLayout {
        id: textColumn
        spacing: 2
        Layout.fillWidth: true
    }
    Item {
        id: trailingSlot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
    }
}
