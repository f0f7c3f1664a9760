import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Onboarding

// The first-run gate: presents the onboarding while "hasCompletedOnboarding" is false. It
// cannot be dismissed by Escape or a click outside; any way it does close stores true. Each
// presentation builds the onboarding anew, so it starts again from the welcome page.
Popup {
    id: gate
    objectName: "onboardingSheet"
    required property QtObject settings

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 80, 560) : 560
    height: parent ? Math.min(parent.height - 80, 640) : 640
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: !settings.hasCompletedOnboarding
    padding: 0
    background: Rectangle {
        color: AdaptiveColors.background
        radius: 12
        border.color: AdaptiveColors.border
    }
    onClosed: gate.settings.hasCompletedOnboarding = true

    contentItem: Loader {
        active: gate.visible
        sourceComponent: OnboardingView {
            settings: gate.settings
            radius: 12
            border.color: AdaptiveColors.border
            onDismissed: gate.settings.hasCompletedOnboarding = true
        }
    }
}
