import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Onboarding

// The first-run sheet's content: the page of the current step between two flexible spacers,
// then the progress dots, the primary button and "Skip for now". It fills what it is given.
// `dismissed` asks the presenter to close the sheet once the onboarding is complete.
Rectangle {
    id: root
    objectName: "onboardingView"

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

        Loader {
            id: page
            objectName: "onboardingPage"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: [welcomePage, availabilityPage, permissionsPage, readyPage][onboarding.currentStep]
            onLoaded: appear.restart()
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

        Item { Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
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

            Button {
                id: skip
                objectName: "skipOnboardingButton"
                Layout.alignment: Qt.AlignHCenter
                visible: onboarding.showsSkip
                flat: true
                text: qsTr("Skip for now")
                Accessible.name: text
                background: Item {}
                contentItem: Text {
                    text: skip.text
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textTertiary
                    opacity: skip.down ? 0.6 : 1
                }
                onClicked: onboarding.skipOnboarding()
            }
        }
    }

    Component {
        id: welcomePage
        WelcomeStep { whisperModel: onboarding.whisperModel }
    }
    Component {
        id: availabilityPage
        AppleIntelligenceStep {
            symbol: onboarding.availabilitySymbol
            colorRole: onboarding.availabilityColorRole
            title: onboarding.availabilityTitle
            message: onboarding.availabilityMessage
            available: onboarding.modelAvailable
            checking: onboarding.checkingAvailability
            onRetry: onboarding.recheckAvailability()
        }
    }
    Component {
        id: permissionsPage
        PermissionsStep {}
    }
    Component {
        id: readyPage
        ReadyStep { whisperModel: onboarding.whisperModel }
    }
}
