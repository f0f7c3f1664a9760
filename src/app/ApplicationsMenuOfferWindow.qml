import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.App

// Asked once per location by a copy of the app that is not installed: add this copy to the
// applications menu? Shown before the main window.
Window {
    id: window
    objectName: "applicationsMenuOffer"
    required property ApplicationsMenuOffer offer

    title: qsTr("Lirra Notes")
    width: 440
    height: column.implicitHeight + 48
    minimumWidth: 440
    maximumWidth: 440
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    x: Screen.virtualX + (Screen.width - width) / 2
    y: Screen.virtualY + (Screen.height - height) / 3
    color: AdaptiveColors.background

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            spacing: 12
            Image {
                source: "qrc:/icons/com.taldrix.lirra-notes.svg"
                sourceSize: Qt.size(48, 48)
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Accessible.ignored: true
            }
            Text {
                objectName: "applicationsMenuOfferTitle"
                Layout.fillWidth: true
                text: qsTr("Add Lirra Notes to the applications menu?")
                wrapMode: Text.Wrap
                font: Fonts.sansSemiBold16
                color: AdaptiveColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Text {
            objectName: "applicationsMenuOfferMessage"
            Layout.fillWidth: true
            text: qsTr("This copy of Lirra Notes is not installed. An entry in your applications menu lets you start it like your other apps. It will start this copy:")
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
            Accessible.name: text
        }
        Text {
            objectName: "applicationsMenuOfferLocation"
            Layout.fillWidth: true
            text: window.offer.location
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Fonts.monoLight12
            color: AdaptiveColors.textSecondary
            Accessible.name: text
        }
        Text {
            id: error
            objectName: "applicationsMenuOfferError"
            Layout.fillWidth: true
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansRegular14
            color: AdaptiveColors.red
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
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
    // Return answers with the default button, Escape with "Not Now".
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: addButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: window.offer.notNow()
    }
}
