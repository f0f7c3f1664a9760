import QtQuick
import QtQuick.Controls
import Lirra.Design

// The first-run gate: a dialog that presents the onboarding while "hasCompletedOnboarding" is false. It
// cannot be dismissed by Escape or a click outside; any way it does close stores true. Each
// presentation builds the onboarding anew, so it starts again from the welcome page.
// What `keepInView` shows (the start-up notice) stays readable: the sheet sits below it and
// the shade over the window leaves it out.
Dialog {
    id: gate
    objectName: "onboardingSheet"
    // The title names the sheet for a screen reader; the pages draw their own headings.
    title: qsTr("Welcome to Lirra Notes")
    header: null
    required property QtObject settings
    // An item at the top of the window's content, under the menu bar.
    property Item keepInView: null
    // Where the kept item lies in the window (nothing kept: both 0).
    readonly property bool keeping: keepInView !== null && keepInView.visible && keepInView.height > 0
    readonly property real keptTop: keeping ? keepInView.y + (keepInView.ApplicationWindow.menuBar
                                                              ? keepInView.ApplicationWindow.menuBar.height : 0) : 0
    readonly property real keptBottom: keeping ? keptTop + keepInView.height : 0

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? keptBottom + Math.max(0, (parent.height - keptBottom - height) / 2) : 0
    width: parent ? Math.min(parent.width - 80, 560) : 560
    height: parent ? Math.min(parent.height - keptBottom - 80, 640) : 640
    modal: true
    // The window is shaded around the sheet, above and below the kept item.
    Overlay.modal: Item {
        Rectangle {
            objectName: "onboardingShadeAbove"
            width: parent.width
            height: gate.keptTop
            color: Qt.alpha("black", 0.5)
        }
        Rectangle {
            objectName: "onboardingShade"
            y: gate.keptBottom
            width: parent.width
            height: parent.height - y
            color: Qt.alpha("black", 0.5)
        }
    }
    // Keys go to the sheet while it shows, so that Tab, Space and Return walk its steps.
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
        focus: true
        Component.onCompleted: setSource("qrc:/Lirra/Views/Onboarding/OnboardingView.qml",
                                         {settings: gate.settings, radius: 12, "border.color": AdaptiveColors.border})
        Connections {
            target: onboardingLoader.item
            function onDismissed() { gate.settings.hasCompletedOnboarding = true }
        }
    }
}
