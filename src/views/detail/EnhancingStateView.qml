import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Detail

// The page of a meeting whose enhanced notes are being written: the title header, the progress
// card and the first live segments.
Rectangle {
    id: root
    objectName: "enhancingStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model

    color: AdaptiveColors.background

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 48 + 80
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 24
            y: 24
            width: scroll.width - 48
            spacing: 24

            TitleHeader {
                width: parent.width
                title: root.controller.title
                startTimeText: root.controller.startTimeText
                meetingTypeName: root.controller.meetingTypeName
            }

            EnhancementProgressView {
                width: parent.width
                viewModel: root.viewModel
                meetingId: root.controller.meetingId
            }

            SectionCard {
                objectName: "liveTranscriptPreview"
                visible: root.controller.liveRows.count > 0
                width: parent.width
                title: qsTr("Transcript")
                icon: "text.alignleft"
                Column {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.controller.liveRows
                        delegate: PlainText {
                            objectName: "liveSegmentText"
                            required property string segmentText
                            width: parent.width
                            text: segmentText
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            font: Fonts.sansRegular14
                            color: AdaptiveColors.textTertiary
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: controller.pageShown("enhancing")
}
