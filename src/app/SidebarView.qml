import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// The sidebar: the three sections, in order; choosing a row selects its section. Compact (a
// narrow window), each row shows its symbol alone, its name in a tooltip and to screen readers.
ListView {
    id: list
    objectName: "sidebar"
    required property MainWindowState windowState
    property bool compact: false

    model: windowState.sections
    clip: true
    topMargin: 8
    spacing: 2
    Accessible.role: Accessible.List
    Accessible.name: "sidebar"
    // One Tab stop for the three rows; the arrow keys move between them and choose the section.
    activeFocusOnTab: true
    keyNavigationEnabled: true
    currentIndex: {
        for (let i = 0; i < model.length; ++i) {
            if (model[i].rawValue === windowState.selectedSection)
                return i
        }
        return -1
    }
    onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) windowState.selectedSection = model[currentIndex].rawValue

    delegate: ItemDelegate {
        id: row
        required property var modelData
        readonly property bool selected: list.windowState.selectedSection === modelData.rawValue
        objectName: "sidebarItem_" + modelData.rawValue
        width: ListView.view.width - 16
        x: 8
        highlighted: selected
        text: qsTranslate("SidebarSection", modelData.rawValue)
        icon.source: Symbols.source(modelData.icon)
        icon.width: 16
        icon.height: 16
        icon.color: palette.windowText
        display: list.compact ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
        ToolTip.visible: list.compact && (hovered || (list.activeFocus && ListView.isCurrentItem))
        ToolTip.text: text
        ToolTip.delay: 300
        // The list style's own look: a rounded selection in the controls' highlight colour.
        background: Rectangle {
            radius: 6
            color: row.highlighted ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g, row.palette.highlight.b, 0.18)
                                   : row.hovered ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g, row.palette.highlight.b, 0.08) : "transparent"
            // The row that has the focus (Tab, or the arrow keys, which choose the section).
            FocusRing {
                control: row
                controlRadius: 6
                listRow: true
            }
        }
        Accessible.name: modelData.rawValue
        Accessible.selected: selected
        Accessible.selectable: true
        onClicked: list.windowState.selectedSection = modelData.rawValue
    }
}
