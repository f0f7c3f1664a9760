import QtQuick
import QtQuick.Controls.Basic
import Lirra.Design
import Lirra.Views.Detail
import Lirra.Views.Recording

// The page of a recorded meeting without enhanced notes: the header, "Enhance with AI", the
// notes, a preview of the transcript (its first ten segments) and the note bar. A failed
// enhancement shows here with a retry until the user acts.
Rectangle {
    id: root
    objectName: "endedStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model
    property alias newNoteContent: bar.text

    color: AdaptiveColors.background

    Flickable {
        id: scroll
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: divider.top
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
                StatusBadge {
                    objectName: "statusBadge"
                    status: "completed"
                }
            }

            Rectangle {
                objectName: "enhanceCard"
                width: parent.width
                height: enhanceColumn.height + 32
                radius: 12
                color: AdaptiveColors.warningTint

                Column {
                    id: enhanceColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 16

                    AbstractButton {
                        id: enhanceButton
                        objectName: "enhanceButton"
                        width: parent.width
                        enabled: root.controller.canEnhance
                        text: qsTr("Enhance with AI")
                        Accessible.name: text
                        // The label's second part, then why the button is off (if it is).
                        Accessible.description: [onDevice.text, root.controller.enhanceBlockedReason].filter(t => t !== "").join("\n")
                        hoverEnabled: true
                        ToolTip.visible: hovered && root.controller.enhanceBlockedReason !== ""
                        ToolTip.text: root.controller.enhanceBlockedReason
                        ToolTip.delay: 300
                        contentItem: Rectangle {
                            implicitHeight: enhanceLabel.implicitHeight + 32
                            radius: 12
                            color: AdaptiveColors.accent
                            opacity: enhanceButton.enabled ? (enhanceButton.down ? 0.85 : 1) : 0.45
                            Row {
                                id: enhanceLabel
                                anchors.centerIn: parent
                                spacing: 8
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Fonts.sansSemiBold16.pixelSize
                                    height: width
                                    name: "sparkles"
                                    color: AdaptiveColors.textOnBrightFill
                                }
                                PlainText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: enhanceButton.text
                                    font: Fonts.sansSemiBold16
                                    color: AdaptiveColors.textOnBrightFill
                                }
                                PlainText {
                                    id: onDevice
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("(on-device)")
                                    font: Fonts.sansMedium12
                                    // Dimmer than the title, still readable on the fill.
                                    color: Qt.alpha(AdaptiveColors.textOnBrightFill, 0.85)
                                }
                            }
                        }
                        background: Item {
                            FocusRing {
                                control: enhanceButton
                                controlRadius: 12
                            }
                        }
                        onClicked: root.controller.enhance()
                    }

                    PlainText {
                        objectName: "enhanceBlockedReason"
                        visible: text !== ""
                        width: parent.width
                        text: root.controller.enhanceBlockedReason
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.textSecondary
                    }

                    PrivacyPulseView {
                        anchors.horizontalCenter: parent.horizontalCenter
                        mode: "processing"
                    }
                }
            }

            Rectangle {
                id: failure
                objectName: "enhancementFailure"
                visible: root.controller.enhancementFailure !== ""
                width: parent.width
                height: failureRow.height + 16
                radius: 8
                color: AdaptiveColors.redTint
                Accessible.role: Accessible.AlertMessage
                Accessible.name: failureText.text

                Row {
                    id: failureRow
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Fonts.sansRegular14.pixelSize
                        height: width
                        name: "exclamationmark.triangle.fill"
                        color: AdaptiveColors.red
                    }
                    PlainText {
                        id: failureText
                        objectName: "enhancementFailureText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - Fonts.sansRegular14.pixelSize - retry.width - dismiss.width - 24
                        text: root.controller.enhancementFailure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.red
                    }
                    AbstractButton {
                        id: retry
                        objectName: "retryEnhancementButton"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: root.controller.canEnhance
                        text: qsTr("Try Again")
                        Accessible.name: text
                        padding: 8
                        contentItem: Text {
                            text: retry.text
                            font: Fonts.sansSemiBold14
                            color: AdaptiveColors.red
                            opacity: retry.enabled ? 1 : 0.5
                        }
                        background: Item {
                            FocusRing {
                                control: retry
                                controlRadius: 6
                            }
                        }
                        onClicked: root.controller.enhance()
                    }
                    AbstractButton {
                        id: dismiss
                        objectName: "dismissEnhancementFailureButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Dismiss")
                        Accessible.name: text
                        padding: 8
                        contentItem: Text {
                            text: dismiss.text
                            font: Fonts.sansMedium14
                            color: AdaptiveColors.textSecondary
                        }
                        background: Item {
                            FocusRing {
                                control: dismiss
                                controlRadius: 6
                            }
                        }
                        onClicked: root.controller.dismissEnhancementFailure()
                    }
                }
            }

            NotesCard {
                width: parent.width
                visible: root.viewModel && root.viewModel.manualNotes.count > 0
                notes: root.viewModel ? root.viewModel.manualNotes : null
            }

            SectionCard {
                objectName: "transcriptCard"
                width: parent.width
                title: qsTr("Transcript")
                icon: "text.alignleft"

                Column {
                    width: parent.width
                    spacing: 8

                    PlainText {
                        objectName: "noTranscriptText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: root.controller.previewRows.count === 0
                        text: qsTr("No transcript recorded.")
                        font: Fonts.sansRegular14
                        color: AdaptiveColors.textTertiary
                    }
                    Repeater {
                        model: root.controller.previewRows
                        delegate: Column {
                            objectName: "transcriptRow"
                            required property string segmentText
                            required property string speaker
                            width: parent.width
                            spacing: 2
                            PlainText {
                                objectName: "transcriptSpeaker"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                visible: parent.speaker !== ""
                                width: parent.width
                                text: parent.speaker
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                font: Fonts.sansSemiBold14
                                color: AdaptiveColors.green
                            }
                            PlainText {
                                objectName: "transcriptText"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                width: parent.width
                                text: parent.segmentText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Fonts.sansRegular14
                                color: AdaptiveColors.textPrimary
                            }
                        }
                    }
                    PlainText {
                        objectName: "moreSegmentsText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: root.controller.moreSegments > 0
                        text: qsTr("+ %1 more segments").arg(root.controller.moreSegments)
                        font: Fonts.sansMedium12
                        color: AdaptiveColors.textTertiary
                    }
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

    Component.onCompleted: controller.pageShown("ended")
}
