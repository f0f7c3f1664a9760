import QtQuick
import Lirra.Design

// One topic of an enhanced note, as a green capsule. Never wider than `maximumWidth`: a long
// topic wraps inside its chip instead of running past the card's edge.
Rectangle {
    id: chip
    objectName: "topicChip"

    required property string text
    property real maximumWidth: Number.POSITIVE_INFINITY

    readonly property real textWidth: Math.max(0, Math.min(metrics.advanceWidth + 1, maximumWidth - 16))
    implicitWidth: textWidth + 16
    implicitHeight: label.implicitHeight + 8
    // A capsule on one line, rounded corners when the topic wraps.
    radius: Math.min(height / 2, 12)
    color: Qt.alpha(AdaptiveColors.green, 0.1)

    TextMetrics {
        id: metrics
        text: chip.text
        font: Fonts.sansMedium12
    }
    PlainText {
        id: label
        objectName: "topicText"
        x: 8
        y: 4
        width: chip.textWidth
        text: chip.text
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font: Fonts.sansMedium12
        color: AdaptiveColors.green
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
