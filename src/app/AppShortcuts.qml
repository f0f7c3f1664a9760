import QtQuick
import Lirra.App

// Keys that act in every window of the app, whichever has the focus (main, settings, popover,
// dialogs): Ctrl+Q quits. One registration for the whole app, so no window's own shortcut can
// make the key ambiguous.
QtObject {
    id: root
    required property AppController controller

    property Shortcut quit: Shortcut {
        objectName: "quitShortcut"
        // Spelled out: not every platform theme binds the standard Quit key.
        sequences: ["Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: root.controller.quit()
    }
}
