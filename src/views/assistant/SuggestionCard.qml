import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design

// One stored rule in the assistant panel: what it does, the pattern that triggers it, and
// Dismiss and Accept, which call `dismissed` and `accepted` (the panel acts on them).
Item {
    id: root

    property string ruleDescription
    property string triggerPattern
    signal accepted()
    signal dismissed()

    implicitWidth: 400
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        x: 24
        width: parent.width - 48
        implicitHeight: column.implicitHeight + 32
        height: implicitHeight
        radius: 12
        color: AdaptiveColors.surface

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            PlainText {
                objectName: "suggestionDescription"
                Layout.fillWidth: true
                text: root.ruleDescription
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansRegular14
                color: AdaptiveColors.textPrimary
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                PlainText {
                    objectName: "suggestionPattern"
                    Layout.fillWidth: true
                    text: qsTr("Pattern: ") + root.triggerPattern
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.sansMedium12
                    color: AdaptiveColors.textTertiary
                }
                AbstractButton {
                    id: dismiss
                    objectName: "dismissSuggestionButton"
                    text: qsTr("Dismiss")
                    // Several cards show the same two buttons: the name says which suggestion.
                    Accessible.name: qsTr("Dismiss: %1").arg(root.ruleDescription)
                    implicitWidth: dismissText.implicitWidth + 16
                    implicitHeight: dismissText.implicitHeight + 8
                    onClicked: root.dismissed()
                    background: Rectangle {
                        radius: 4
                        color: AdaptiveColors.surface
                        border.width: 0.5
                        border.color: AdaptiveColors.border
                    }
                    contentItem: Text {
                        id: dismissText
                        text: dismiss.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Fonts.sansMedium12
                        color: AdaptiveColors.textSecondary
                    }
                }
                AbstractButton {
                    id: accept
                    objectName: "acceptSuggestionButton"
                    text: qsTr("Accept")
                    // Several cards show the same two buttons: the name says which suggestion.
                    Accessible.name: qsTr("Accept: %1").arg(root.ruleDescription)
                    implicitWidth: acceptText.implicitWidth + 16
                    implicitHeight: acceptText.implicitHeight + 8
                    onClicked: root.accepted()
                    background: Rectangle {
                        radius: 4
                        color: AdaptiveColors.buttonFill
                    }
                    contentItem: Text {
                        id: acceptText
                        text: accept.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: Fonts.sansSemiBold12
                        color: AdaptiveColors.white
                    }
                }
            }
        }
    }
}
