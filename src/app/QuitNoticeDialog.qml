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
    width: 440
    modal: true
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok | Dialog.Cancel

    background: Rectangle {
        color: AdaptiveColors.cardBackground
        radius: 12
        border.color: AdaptiveColors.border
    }

    contentItem: Label {
        objectName: "quitNoticeText"
        text: qsTr("This desktop shows no tray icons, so nothing could bring the window back: closing it ends "
                   + "Lirra Notes. This is said only once.")
        wrapMode: Text.Wrap
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
    }

    Component.onCompleted: {
        standardButton(Dialog.Ok).text = qsTr("Quit")
        standardButton(Dialog.Ok).objectName = "quitNoticeQuit"
        standardButton(Dialog.Cancel).text = qsTr("Keep Open")
        standardButton(Dialog.Cancel).objectName = "quitNoticeKeepOpen"
    }
    onAccepted: root.quitChosen()
}
