import QtQuick
import QtQuick.Controls
import Lirra.Design

// The first-run gate: covers the window while "hasCompletedOnboarding" is false and cannot
// be dismissed by Escape or a click outside; it closes only when the setting turns true.
// The onboarding steps themselves are provided elsewhere; until then the host offers the
// skip that the steps offer too.
Popup {
    id: gate
    objectName: "onboardingSheet"
    required property QtObject settings

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 560, 560)
    modal: true
    closePolicy: Popup.NoAutoClose
    visible: !settings.hasCompletedOnboarding
    padding: 32
    background: Rectangle {
        color: AdaptiveColors.cardBackground
        radius: 12
        border.color: AdaptiveColors.border
    }

    contentItem: Column {
        spacing: 16
        Text {
            width: gate.availableWidth
            text: qsTr("Welcome to Lirra Notes")
            font: Fonts.serifRegular28
            color: AdaptiveColors.textPrimary
            wrapMode: Text.Wrap
        }
        Text {
            width: gate.availableWidth
            text: qsTr("Record meetings, transcribe them on this computer and get enhanced notes.")
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "skipOnboardingButton"
            text: qsTr("Skip for now")
            onClicked: gate.settings.hasCompletedOnboarding = true
        }
    }
}
