import QtQuick
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// A row that opens something outside the app (a page, a mail): read as a link named by its
// title, with its value as the description; a click, Return or Space opens it, and Tab reaches it.
Item {
    id: link
    required property string title
    property string value
    property string icon
    signal activated()

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 8
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.description: value
    Accessible.focusable: true
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()
    // A click gives it the focus too: when what it opened (a message) closes, the keyboard comes
    // back to it, and the view stays where it was.
    TapHandler {
        onTapped: {
            link.forceActiveFocus(Qt.MouseFocusReason)
            link.activated()
        }
    }

    SettingsInfoRow {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        title: link.title
        value: link.value
        icon: link.icon
    }
    FocusRing {
        control: link
        controlRadius: 6
    }
}
