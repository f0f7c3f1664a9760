import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.App

// An address the desktop could not open, for the user to copy (LinkMessage).
Window {
    id: window
    objectName: "linkMessageWindow"
    required property LinkMessage linkMessage

    title: linkMessage.title
    width: 460
    height: column.implicitHeight + 48
    minimumWidth: 360
    minimumHeight: column.implicitHeight + 48
    flags: Qt.Dialog
    color: AdaptiveColors.background
    onClosing: (close) => { close.accepted = false; window.linkMessage.close() }
    // Return presses the focused button, else "Copy"; Escape closes.
    DialogKeys.defaultButton: copyButton
    DialogKeys.onEscapePressed: window.linkMessage.close()
    // Each showing starts on "Copy" (LinkMessage shows its ring once the window is active).
    function focusCopy() { copyButton.forceActiveFocus() }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: window.width - 48
        spacing: 12

        PlainText {
            objectName: "linkMessageTitle"
            Layout.fillWidth: true
            text: window.linkMessage.title
            wrapMode: Text.Wrap
            font: Fonts.sansSemiBold16
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.Heading
        }
        PlainText {
            objectName: "linkMessageText"
            Layout.fillWidth: true
            text: window.linkMessage.message
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }
        // The address, selectable: a part of it can be copied too.
        PlainTextField {
            id: addressField
            objectName: "linkAddressField"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            text: window.linkMessage.address
            Accessible.name: qsTr("Address")
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
            selectionColor: Qt.alpha(AdaptiveColors.accent, 0.35)
            selectedTextColor: AdaptiveColors.textPrimary
            leftPadding: 10; rightPadding: 10; topPadding: 8; bottomPadding: 8
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.surface
                border.width: addressField.activeFocus ? 2 : 1
                border.color: addressField.activeFocus ? AdaptiveColors.accent : AdaptiveColors.border
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            PlainText {
                objectName: "linkCopiedText"
                Layout.fillWidth: true
                visible: window.linkMessage.copied
                text: qsTr("Copied to the clipboard.")
                font: Fonts.sansRegular14
                color: AdaptiveColors.textSecondary
            }
            Item { Layout.fillWidth: !window.linkMessage.copied }
            DialogButton {
                objectName: "linkMessageCloseButton"
                text: qsTr("Close")
                onClicked: window.linkMessage.close()
            }
            DialogButton {
                id: copyButton
                objectName: "linkMessageCopyButton"
                text: qsTr("Copy")
                prominent: true
                focus: true
                onClicked: window.linkMessage.copy()
            }
        }
    }
}
