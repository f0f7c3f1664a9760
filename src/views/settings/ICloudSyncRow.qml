import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// Synchronisation that does not exist yet: a disabled switch that is always off.
SettingsRow {
    id: row
    objectName: "iCloudSyncRow"
    icon: "icloud.fill"
    iconColor: AdaptiveColors.textTertiary

    RowLayout {
        spacing: 8
        PlainText {
            text: qsTr("Cloud Sync")
            font: Fonts.sansMedium16
            color: AdaptiveColors.textTertiary
        }
        Rectangle {
            implicitWidth: badge.implicitWidth + 16
            implicitHeight: badge.implicitHeight + 4
            radius: 4
            color: AdaptiveColors.warningTint
            PlainText {
                id: badge
                anchors.centerIn: parent
                text: qsTr("Coming Soon")
                font: Fonts.sansSemiBold10
                color: AdaptiveColors.accent
            }
        }
    }
    PlainText {
        text: qsTr("Sync meetings and notes across your devices with end-to-end encryption")
        font: Fonts.sansMedium12
        color: AdaptiveColors.textTertiary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    trailing: SettingsSwitch {
        objectName: "cloudSyncSwitch"
        checked: false
        enabled: false
        Accessible.name: qsTr("Cloud Sync")
    }
}
