import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Common
import Lirra.Views.Detail
import Lirra.Views.Recording

// The page of an enhanced meeting: the header, the summary, key decisions, action items,
// topics, notes and the whole transcript, with the note bar fixed at the foot. The page is one
// lazy list: the sections are its header and the transcript rows its delegates, so a meeting
// of thousands of segments opens as fast as a short one.
Rectangle {
    id: root
    objectName: "completeStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model
    property alias newNoteContent: bar.text
    // Set by the detail when it puts this page away.
    property bool released: false

    color: AdaptiveColors.background

    ListView {
        id: list
        objectName: "completeTranscriptList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: divider.top
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // A page on its way out lets go of the rows before they change over.
        model: root.released ? null : root.controller.transcriptRows
        // A list grows its header upwards from the first row, so sections that arrive after the
        // page shows (notes, the enhanced note) would push the title out of sight. While the
        // reader is at the top, keep the top in view.
        property bool atTop: true
        onContentYChanged: atTop = contentY <= originY + 0.5
        onOriginYChanged: if (atTop) positionViewAtBeginning()

        header: Column {
            id: sections
            x: 24
            width: list.width - 48
            spacing: 24
            topPadding: 24

            TitleHeader {
                width: parent.width
                title: root.controller.title
                startTimeText: root.controller.startTimeText
                meetingTypeName: root.controller.meetingTypeName
                PrivacyPulseView {
                    mode: "idle"
                }
                dateRowExtras: StatusBadge {
                    objectName: "statusBadge"
                    status: root.controller.status
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: AdaptiveColors.border
            }

            SectionCard {
                objectName: "summarySection"
                width: parent.width
                title: qsTr("AI Summary")
                icon: "sparkles"
                PlainText {
                    objectName: "summaryText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    // The fallback stands where the summary would, as data does.
                    text: root.controller.hasEnhancedNotes ? root.controller.summary : "Summary not available."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular16
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Fonts.sansRegular16.pixelSize * 1.2 + 4
                    color: AdaptiveColors.textPrimary
                }
            }

            SectionCard {
                objectName: "decisionsSection"
                width: parent.width
                title: qsTr("Key Decisions")
                icon: "checkmark.circle"
                Column {
                    width: parent.width
                    spacing: 8
                    PlainText {
                        objectName: "noDecisionsText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: root.controller.decisions.length === 0
                        text: qsTr("No decisions recorded.")
                        font: Fonts.sansRegular16
                        color: AdaptiveColors.textTertiary
                    }
                    Repeater {
                        model: root.controller.decisions
                        delegate: Row {
                            objectName: "decisionRow"
                            required property string modelData
                            required property int index
                            width: parent.width
                            spacing: 8
                            PlainText {
                                objectName: "decisionNumber"
                                width: 24
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("%1.").arg(Number(parent.index + 1).toLocaleString(Qt.locale(), "f", 0))
                                font: Fonts.sansSemiBold14
                                color: AdaptiveColors.accent
                            }
                            PlainText {
                                objectName: "decisionText"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                width: parent.width - 32
                                text: parent.modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Fonts.sansRegular16
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Fonts.sansRegular16.pixelSize * 1.2 + 4
                                color: AdaptiveColors.textPrimary
                            }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "actionItemsSection"
                width: parent.width
                title: qsTr("Action Items")
                icon: "list.bullet.clipboard"
                Column {
                    width: parent.width
                    spacing: 8
                    PlainText {
                        objectName: "noActionItemsText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: root.controller.actionItems.count === 0
                        text: qsTr("No action items.")
                        font: Fonts.sansRegular16
                        color: AdaptiveColors.textTertiary
                    }
                    Repeater {
                        model: root.controller.actionItems
                        delegate: ActionItemRow {
                            objectName: "actionItemRow"
                            required property string itemDescription
                            required property string itemSubtitle
                            required property bool isCompleted
                            width: parent.width
                            description: itemDescription
                            subtitle: itemSubtitle
                            completed: isCompleted
                        }
                    }
                }
            }

            SectionCard {
                objectName: "topicsSection"
                visible: root.controller.topics.length > 0
                width: parent.width
                title: qsTr("Topics")
                icon: "tag"
                // The chips wrap onto further lines within the card.
                FlowLayout {
                    id: topicChips
                    objectName: "topicChips"
                    width: parent.width
                    height: implicitHeight
                    spacing: 8
                    Repeater {
                        model: root.controller.topics
                        delegate: TopicChip {
                            required property string modelData
                            text: modelData
                            maximumWidth: topicChips.width
                        }
                    }
                }
            }

            NotesCard {
                width: parent.width
                visible: root.viewModel && root.viewModel.manualNotes.count > 0
                notes: root.viewModel ? root.viewModel.manualNotes : null
            }

            // The transcript card's top; its rows are the list's delegates below.
            Rectangle {
                objectName: "transcriptSection"
                width: parent.width
                height: transcriptHeading.height + 32
                color: AdaptiveColors.surface
                radius: 12
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 12
                    color: AdaptiveColors.surface
                }
                Row {
                    id: transcriptHeading
                    x: 16
                    y: 16
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Fonts.sansMedium14.pixelSize
                        height: width
                        name: "text.alignleft"
                        color: AdaptiveColors.green
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Transcript")
                        font: Fonts.sansSemiBold14
                        color: AdaptiveColors.textPrimary
                    }
                }
            }
        }

        delegate: Item {
            id: rowItem
            objectName: "completeTranscriptRow"
            required property string segmentText
            required property string speaker
            width: list.width
            height: rowContent.height + 8
            Rectangle {
                x: 24
                width: parent.width - 48
                height: parent.height
                color: AdaptiveColors.surface
            }
            Row {
                id: rowContent
                x: 40
                width: parent.width - 80
                spacing: 8
                PlainText {
                    id: speakerLabel
                    objectName: "transcriptSpeaker"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: rowItem.speaker !== ""
                    // A long name takes at most a third of the row and wraps there, so the
                    // segment's text always keeps its room inside the card.
                    width: Math.min(implicitWidth, rowContent.width / 3)
                    text: rowItem.speaker
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    font: Fonts.sansSemiBold14
                    color: AdaptiveColors.green
                }
                PlainText {
                    objectName: "transcriptText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: rowContent.width - (speakerLabel.visible ? speakerLabel.width + 8 : 0)
                    text: rowItem.segmentText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textPrimary
                }
            }
        }

        footer: Item {
            width: list.width
            height: cardBottom.height + 24 + 80
            Rectangle {
                id: cardBottom
                x: 24
                width: parent.width - 48
                height: noTranscript.visible ? noTranscript.height + 24 : 16
                color: AdaptiveColors.surface
                radius: 12
                Rectangle {
                    width: parent.width
                    height: 12
                    color: AdaptiveColors.surface
                }
                PlainText {
                    id: noTranscript
                    objectName: "noTranscriptText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: !root.controller.hasTranscript
                    x: 16
                    y: 8
                    width: parent.width - 32
                    text: qsTr("Transcript not available.")
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular16
                    color: AdaptiveColors.textTertiary
                }
            }
        }
    }

    Rectangle {
        id: divider
        width: root.width
        height: 1
        anchors.bottom: bar.top
        color: AdaptiveColors.border
    }

    NoteInputBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onSubmitted: if (root.controller.submitNote(root.newNoteContent)) root.newNoteContent = ""
    }

    Component.onCompleted: controller.pageShown("complete")
}
