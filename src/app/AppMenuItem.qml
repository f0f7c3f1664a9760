import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// A row of the main window's menus: the command's name, and on the right its key in the
// platform's words. The key is the action's own shortcut, or, for a command whose key is held
// elsewhere (the window's keys, the app-wide Ctrl+Q, a text field's own keys), the action's
// `keyHint`. A command that cannot be chosen takes the dimmed text.
MenuItem {
    id: item
    readonly property string keyHint: {
        if (!action)
            return ""
        const own = action.shortcut
        if (own !== undefined && own !== null && own !== "")
            return MenuTexts.keyHint(own)
        return action.keyHint !== undefined ? MenuTexts.keyHint(action.keyHint) : ""
    }

    // No check mark or sub-menu arrow in these menus: not built at all.
    indicator: null
    arrow: null

    Accessible.name: MenuTexts.withoutMnemonic(text)
    Accessible.description: keyHint

    contentItem: Item {
        implicitWidth: label.implicitWidth + (hint.text !== "" ? 32 + hint.implicitWidth : 0)
        implicitHeight: Math.max(label.implicitHeight, hint.implicitHeight)
        PlainText {
            id: label
            objectName: "menuItemLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: MenuTexts.withoutMnemonic(item.text)
            textFormat: Text.PlainText
            font: item.font
            color: item.enabled ? AdaptiveColors.textPrimary : AdaptiveColors.textTertiary
        }
        PlainText {
            id: hint
            objectName: "menuItemKeyHint"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.keyHint
            textFormat: Text.PlainText
            font: item.font
            color: item.enabled ? AdaptiveColors.textSecondary : AdaptiveColors.textTertiary
        }
    }
}
