import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// The settings window: never smaller than 500 by 400. Its content view is provided
// elsewhere; this scene hosts it.
ApplicationWindow {
    id: window
    objectName: "settings"
    required property AppController controller

    title: qsTr("Lirra Notes Settings")
    width: 560
    height: 440
    minimumWidth: 500
    minimumHeight: 400
    color: AdaptiveColors.background

    ViewPlaceholder {
        objectName: "settingsView"
        anchors.fill: parent
        symbol: "gear"
        text: qsTr("Settings")
    }
}
