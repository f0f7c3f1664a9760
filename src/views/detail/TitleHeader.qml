import QtQuick
import Lirra.Design
import Lirra.Views.Detail

// A meeting page's header: the title, then the start time and the type badge. `trailing`
// items sit at the title row's end (a badge or the privacy capsule).
Column {
    id: root

    property string title
    property string startTimeText
    property string meetingTypeName
    // A page that must keep what is below the header in view limits the title's lines (the
    // rest elides; the whole title stays the heading's accessible name and the window's).
    property int titleMaximumLines: 1000
    default property alias trailing: trailingRow.data
    property alias dateRowExtras: extras.data

    spacing: 8

    Item {
        width: root.width
        height: Math.max(titleText.implicitHeight, trailingRow.implicitHeight)

        PlainText {
            id: titleText
            objectName: "meetingTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - trailingRow.width - (trailingRow.width > 0 ? 8 : 0)
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.titleMaximumLines
            elide: Text.ElideRight
            font.family: Fonts.serifRegular40.family
            font.pixelSize: Fonts.serifRegular40.pixelSize
            font.weight: Fonts.serifRegular40.weight
            font.letterSpacing: -0.015
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }

    Row {
        spacing: 16
        PlainText {
            objectName: "meetingStartTime"
            anchors.verticalCenter: parent.verticalCenter
            text: root.startTimeText
            textFormat: Text.PlainText
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
        MeetingTypeBadge {
            objectName: "meetingTypeBadge"
            anchors.verticalCenter: parent.verticalCenter
            type: root.meetingTypeName
        }
        Row {
            id: extras
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
        }
    }
}
