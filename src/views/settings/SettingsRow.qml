import QtQuick
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// The row skeleton every settings row shares: symbol, text column, spacer, trailing control.
RowLayout {
    id: row
    property string icon
    property color iconColor: AdaptiveColors.green
    default property alias texts: textColumn.data
    property alias trailing: trailingSlot.data
    spacing: 16
    Layout.fillWidth: true
    // Rows keep their own height: a card never stretches them (wrapped text changes the card's
    // height while it lays out, and stretched rows kept their old offsets).
    Layout.fillHeight: false
    Layout.topMargin: 4
    Layout.bottomMargin: 4

    SymbolImage {
        name: row.icon
        color: row.iconColor
        Layout.preferredWidth: 24
        Layout.preferredHeight: 18
        Accessible.ignored: true
    }
    ColumnLayout {
        id: textColumn
        spacing: 2
        Layout.fillWidth: true
        Layout.fillHeight: false
        // Texts that do not fill would cap the column at their width.
        Layout.maximumWidth: Number.POSITIVE_INFINITY
    }
    Item {
        id: trailingSlot
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
    }
}
