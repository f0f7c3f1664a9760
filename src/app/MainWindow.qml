import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// The main window (identifier "main"): the content view under a menu bar: File (New Meeting,
// Settings…, Quit), Edit (the text commands on the field being edited) and Help (the app
// information and "Check for Updates…").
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

    // Return and Enter press the focused button, as Space does, in every view of the window
    // (Qt's buttons take only Space); there is no default button.
    DialogKeys.defaultButton: null

    menuBar: MenuBar {
        objectName: "menuBar"
        // A screen reader says "File", not "&File".
        delegate: MenuBarItem {
            Accessible.name: MenuTexts.withoutMnemonic(text)
        }
        AppMenu {
            objectName: "fileMenu"
            title: qsTr("&File")
            Action {
                objectName: "newMeetingAction"
                text: qsTr("New Meeting")
                // The window's own key opens the sheet; the menu shows it.
                property var keyHint: content.newMeetingKeys
                onTriggered: content.windowState.showingNewMeeting = true
            }
            Action {
                objectName: "settingsAction"
                text: qsTr("Settings…")
                shortcut: "Ctrl+,"
                onTriggered: window.controller.showSettingsWindow()
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("Quit")
                // Ctrl+Q is the app's, in every window (AppShortcuts.qml).
                property var keyHint: "Ctrl+Q"
                onTriggered: window.controller.quit()
            }
        }
        AppMenu {
            objectName: "editMenu"
            title: qsTr("&Edit")
            onAboutToShow: editCommands.refresh()
            // The keys are the text fields' own; the menu offers the same commands by name.
            Action {
                objectName: "undoAction"
                text: qsTr("Undo")
                property var keyHint: StandardKey.Undo
                enabled: editCommands.canUndo
                onTriggered: editCommands.undo()
            }
            Action {
                objectName: "redoAction"
                text: qsTr("Redo")
                property var keyHint: StandardKey.Redo
                enabled: editCommands.canRedo
                onTriggered: editCommands.redo()
            }
            MenuSeparator {}
            Action {
                objectName: "cutAction"
                text: qsTr("Cut")
                property var keyHint: StandardKey.Cut
                enabled: editCommands.canCut
                onTriggered: editCommands.cut()
            }
            Action {
                objectName: "copyAction"
                text: qsTr("Copy")
                property var keyHint: StandardKey.Copy
                enabled: editCommands.canCopy
                onTriggered: editCommands.copy()
            }
            Action {
                objectName: "pasteAction"
                text: qsTr("Paste")
                property var keyHint: StandardKey.Paste
                enabled: editCommands.canPaste
                onTriggered: editCommands.paste()
            }
            MenuSeparator {}
            Action {
                objectName: "selectAllAction"
                text: qsTr("Select All")
                property var keyHint: StandardKey.SelectAll
                enabled: editCommands.canSelectAll
                onTriggered: editCommands.selectAll()
            }
        }
        AppMenu {
            objectName: "helpMenu"
            title: qsTr("&Help")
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

    EditCommands {
        id: editCommands
        objectName: "editCommands"
        window: window
    }

    // Closing the window without a tray host quits the app: said once, the first time.
    function showQuitNotice() { quitNotice.open() }
    QuitNoticeDialog {
        id: quitNotice
        onQuitChosen: window.controller.quit()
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
        focus: true
        title: qsTr("Lirra Notes")
        DialogKeys.defaultButton: aboutOk
        Label {
            objectName: "aboutVersionText"
            // The same text as the settings' About row: the version and its build number.
            text: qsTr("Version %1").arg(window.controller.versionText)
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
        footer: Item {
            implicitHeight: aboutOk.implicitHeight + 12
            DialogButton {
                id: aboutOk
                objectName: "aboutOkButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                text: qsTr("OK")
                prominent: true
                onClicked: about.accept()
            }
        }
    }
}
