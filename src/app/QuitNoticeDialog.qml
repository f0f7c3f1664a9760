import QtQuick
import QtQuick.Controls
import Lirra.Design

// Said the first time the main window is closed where no tray can bring it back: closing it
// quits the app. "Quit" quits; "Keep Open" (or Escape) keeps the window.
Dialog {
    id: root
    objectName: "quitNoticeDialog"
    signal quitChosen()

    title: qsTr("Closing the window quits Lirra Notes")
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 440, 440)
    modal: true
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: AdaptiveColors.cardBackground
        radius: 12
        border.color: AdaptiveColors.border
    }
    header: Label {
        objectName: "quitNoticeTitle"
        text: root.title
        padding: 20
        bottomPadding: 0
        wrapMode: Text.Wrap
        font: Fonts.sansSemiBold16
        color: AdaptiveColors.textPrimary
    }

    Label {
        objectName: "quitNoticeText"
        width: root.availableWidth
        text: qsTr("This desktop shows no tray icons, so nothing could bring the window back: closing it ends "
                   + "Lirra Notes. This is said only once.")
        wrapMode: Text.Wrap
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
    }

    footer: DialogButtonBox {
        objectName: "quitNoticeButtons"
        alignment: Qt.AlignRight
        background: null
        Button {
            objectName: "quitNoticeKeepOpen"
            text: qsTr("Keep Open")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "quitNoticeQuit"
            text: qsTr("Quit")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: root.quitChosen()
}
