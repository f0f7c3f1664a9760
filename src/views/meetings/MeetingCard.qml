import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Meetings

// One row of the meeting list: title, date line, participants, the summary of a finished
// meeting with enhanced notes, and a live line while recording. The bar on the left tells the
// state: red recording, amber paused, green selected. The texts come from MeetingListModel.
AbstractButton {
    id: card

    property string meetingId
    property string title
    property string dateText
    property string typeText
    property string durationText
    // The three above as one line ("June 3, 2025 · Standup · 45m"), which elides as a whole.
    property string dateLine
    property string participantsText
    property string summary
    property bool showsSummary: false
    property string status
    property string rowIdentifier
    property string accessibilityLabel
    property bool isSelected: false
    readonly property bool isHovered: hover.hovered
    readonly property string barColorName: MeetingCardRules.barColor(status, isSelected)
    readonly property string backgroundName: MeetingCardRules.background(isSelected, isHovered)

    // The context menu, asked for by a right click, the Menu key or Shift+F10.
    signal contextMenuRequested(real x, real y)

    objectName: rowIdentifier !== "" ? rowIdentifier : "meetingCard"
    text: title
    // A row of its list: the list is the Tab stop and hands the focus on (ListKeys); a click
    // gives it the focus.
    focusPolicy: Qt.ClickFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibilityLabel
    // A screen reader says a button's name and description, not the texts drawn inside it:
    // the description carries the card's other lines.
    Accessible.description: [dateLine, participantsText, showsSummary ? summary : "",
                             status === "recording" ? recordingText.text : ""].filter(t => t !== "").join("\n")
    padding: 0
    implicitHeight: content.implicitHeight + 16

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => card.contextMenuRequested(point.position.x, point.position.y)
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            card.clicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            card.contextMenuRequested(16, card.height / 2)
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 8
        color: card.backgroundName === "selected" ? Qt.rgba(AdaptiveColors.green.r, AdaptiveColors.green.g, AdaptiveColors.green.b, 0.1)
             : card.backgroundName === "hovered" ? Qt.rgba(AdaptiveColors.surface.r, AdaptiveColors.surface.g, AdaptiveColors.surface.b, AdaptiveColors.surface.a * 0.5)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        // On the row that has the focus, however it got there (Tab or the list's arrow keys),
        // except after a click; inside the card, which is as wide as the clipped list.
        FocusRing {
            control: card
            controlRadius: 8
            listRow: true
            inside: true
        }
    }

    contentItem: Item {
        Rectangle {
            id: bar
            objectName: "meetingCardStateBar"
            width: 3
            height: parent.height
            radius: 2
            color: card.barColorName === "red" ? AdaptiveColors.red
                 : card.barColorName === "amber" ? AdaptiveColors.amber
                 : card.barColorName === "green" ? AdaptiveColors.green : "transparent"
        }
        Column {
            id: content
            x: bar.width + 16
            y: 8
            width: parent.width - x - 16
            spacing: 4

            PlainText {
                objectName: "meetingCardTitle"
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                font: Fonts.sansSemiBold14
                color: AdaptiveColors.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainText {
                objectName: "meetingCardDate"
                width: parent.width
                text: card.dateLine
                textFormat: Text.PlainText
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                objectName: "meetingCardParticipantsRow"
                visible: card.participantsText !== ""
                width: parent.width
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "person.2"
                    color: AdaptiveColors.accent
                    width: 11; height: 11
                }
                PlainText {
                    objectName: "meetingCardParticipants"
                    width: parent.width - 15
                    text: card.participantsText
                    textFormat: Text.PlainText
                    font: Fonts.sansMedium12
                    color: AdaptiveColors.textTertiary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            PlainText {
                objectName: "meetingCardSummary"
                visible: card.showsSummary
                width: parent.width
                text: card.summary
                textFormat: Text.PlainText
                font: Fonts.sansRegular14
                color: AdaptiveColors.textSecondary
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
            Row {
                objectName: "meetingCardRecordingLine"
                visible: card.status === "recording"
                spacing: 4
                Rectangle {
                    id: dot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    scale: 0.8
                    color: AdaptiveColors.red
                    SequentialAnimation on opacity {
                        running: dot.visible
                        loops: Animation.Infinite
                        NumberAnimation { from: 1.0; to: 0.3; duration: 1000; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.3; to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
                    }
                }
                PlainText {
                    id: recordingText
                    text: qsTr("Recording in progress")
                    font: Fonts.sansSemiBold10
                    color: AdaptiveColors.red
                }
            }
        }
    }
}
