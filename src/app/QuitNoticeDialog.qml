import QtQuick
import QtQuick.Controls
import Lirra.Design

// Said the first time the main window is closed where no tray can bring it back: closing it
// quits the app. "Quit" (or Return) quits; "Keep Open" (or Escape) keeps the window.
Dialog {
    id: root
    objectName: "quitNoticeDialog"
    signal quitChosen()

    title: qsTr("Closing the window quits Lirra Notes")
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 440
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    DialogKeys.defaultButton: quitButton
    padding: 20

    background: Rectangle {
        color: AdaptiveColors.cardBackground
        radius: 12
        border.color: AdaptiveColors.border
    }

    header: PlainText {
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        text: root.title
        wrapMode: Text.Wrap
        font: Fonts.sansSemiBold16
        color: AdaptiveColors.textPrimary
        Accessible.role: Accessible.Heading
    }

    contentItem: Label {
        objectName: "quitNoticeText"
        text: qsTr("This desktop shows no tray icons, so nothing could bring the window back: closing it ends "
                   + "Lirra Notes. This is said only once.")
        wrapMode: Text.Wrap
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 20
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            spacing: 8
            DialogButton {
                objectName: "quitNoticeKeepOpen"
                text: qsTr("Keep Open")
                onClicked: root.reject()
            }
            DialogButton {
                id: quitButton
                objectName: "quitNoticeQuit"
                text: qsTr("Quit")
                prominent: true
                onClicked: root.accept()
            }
        }
    }
    onAccepted: root.quitChosen()
}
