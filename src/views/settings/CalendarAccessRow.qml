import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// The calendar row: "Grant Access" while no calendar is set up, else the status in its colour.
SettingsRow {
    id: row
    required property QtObject controller
    objectName: "calendarAccessRow"
    icon: "calendar.badge.checkmark"

    PlainText {
        text: qsTr("Calendar access")
        font: Fonts.sansMedium16
        color: AdaptiveColors.textPrimary
        Layout.fillWidth: true
    }
    PlainText {
        text: qsTr("Show upcoming meetings and auto-import details")
        font: Fonts.sansMedium12
        color: AdaptiveColors.textTertiary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    // Only when the calendar service or its libraries are not installed: which package to install.
    PlainText {
        objectName: "calendarProblem"
        visible: text.length > 0
        text: row.controller.calendarProblemText
        font: Fonts.sansMedium12
        color: AdaptiveColors.textSecondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    trailing: Item {
        implicitWidth: row.controller.calendarNeedsRequest ? grant.implicitWidth : status.implicitWidth
        implicitHeight: Math.max(grant.implicitHeight, status.implicitHeight)
        Button {
            id: grant
            objectName: "grantCalendarAccessButton"
            visible: row.controller.calendarNeedsRequest
            text: qsTr("Grant Access")
            Accessible.name: text
            leftPadding: 16; rightPadding: 16; topPadding: 4; bottomPadding: 4
            contentItem: Text {
                text: grant.text
                font: Fonts.sansMedium14
                color: "white"
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.buttonFill
                FocusRing {
                    control: grant
                    controlRadius: 8
                }
            }
            onClicked: row.controller.requestCalendarAccess()
        }
        PlainText {
            id: status
            objectName: "calendarAccessStatus"
            visible: !row.controller.calendarNeedsRequest
            text: row.controller.calendarStatusText
            font: Fonts.sansMedium14
            color: AdaptiveColors[row.controller.calendarStatusColor]
            Accessible.name: text
        }
    }
}
