import QtQuick
import Lirra.Design
import Lirra.Views.Common

// The row of one enhanced note in the library: the meeting's title, the start of the summary,
// badges for the action items and up to two topics (with the count of the others), and when
// it was generated. Accent tint and outline while selected; grows a little under the pointer.
Item {
    id: root

    property string meetingTitle
    property string preview
    property int actionItemCount: 0
    property var topics: []
    property int topicOverflow: 0
    property string relativeDate
    property bool isSelected: false
    property bool tappable: true
    readonly property bool hovered: hover.hovered
    // What the card shows besides its title, for the row's accessible description (a screen
    // reader says a row's name and description, not the texts drawn inside it).
    readonly property string accessibleDetails: [preview,
                                                 actionItemCount > 0 ? qsTr("%n action item(s)", "", actionItemCount) : "",
                                                 topics.join(", "),
                                                 topicOverflow > 0 ? qsTr("+%1 more").arg(topicOverflow) : "",
                                                 relativeDate].filter(t => t !== "").join("\n")
    signal tapped()

    implicitWidth: 260
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: card
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        radius: 12
        color: "black"
        opacity: root.hovered ? 0.08 : 0
        scale: card.scale
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        // The tint over the column's background, made opaque so the hover shadow stays beneath.
        color: root.isSelected ? Qt.tint(AdaptiveColors.background, Qt.rgba(AdaptiveColors.accent.r, AdaptiveColors.accent.g, AdaptiveColors.accent.b, 0.08))
                               : AdaptiveColors.cardBackground
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        border.width: root.isSelected ? 1.5 : 0.5
        border.color: root.isSelected ? Qt.rgba(AdaptiveColors.accent.r, AdaptiveColors.accent.g, AdaptiveColors.accent.b, 0.3)
                                      : AdaptiveColors.border
        scale: root.hovered ? 1.01 : 1.0
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            Row {
                width: parent.width
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: "sparkles"
                    color: AdaptiveColors.accent
                }
                PlainText {
                    objectName: "enhancedNoteTitle"
                    width: parent.width - 14
                    text: root.meetingTitle
                    textFormat: Text.PlainText
                    font: Fonts.sansSemiBold14
                    color: AdaptiveColors.textPrimary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            PlainText {
                objectName: "enhancedNotePreview"
                width: parent.width
                text: root.preview
                textFormat: Text.PlainText
                font: Fonts.sansRegular14
                color: AdaptiveColors.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item {
                width: parent.width
                height: Math.max(badges.height, date.implicitHeight)

                FlowLayout {
                    id: badges
                    objectName: "enhancedNoteBadges"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    width: Math.max(0, parent.width - date.implicitWidth - 8)
                    height: implicitHeight
                    spacing: 4

                    Rectangle {
                        objectName: "actionItemBadge"
                        visible: root.actionItemCount > 0
                        implicitWidth: badgeRow.implicitWidth + 8
                        implicitHeight: badgeRow.implicitHeight + 4
                        radius: 4
                        color: Qt.rgba(AdaptiveColors.green.r, AdaptiveColors.green.g, AdaptiveColors.green.b, 0.1)
                        Row {
                            id: badgeRow
                            x: 4
                            y: 2
                            spacing: 2
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                name: "checklist"
                                color: AdaptiveColors.green
                            }
                            PlainText {
                                text: root.actionItemCount
                                font: Fonts.sansSemiBold10
                                color: AdaptiveColors.green
                            }
                        }
                    }
                    Repeater {
                        model: root.topics
                        // Never wider than the badge area, so a long topic elides before the
                        // date instead of running under it; its whole text stays its name.
                        delegate: Rectangle {
                            objectName: "topicChip"
                            required property string modelData
                            implicitWidth: Math.min(chipText.implicitWidth, Math.max(0, badges.width - 8)) + 8
                            implicitHeight: chipText.implicitHeight + 4
                            radius: 4
                            color: AdaptiveColors.surface
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                            PlainText {
                                id: chipText
                                x: 4
                                y: 2
                                width: parent.width - 8
                                text: parent.modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Fonts.sansSemiBold10
                                color: AdaptiveColors.textTertiary
                            }
                        }
                    }
                    PlainText {
                        objectName: "topicOverflow"
                        visible: root.topicOverflow > 0
                        text: "+" + root.topicOverflow
                        font: Fonts.sansSemiBold10
                        color: AdaptiveColors.textTertiary
                    }
                }
                PlainText {
                    id: date
                    objectName: "enhancedNoteRelativeDate"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: root.relativeDate
                    textFormat: Text.PlainText
                    font: Fonts.sansMedium12
                    color: AdaptiveColors.textTertiary
                }
            }
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
