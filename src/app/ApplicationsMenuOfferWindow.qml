import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.App

// Asked once per location by a copy of the app that is not installed: add this copy to the
// applications menu? Shown before the main window.
Window {
    id: window
    objectName: "applicationsMenuOffer"
    required property ApplicationsMenuOffer offer

    title: qsTr("Lirra Notes")
    // Tall enough for everything it says, known as soon as it is built (a Column lays out at
    // once, where a layout waits for the first frame): a window manager that maps it at its
    // first size still shows the buttons. Placed by the app, centred where the main window is.
    width: 440
    height: column.implicitHeight + 48
    minimumWidth: 440
    minimumHeight: column.implicitHeight + 48
    flags: Qt.Dialog
    color: AdaptiveColors.background
    // Return presses the focused button, else "Add to Menu"; Escape answers "Not Now".
    DialogKeys.defaultButton: addButton
    DialogKeys.onEscapePressed: window.offer.notNow()

    Column {
        id: column
        x: 24
        y: 24
        width: window.width - 48
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/icons/com.taldrix.lirra-notes.svg"
                sourceSize: Qt.size(48, 48)
                width: 48
                height: 48
                Accessible.ignored: true
            }
            PlainText {
                objectName: "applicationsMenuOfferTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 60
                text: qsTr("Add Lirra Notes to the applications menu?")
                wrapMode: Text.Wrap
                font: Fonts.sansSemiBold16
                color: AdaptiveColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        PlainText {
            objectName: "applicationsMenuOfferMessage"
            width: parent.width
            text: qsTr("This copy of Lirra Notes is not installed. An entry in your applications menu lets you start it like your other apps. It will start this copy:")
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
            Accessible.name: text
        }
        PlainText {
            objectName: "applicationsMenuOfferLocation"
            width: parent.width
            text: window.offer.location
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Fonts.monoLight12
            // The light face draws paler than its colour: the muted colours do not read in it.
            color: AdaptiveColors.textPrimary
            Accessible.name: text
        }
        PlainText {
            id: error
            objectName: "applicationsMenuOfferError"
            width: parent.width
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { width: 1; height: 8 }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "applicationsMenuOfferNotNow"
                text: qsTr("Not Now")
                Accessible.name: text
                onClicked: window.offer.notNow()
            }
            Button {
                id: addButton
                objectName: "applicationsMenuOfferAdd"
                text: qsTr("Add to Menu")
                highlighted: true
                focus: true
                Accessible.name: text
                onClicked: {
                    if (!window.offer.addToMenu())
                        error.text = window.offer.lastError()
                }
            }
        }
    }
}
