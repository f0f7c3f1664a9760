import QtQuick
import QtQuick.Controls
import Lirra.Design

// The first-run gate: a dialog that presents the onboarding while "hasCompletedOnboarding" is false. It
// cannot be dismissed by Escape or a click outside; any way it does close stores true. Each
// presentation builds the onboarding anew, so it starts again from the welcome page.
Dialog {
    id: gate
    objectName: "onboardingSheet"
    // The title names the sheet for a screen reader; the pages draw their own headings.
    title: qsTr("Welcome to Lirra Notes")
    header: null
    required property QtObject settings

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 80, 560) : 560
    height: parent ? Math.min(parent.height - 80, 640) : 640
    modal: true
    // Keys go to the sheet while it shows, so that Tab and Space walk its steps.
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: !settings.hasCompletedOnboarding
    padding: 0
    background: Rectangle {
        color: AdaptiveColors.background
        radius: 12
        border.color: AdaptiveColors.border
    }
    onClosed: gate.settings.hasCompletedOnboarding = true

    // Built from its file when the gate shows (not compiled with the window it covers once).
    contentItem: Loader {
        id: onboardingLoader
        active: gate.visible
        Component.onCompleted: setSource("qrc:/Lirra/Views/Onboarding/OnboardingView.qml",
                                         {settings: gate.settings, radius: 12, "border.color": AdaptiveColors.border})
        Connections {
            target: onboardingLoader.item
            function onDismissed() { gate.settings.hasCompletedOnboarding = true }
        }
    }
}
