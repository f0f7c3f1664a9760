import QtQuick
import Lirra.Design

// One final segment of the live transcript: its start time ("00:01:05", the app's form of a
// place in a recording) in a column as wide as that text, then the speaker's label (at the
// start of each speaker's run) over the text.
Item {
    id: root
    objectName: "segmentRow_" + segmentId

    // The live transcript model's roles, filled in by the list.
    required property string segmentId
    required property string timestampText
    required property string speaker
    required property bool showSpeaker
    required property string text

    // Every row's column is as wide as the widest time of the first 100 hours.
    readonly property real textX: Math.ceil(timeWidth.advanceWidth) + 8

    implicitWidth: textX + column.implicitWidth
    implicitHeight: Math.max(time.implicitHeight, column.implicitHeight)

    Accessible.role: Accessible.StaticText
    Accessible.name: (root.showSpeaker && root.speaker !== "" ? root.speaker + ": " : "") + root.text

    TextMetrics {
        id: timeWidth
        font: time.font
        text: "00:00:00"
    }

    PlainText {
        id: time
        objectName: "segmentTimestamp"
        width: root.textX - 8
        horizontalAlignment: Text.AlignRight
        text: root.timestampText
        textFormat: Text.PlainText
        font: Fonts.monoLight12
        // The light face draws paler than its colour: the muted colours do not read in it.
        color: AdaptiveColors.textPrimary
        // Level with the first line of the text beside it.
        y: root.showSpeaker && root.speaker !== "" ? 0 : Math.max(0, (textItem.font.pixelSize - font.pixelSize) / 2)
    }

    Column {
        id: column
        x: root.textX
        width: root.width - root.textX
        spacing: 2

        PlainText {
            objectName: "segmentSpeaker"
            Accessible.ignored: true  // read in the row's name
            visible: root.showSpeaker && root.speaker !== ""
            width: parent.width
            text: root.speaker
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font: Fonts.sansSemiBold14
            color: AdaptiveColors.green
        }
        PlainText {
            id: textItem
            objectName: "segmentText"
            Accessible.ignored: true  // read in the row's name
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
        }
    }
}
