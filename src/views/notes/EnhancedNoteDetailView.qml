import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Common
import Lirra.Views.Notes

// The read-only page of one enhanced note: the meeting's title, when the note was generated,
// and the summary, key decisions, action items and topics the local language model wrote.
// Everything shown is data, drawn as plain text; nothing on the page can be edited.
Rectangle {
    id: root
    objectName: "enhancedNoteDetailView"
    required property NotesViewModel viewModel
    property string itemId
    readonly property alias detail: detail

    color: AdaptiveColors.background

    EnhancedNoteDetailModel {
        id: detail
        viewModel: root.viewModel
        itemId: root.itemId
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            x: 24
            width: scroll.availableWidth - 48
            topPadding: 24
            bottomPadding: 48 + 24
            spacing: 24

            Column {
                width: parent.width
                spacing: 8
                Row {
                    width: parent.width
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        name: "sparkles"
                        color: AdaptiveColors.accent
                    }
                    PlainText {
                        objectName: "enhancedDetailTitle"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width - 24
                        text: detail.meetingTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Fonts.serifRegular28
                        color: AdaptiveColors.textPrimary
                    }
                }
                Row {
                    spacing: 16
                    PlainText {
                        objectName: "enhancedDetailDate"
                        anchors.verticalCenter: parent.verticalCenter
                        text: detail.generatedAtText
                        textFormat: Text.PlainText
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.textSecondary
                    }
                    Rectangle {
                        objectName: "aiEnhancedBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: badgeRow.implicitWidth + 16
                        implicitHeight: badgeRow.implicitHeight + 4
                        radius: 4
                        color: AdaptiveColors.warningTint
                        Row {
                            id: badgeRow
                            x: 8
                            y: 2
                            spacing: 2
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                name: "cpu"
                                color: AdaptiveColors.accent
                            }
                            PlainText {
                                text: qsTr("AI Enhanced")
                                font: Fonts.sansMedium12
                                color: AdaptiveColors.accent
                            }
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: AdaptiveColors.border
            }

            SectionCard {
                objectName: "summaryCard"
                width: parent.width
                title: qsTr("AI Summary")
                icon: "sparkles"
                PlainText {
                    objectName: "enhancedDetailSummary"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    text: detail.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Fonts.sansRegular16.pixelSize + 8
                    font: Fonts.sansRegular16
                    color: AdaptiveColors.textPrimary
                }
            }

            SectionCard {
                objectName: "decisionsCard"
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
                        visible: detail.decisions.length === 0
                        text: qsTr("No decisions recorded.")
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.textTertiary
                    }
                    Repeater {
                        model: detail.decisions
                        delegate: Row {
                            objectName: "decisionRow"
                            required property int index
                            required property string modelData
                            width: parent.width
                            spacing: 8
                            PlainText {
                                width: 24
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("%1.").arg(parent.index + 1)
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
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Fonts.sansRegular16.pixelSize + 8
                                font: Fonts.sansRegular16
                                color: AdaptiveColors.textPrimary
                            }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "actionItemsCard"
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
                        visible: detail.actionItems.length === 0
                        text: qsTr("No action items.")
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.textTertiary
                    }
                    Repeater {
                        model: detail.actionItems
                        delegate: Row {
                            objectName: "actionItemRow"
                            required property var modelData
                            width: parent.width
                            spacing: 8
                            SymbolImage {
                                objectName: modelData.isCompleted ? "actionItemDone" : "actionItemOpen"
                                width: 14
                                height: 14
                                y: 2
                                name: modelData.isCompleted ? "checkmark.circle.fill" : "circle"
                                color: modelData.isCompleted ? AdaptiveColors.statusGreen : AdaptiveColors.textTertiary
                                Accessible.name: modelData.isCompleted ? qsTr("Done") : qsTr("Open")
                            }
                            Column {
                                width: parent.width - 22
                                spacing: 2
                                PlainText {
                                    objectName: "actionItemDescription"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    width: parent.width
                                    text: modelData.description
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.family: Fonts.sansRegular14.family
                                    font.pixelSize: Fonts.sansRegular14.pixelSize
                                    font.strikeout: modelData.isCompleted
                                    color: AdaptiveColors.textPrimary
                                }
                                Row {
                                    spacing: 8
                                    visible: modelData.assignee !== "" || modelData.dueDateText !== ""
                                    PlainText {
                                        objectName: "actionItemAssignee"
                                        visible: modelData.assignee !== ""
                                        text: modelData.assignee
                                        textFormat: Text.PlainText
                                        font: Fonts.sansMedium12
                                        color: AdaptiveColors.green
                                    }
                                    PlainText {
                                        objectName: "actionItemDueDate"
                                        visible: modelData.dueDateText !== ""
                                        text: modelData.dueDateText
                                        textFormat: Text.PlainText
                                        font: Fonts.sansMedium12
                                        color: AdaptiveColors.textTertiary
                                    }
                                }
                            }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "topicsCard"
                visible: detail.topics.length > 0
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
                        model: detail.topics
                        delegate: TopicChip {
                            required property string modelData
                            text: modelData
                            maximumWidth: topicChips.width
                        }
                    }
                }
            }
        }
    }
}
