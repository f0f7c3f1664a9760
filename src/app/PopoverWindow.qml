import QtQuick
import Lirra.Design
import Lirra.App

// The tray popover as a frameless window near the icon. It closes as desktop popovers do: on
// Escape, and as soon as anything else takes the focus (a click on the main window, on the
// desktop or on another program). It is not a popup window: a popup keeps the keyboard, so
// Escape and the main window's shortcuts reached nothing while it was open.
Window {
    id: window
    objectName: "popover"
    required property AppController controller

    title: "Lirra Notes"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: view.width
    height: view.implicitHeight
    color: AdaptiveColors.cardBackground

    onActiveChanged: {
        if (!active && visible)
            controller.popoverDeactivated()
    }

    Shortcut {
        objectName: "closePopoverShortcut"
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: window.controller.closePopover()
    }

    MenuBarPopoverView {
        id: view
        controller: window.controller
    }
}
