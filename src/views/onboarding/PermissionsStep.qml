import QtQuick
import Lirra.Design

// What the app needs: the microphone and the calendars.
Column {
    id: root
    objectName: "permissionsStep"
    spacing: 24

    property bool micAuthorized: false
    property bool calendarAuthorized: false
    signal requestMic()
    signal requestCalendar()

    Text {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Permissions")
        font: Fonts.serifRegular28
        color: AdaptiveColors.textPrimary
    }
    Text {
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Lirra Notes needs a few permissions to capture and enhance your meetings.")
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
    }
    // The rows' titles and subtitles are shown verbatim; the grant buttons' identifiers are
    // composed from the titles.
    Column {
        x: 32
        width: root.width - 64
        spacing: 16
        PermissionRow {
            objectName: "microphonePermissionRow"
            width: parent.width
            icon: "mic.fill"
            title: "Microphone"
            subtitle: "Required for meeting transcription"
            isAuthorized: root.micAuthorized
            onAction: root.requestMic()
        }
        PermissionRow {
            objectName: "calendarPermissionRow"
            width: parent.width
            icon: "calendar"
            title: "Calendar"
            subtitle: "Import meeting details automatically"
            isAuthorized: root.calendarAuthorized
            onAction: root.requestCalendar()
        }
    }
}
