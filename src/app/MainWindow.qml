import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// The main window (identifier "main"): the content view under a menu bar whose Help menu
// holds the app information and "Check for Updates…".
ApplicationWindow {
    id: window
    objectName: "main"
    required property AppController controller

    title: qsTr("Lirra Notes")
    width: 1100
    height: 750
    minimumWidth: content.minimumWidth
    minimumHeight: content.minimumHeight + (menuBar ? menuBar.implicitHeight : 0)
    color: AdaptiveColors.background

    palette.window: AdaptiveColors.background
    palette.windowText: AdaptiveColors.textPrimary
    palette.base: AdaptiveColors.surface
    palette.alternateBase: AdaptiveColors.cardBackground
    palette.text: AdaptiveColors.textPrimary
    palette.button: AdaptiveColors.surface
    palette.buttonText: AdaptiveColors.textPrimary
    // A see-through accent: selected text keeps its own colour and reads on it in both themes
    // (the sidebar draws its selection from the same colour, with its own opacity).
    palette.highlight: Qt.alpha(AdaptiveColors.accent, 0.35)
    palette.highlightedText: AdaptiveColors.textPrimary
    palette.light: AdaptiveColors.surface
    palette.mid: AdaptiveColors.border
    palette.dark: AdaptiveColors.border
    palette.placeholderText: AdaptiveColors.textTertiary

    menuBar: MenuBar {
        objectName: "menuBar"
        Menu {
            objectName: "editMenu"
            title: qsTr("&Edit")
            Action {
                objectName: "settingsAction"
                text: qsTr("Settings…")
                shortcut: "Ctrl+,"
                onTriggered: window.controller.showSettingsWindow()
            }
        }
        Menu {
            objectName: "helpMenu"
            title: qsTr("&Help")
            // The window's colours fill every colour group: an item that cannot be chosen takes
            // the dimmed text, as the platform draws it.
            // (The style's label does not follow a change of colour group here, so its colour is
            // bound to the item's state directly.)
            delegate: MenuItem {
                id: menuItem
                Binding {
                    target: menuItem.contentItem
                    property: "color"
                    value: menuItem.enabled ? AdaptiveColors.textPrimary : AdaptiveColors.textTertiary
                }
            }
            Action {
                objectName: "aboutAction"
                text: qsTr("About Lirra Notes")
                onTriggered: about.open()
            }
            MenuSeparator {}
            Action {
                objectName: "checkForUpdatesAction"
                text: window.controller.updateCommand.title
                enabled: window.controller.updateCommand.enabled
                shortcut: window.controller.updateCommand.shortcut
                onTriggered: window.controller.updateCommand.trigger()
            }
        }
    }

    ContentView {
        id: content
        anchors.fill: parent
        controller: window.controller
    }

    Dialog {
        id: about
        objectName: "aboutDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Lirra Notes")
        standardButtons: Dialog.Ok
        Label {
            text: qsTr("Version %1").arg(Qt.application.version)
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
    }
}
