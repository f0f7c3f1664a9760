import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Onboarding

// The first-run sheet's content: the page of the current step between two flexible spacers,
// then the progress dots, the primary button and "Skip for now". It fills what it is given.
// `dismissed` asks the presenter to close the sheet once the onboarding is complete.
// Return presses the focused button, or the primary one when no button has the focus.
Rectangle {
    id: root
    objectName: "onboardingView"
    // Holds the keyboard focus when no button of it does, so that Return reaches it.
    focus: true
    DialogKeys.defaultButton: primary

    property QtObject settings
    readonly property OnboardingModel model: onboarding
    signal dismissed()

    color: AdaptiveColors.background
    implicitWidth: 560
    implicitHeight: 620

    OnboardingModel {
        id: onboarding
        objectName: "onboardingModel"
        settings: root.settings
        onFinished: root.dismissed()
    }
    Component.onCompleted: onboarding.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        // The page, between the spacers. Where it is taller than the room left (a low window,
        // long device names) it scrolls, and the control that takes the keyboard focus comes
        // into sight.
        Flickable {
            id: pageArea
            objectName: "onboardingPageArea"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            // Its page's height where there is room, less where there is not (a layout gives an
            // item that does not fill exactly its preferred height).
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.maximumHeight: contentHeight
            contentWidth: width
            // Room above and below the page for the focus ring of a button on its edge, which
            // the clipping would cut off.
            readonly property real ringRoom: 4
            contentHeight: page.height + 2 * ringRoom
            clip: true
            interactive: contentHeight > height + 1
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: pageArea.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            function showFocused() {
                const focused = root.Window.activeFocusItem
                let inside = false
                for (let p = focused; p; p = p.parent) {
                    if (p === page) {
                        inside = true
                        break
                    }
                }
                if (!inside)
                    return
                const top = focused.mapToItem(page, 0, 0).y + page.y
                if (top < contentY)
                    contentY = Math.max(0, top - 8)
                else if (top + focused.height > contentY + height)
                    contentY = Math.min(contentHeight - height, top + focused.height - height + 8)
            }
            Connections {
                target: root.Window.window
                function onActiveFocusItemChanged() { pageArea.showFocused() }
            }

            Loader {
                id: page
                objectName: "onboardingPage"
                y: pageArea.ringRoom
                width: pageArea.width
                height: item ? item.implicitHeight : 0
                sourceComponent: [welcomePage, availabilityPage, permissionsPage, readyPage][onboarding.currentStep]
                onLoaded: {
                    pageArea.contentY = 0
                    appear.restart()
                }
                NumberAnimation {
                    id: appear
                    target: page.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 250
                    easing.type: Easing.InOutQuad
                }
            }
        }

        Item { Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            Layout.bottomMargin: 32
            spacing: 16

            Row {
                objectName: "progressDots"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                spacing: 8
                Repeater {
                    model: onboarding.dots
                    Rectangle {
                        objectName: "progressDot" + index
                        width: 8
                        height: 8
                        radius: 4
                        color: modelData ? AdaptiveColors.green : AdaptiveColors.border
                    }
                }
            }

            Button {
                id: primary
                objectName: "onboardingAdvanceButton"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                text: onboarding.primaryButtonTitle
                Accessible.name: text
                topPadding: 8
                bottomPadding: 8
                background: Rectangle {
                    color: AdaptiveColors.buttonFill
                    radius: 8
                    opacity: primary.down ? 0.85 : 1
                    FocusRing {
                        control: primary
                        controlRadius: 8
                    }
                }
                contentItem: Text {
                    text: primary.text
                    textFormat: Text.PlainText
                    font: Fonts.sansSemiBold16
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: onboarding.advance()
            }

            // The last step has no "Skip for now"; its place stays, so that the primary button
            // sits at the same height on every step.
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: skip.implicitWidth
                implicitHeight: skip.implicitHeight
                LinkButton {
                    id: skip
                    objectName: "skipOnboardingButton"
                    visible: onboarding.showsSkip
                    text: qsTr("Skip for now")
                    textFont: Fonts.sansRegular14
                    textColor: AdaptiveColors.textTertiary
                    onClicked: onboarding.skipOnboarding()
                }
            }
        }
    }

    Component {
        id: welcomePage
        WelcomeStep { whisperModel: onboarding.whisperModel }
    }
    Component {
        id: availabilityPage
        LocalModelStep {
            symbol: onboarding.availabilitySymbol
            colorRole: onboarding.availabilityColorRole
            title: onboarding.availabilityTitle
            message: onboarding.availabilityMessage
            available: onboarding.modelAvailable
            checking: onboarding.checkingAvailability
            consequence: onboarding.availabilityConsequence
            onRetry: onboarding.recheckAvailability()
            onOpenSettings: onboarding.openModelSettings()
        }
    }
    Component {
        id: permissionsPage
        PermissionsStep { onboarding: root.model }
    }
    Component {
        id: readyPage
        ReadyStep {
            whisperModel: onboarding.whisperModel
            whisperModelNote: onboarding.whisperModelNote(onboarding.whisperModel ? onboarding.whisperModel.state : -1)
        }
    }
}
