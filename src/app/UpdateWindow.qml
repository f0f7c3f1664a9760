import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.App

// The updater's window; its page follows UpdateDialogs.page.
Window {
    id: window
    objectName: "updateWindow"
    required property UpdateDialogs dialogs

    title: qsTr("Software Update")
    width: 520
    height: Math.max(180, column.implicitHeight + 48)
    minimumWidth: 420
    minimumHeight: 160
    flags: Qt.Dialog
    color: AdaptiveColors.background
    onClosing: (close) => { close.accepted = false; window.dialogs.close() }
    // Return presses the focused button, else the page's highlighted one; Escape closes as the
    // title bar does.
    DialogKeys.defaultButton: installButton.visible ? installButton : okButton
    DialogKeys.onEscapePressed: window.dialogs.close()

    readonly property string page: dialogs.page

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Image {
                source: "qrc:/icons/com.taldrix.lirra-notes.svg"
                sourceSize: Qt.size(56, 56)
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                Layout.alignment: Qt.AlignTop
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                PlainText {
                    objectName: "updateTitle"
                    Layout.fillWidth: true
                    text: window.dialogs.title
                    wrapMode: Text.Wrap
                    font: Fonts.sansSemiBold16
                    color: AdaptiveColors.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PlainText {
                    objectName: "updateMessage"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: window.dialogs.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular14
                    color: window.page === "error" ? AdaptiveColors.red : AdaptiveColors.textSecondary
                    Accessible.role: window.page === "error" ? Accessible.AlertMessage : Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // The release notes: plain text, never rendered as a page.
        ScrollView {
            objectName: "updateReleaseNotes"
            visible: window.page === "found" && window.dialogs.releaseNotes !== ""
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            // The notes wrap to the view's width; without this their width and wrapping feed
            // each other (a binding loop).
            contentWidth: availableWidth
            TextArea {
                readOnly: true
                text: window.dialogs.releaseNotes
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: Fonts.sansRegular14
                color: AdaptiveColors.textPrimary
                background: Rectangle { color: AdaptiveColors.cardBackground; radius: 8; border.color: AdaptiveColors.border }
                Accessible.name: qsTr("Release notes")
            }
        }

        ProgressBar {
            objectName: "updateProgress"
            visible: window.page === "checking" || window.page === "downloading" || window.page === "installing"
            Layout.fillWidth: true
            indeterminate: window.page !== "downloading" || window.dialogs.progress < 0
            value: Math.max(0, window.dialogs.progress)
            Accessible.name: window.page === "downloading" ? window.dialogs.progressText : window.dialogs.title
        }
        PlainText {
            objectName: "updateProgressText"
            visible: window.page === "downloading"
            text: window.dialogs.progressText
            font: Fonts.sansRegular14
            color: AdaptiveColors.textSecondary
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Button {
                objectName: "skipThisVersionButton"
                visible: window.page === "found"
                text: qsTr("Skip This Version")
                Accessible.name: text
                onClicked: window.dialogs.skip()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "remindMeLaterButton"
                visible: window.page === "found"
                text: qsTr("Remind Me Later")
                Accessible.name: text
                onClicked: window.dialogs.remindLater()
            }
            Button {
                id: installButton
                objectName: "installUpdateButton"
                visible: window.page === "found" || window.page === "elsewhere"
                highlighted: true
                text: window.dialogs.notifyOnly ? qsTr("Open Release Page") : qsTr("Install Update")
                Accessible.name: text
                onClicked: window.dialogs.install()
            }
            Button {
                objectName: "updateCancelButton"
                visible: window.page === "checking" || window.page === "downloading"
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: window.dialogs.cancel()
            }
            Button {
                id: okButton
                objectName: "updateOkButton"
                visible: window.page === "upToDate" || window.page === "error" || window.page === "deferred"
                         || window.page === "elsewhere"
                // Beside "Open Release Page", the plain answer is not the highlighted one.
                highlighted: window.page !== "elsewhere"
                text: qsTr("OK")
                Accessible.name: text
                onClicked: window.dialogs.close()
            }
        }
    }
}
