import QtQuick
import QtQuick.Window
import Lirra.Design
import Lirra.Views.Recording

// The floating panel's window; FloatingPlayerPanel sets its flags, places, shows and hides it.
Window {
    id: window
    objectName: "floatingPlayerWindow"

    required property QtObject viewModel
    required property QtObject panel

    title: qsTr("Lirra Notes Recording")
    width: 300
    height: 44
    minimumWidth: 300
    minimumHeight: 44
    maximumWidth: 300
    maximumHeight: 44
    visible: false
    // Opaque: without a compositing manager a translucent window shows black corners, so the
    // panel is drawn square to its window's edge.
    color: AdaptiveColors.cardBackground

    FloatingPlayerContentView {
        anchors.fill: parent
        radius: 0
        viewModel: window.viewModel
        panel: window.panel
    }
}
