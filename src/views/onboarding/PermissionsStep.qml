import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Onboarding

// What a recording takes in. Linux asks no permission for the microphone or for the sound the
// computer plays, so this step shows what is true instead: the two devices by name, from the
// sound server, and a line saying what is wrong when there is no sound server or microphone.
Column {
    id: root
    objectName: "permissionsStep"
    spacing: 24

    // The devices (RecordingDevicesModel); the view gives its own, tests theirs.
    property RecordingDevicesModel devices: RecordingDevicesModel {}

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
        text: qsTr("A meeting records your microphone and the sound your computer plays, such as the other side of a call. Nothing needs to be granted; these are the devices in use now.")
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
        Button {
            objectName: "checkDevicesAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.devices.problem !== ""
            flat: true
            text: qsTr("Check Again")
            Accessible.name: text
            background: Item {}
            contentItem: Text {
                text: parent.text
                font: Fonts.sansMedium14
                color: AdaptiveColors.green
                opacity: parent.down ? 0.6 : 1
            }
            onClicked: root.devices.refresh()
        }
    }
}
