import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App
import Lirra.Views.Settings

// The settings window: never smaller than 500 by 400, hosting the settings view. It opens as tall
// as its sections need (`wholeHeight`), as far as the screen allows.
ApplicationWindow {
    id: window
    objectName: "settings"
    required property AppController controller

    title: qsTr("Lirra Notes Settings")
    width: 640
    height: 440
    minimumWidth: 500
    minimumHeight: 400
    // The height that shows every section without scrolling, at the window's width.
    readonly property int wholeHeight: Math.ceil(content.wholeHeight)
    color: AdaptiveColors.background

    palette.window: AdaptiveColors.background
    palette.windowText: AdaptiveColors.textPrimary
    palette.base: AdaptiveColors.cardBackground
    palette.text: AdaptiveColors.textPrimary
    palette.button: AdaptiveColors.cardBackground
    palette.buttonText: AdaptiveColors.textPrimary
    palette.highlight: AdaptiveColors.green
    palette.mid: AdaptiveColors.border
    palette.dark: AdaptiveColors.border
    palette.light: AdaptiveColors.surface

    // The rows' storage size is read anew each time the window shows.
    onVisibleChanged: if (visible) content.controller.refresh()
    function reveal(rowName) { content.reveal(rowName) }

    // Escape closes it, as it closes every dialog of the app (once a picker's own list, which
    // takes Escape first, is closed); Return presses the focused button.
    DialogKeys.onEscapePressed: window.close()

    // With no title bar to click (or no mouse), the platform's close keys close it.
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: window.close()
    }

    SettingsView {
        id: content
        anchors.fill: parent
        settings: window.controller.settings
        updaterService: window.controller.updaterService
    }
}
