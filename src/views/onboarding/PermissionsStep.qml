import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Onboarding

// What a recording takes in, and the calendars. Linux asks no permission for the microphone,
// the sound the computer plays or the calendars, so this step shows what is true instead: the
// two devices by name, from the sound server, with a line saying what is wrong when there is
// no sound server or microphone; and how many calendars the desktop's calendar service holds,
// with the calendar application to add one in and "Check Again".
Column {
    id: root
    objectName: "permissionsStep"
    spacing: 24

    // The devices (RecordingDevicesModel); the view gives its own, tests theirs.
    property RecordingDevicesModel devices: RecordingDevicesModel {}
    // The onboarding, for the calendars.
    required property OnboardingModel onboarding

    PlainText {
        objectName: "permissionsTitle"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("What Gets Recorded")
        font: Fonts.serifRegular28
        color: AdaptiveColors.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PlainText {
        objectName: "permissionsParagraph"
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("A meeting records your microphone and the sound your computer plays, such as the other side of a call; your calendars fill in the day's meetings. Nothing needs to be granted; this is what is here now.")
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Column {
        x: 32
        width: root.width - 64
        spacing: 16
        DeviceRow {
            objectName: "microphoneDeviceRow"
            width: parent.width
            icon: "mic.fill"
            title: qsTr("Microphone")
            deviceName: root.devices.microphoneName
        }
        DeviceRow {
            objectName: "outputDeviceRow"
            width: parent.width
            icon: "speaker"
            title: qsTr("Sound from this computer")
            deviceName: root.devices.outputName
        }
        PlainText {
            objectName: "recordingProblem"
            visible: text !== ""
            width: parent.width
            text: root.devices.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        LinkButton {
            objectName: "checkDevicesAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.devices.problem !== ""
            text: qsTr("Check Again")
            onClicked: root.devices.refresh()
        }
        StatusRow {
            objectName: "calendarRow"
            width: parent.width
            icon: "calendar"
            title: qsTr("Calendars")
            detail: root.onboarding.calendarStatus
            markName: root.onboarding.calendarAuthorized ? "checkmark.circle.fill" : ""
            actions: [
                LinkButton {
                    objectName: "openCalendarApplicationButton"
                    visible: root.onboarding.calendarApplicationName !== ""
                    text: qsTr("Open %1").arg(root.onboarding.calendarApplicationName)
                    Accessible.name: qsTr("Open %1 to add a calendar").arg(root.onboarding.calendarApplicationName)
                    onClicked: root.onboarding.openCalendarApplication()
                },
                LinkButton {
                    objectName: "checkCalendarsAgainButton"
                    text: qsTr("Check Again")
                    Accessible.name: qsTr("Check Again for calendars")
                    onClicked: root.onboarding.requestCalendarAccess()
                }
            ]
        }
    }
}
