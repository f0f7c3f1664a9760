import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// The "Updates" card: automatic checks, the pre-release channel, and "Check Now" with the time
// of the last check.
SettingsSection {
    id: updates
    required property QtObject updaterService
    required property QtObject settings
    required property QtObject controller
    title: qsTr("Updates")

    SettingsToggle {
        title: qsTr("Automatically check for updates")
        subtitle: qsTr("Check for new versions in the background")
        icon: "arrow.triangle.2.circlepath"
        checked: updates.updaterService ? updates.updaterService.automaticallyChecksForUpdates : false
        onToggled: (value) => { updates.updaterService.automaticallyChecksForUpdates = value }
    }
    SettingsToggle {
        title: qsTr("Include pre-release versions")
        subtitle: qsTr("Get early access to beta builds before public release")
        icon: "flask"
        checked: updates.settings.betaUpdatesEnabled
        // The key first, then the new cycle, so the next feed request uses the new channel.
        onToggled: (value) => {
            updates.settings.betaUpdatesEnabled = value
            updates.updaterService.resetUpdateCycleAfterShortDelay()
        }
    }
    SettingsRow {
        icon: "arrow.down.circle"
        PlainText {
            text: qsTr("Check for Updates")
            font: Fonts.sansMedium16
            color: AdaptiveColors.textPrimary
        }
        PlainText {
            objectName: "lastCheckedText"
            text: qsTr("Last checked: ") + updates.controller.lastCheckedText(
                      updates.updaterService ? updates.updaterService.lastUpdateCheckDate : undefined, MinuteClock.now)
            font: Fonts.sansMedium12
            color: AdaptiveColors.textTertiary
        }
        trailing: Button {
            id: checkNow
            objectName: "checkForUpdatesButton"
            enabled: updates.updaterService ? updates.updaterService.canCheckForUpdates : false
            text: qsTr("Check Now")
            Accessible.name: text
            leftPadding: 16; rightPadding: 16; topPadding: 4; bottomPadding: 4
            contentItem: Text {
                text: checkNow.text
                font: Fonts.sansMedium14
                color: "white"
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.buttonFill
                opacity: checkNow.enabled ? 1 : 0.5
                FocusRing {
                    control: checkNow
                    controlRadius: 8
                }
            }
            onClicked: updates.updaterService.checkForUpdates()
        }
    }
}
