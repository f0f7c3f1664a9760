import QtQuick
import Lirra.Design
import Lirra.App

// The tray popover as a frameless popup window near the icon; it closes on a click outside.
Window {
    id: window
    objectName: "popover"
    required property AppController controller

    title: "Lirra Notes"
    flags: Qt.Popup | Qt.FramelessWindowHint
    width: view.width
    height: view.implicitHeight
    color: AdaptiveColors.cardBackground

    MenuBarPopoverView {
        id: view
        controller: window.controller
    }
}
