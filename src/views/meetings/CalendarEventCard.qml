import QtQuick
import QtQuick.Controls
import Lirra.Design

// One of the day's calendar events above the meetings: title, time span, the guessed type, the
// calendar (where the list holds more than one), who attends, and a button that turns the event
// into a recording meeting. Only the button reacts; the texts come from UpcomingEventsModel. A
// row with a notice is instead one quiet line about a calendar that did not answer.
Rectangle {
    id: card

    property string title
    property string timeText
    property string participantsText
    property bool hasAttendees: false
    property string meetingType
    property string accessibilityLabel
    property string cardIdentifier: "calendarEventCard_"
    property string startIdentifier: "calendarEventCard_startRecording_"
    property string startAccessibilityLabel
    property string calendarText
    property string notice

    signal startRecording()
    // Its button took the keyboard focus.
    signal keyboardFocused()

    objectName: cardIdentifier
    implicitHeight: notice.length > 0 ? noticeLine.implicitHeight + 8 : content.implicitHeight + 16
    radius: 8
    color: notice.length > 0 ? "transparent"
                             : Qt.rgba(AdaptiveColors.warningTint.r, AdaptiveColors.warningTint.g, AdaptiveColors.warningTint.b,
                                       AdaptiveColors.warningTint.a * 0.5)
    Accessible.role: notice.length > 0 ? Accessible.StaticText : Accessible.Grouping
    Accessible.name: accessibilityLabel

    PlainText {
        id: noticeLine
        objectName: "calendarNoticeText"
        visible: card.notice.length > 0
        x: 8
        y: 4
        width: parent.width - 16
        text: card.notice
        font: Fonts.sansMedium12
        color: AdaptiveColors.textSecondary
        wrapMode: Text.Wrap
        // Said as the row's own name.
        Accessible.ignored: true
    }
    Rectangle {
        id: bar
        visible: card.notice.length === 0
        width: 3
        height: parent.height
        radius: 2
        color: AdaptiveColors.accent
    }
    Column {
        id: content
        visible: card.notice.length === 0
        x: bar.width + 16
        y: 8
        width: parent.width - x - 16
        spacing: 4

        PlainText {
            objectName: "calendarEventTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            font: Fonts.sansSemiBold14
            color: AdaptiveColors.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Row {
            id: timeRow
            width: parent.width
            spacing: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "calendar"
                color: AdaptiveColors.accent
                width: 11; height: 11
            }
            PlainText {
                objectName: "calendarEventTime"
                anchors.verticalCenter: parent.verticalCenter
                text: card.timeText
                textFormat: Text.PlainText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("·")
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
            MeetingTypeBadge {
                objectName: "calendarEventType"
                anchors.verticalCenter: parent.verticalCenter
                type: card.meetingType
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.calendarText.length > 0
                text: qsTr("·")
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
            PlainText {
                objectName: "calendarEventCalendar"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.calendarText.length > 0
                text: card.calendarText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
                elide: Text.ElideRight
                // The rest of the line, at most: a long name ends in "…".
                width: Math.max(0, Math.min(implicitWidth, timeRow.width - x))
            }
        }
        Row {
            objectName: "calendarEventParticipantsRow"
            visible: card.hasAttendees
            width: parent.width
            spacing: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "person.2"
                color: AdaptiveColors.accent
                width: 11; height: 11
            }
            PlainText {
                objectName: "calendarEventParticipants"
                width: parent.width - 15
                text: card.participantsText
                textFormat: Text.PlainText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AbstractButton {
            id: startButton
            objectName: card.startIdentifier
            text: qsTr("Start Recording")
            Accessible.name: card.startAccessibilityLabel
            // What the button shows, read with the name that says which event it records.
            Accessible.description: text
            focusPolicy: Qt.StrongFocus
            padding: 0
            leftPadding: 8; rightPadding: 8; topPadding: 4; bottomPadding: 4
            contentItem: Text {
                text: startButton.text
                font: Fonts.sansSemiBold10
                color: AdaptiveColors.white
            }
            background: Rectangle {
                radius: 4
                color: AdaptiveColors.buttonFill
                FocusRing {
                    control: startButton
                    controlRadius: 4
                }
            }
            onClicked: card.startRecording()
            onActiveFocusChanged: if (activeFocus) card.keyboardFocused()
        }
    }
}
