import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design

// The Whisper model on this computer: the download offer with its size, then a progress bar with
// the bytes and the time left and Cancel, a failure with Try Again, or the model in place. The
// settings and the first start show the same download (`download` is the app's one
// WhisperModelDownload).
ColumnLayout {
    id: panel
    objectName: "whisperModelPanel"
    property QtObject download: null
    readonly property bool missing: !!download && !download.ready && !download.downloading && !download.failed
                                    && !download.checking
    spacing: 8

    Button {
        id: start
        objectName: "downloadWhisperModelButton"
        visible: panel.missing
        text: qsTr("Download Whisper model (%1)").arg(panel.download ? panel.download.sizeText : "")
        Accessible.name: text
        leftPadding: 16; rightPadding: 16; topPadding: 6; bottomPadding: 6
        contentItem: Text {
            text: start.text
            font: Fonts.sansMedium14
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: AdaptiveColors.buttonFill
            opacity: start.down ? 0.85 : 1
            FocusRing {
                control: start
                controlRadius: 8
            }
        }
        onClicked: panel.download.download()
    }

    ProgressBar {
        id: bar
        objectName: "whisperModelProgressBar"
        visible: !!panel.download && panel.download.downloading
        Layout.fillWidth: true
        from: 0
        to: 1
        value: panel.download ? panel.download.progress : 0
        Accessible.name: qsTr("Whisper model download")
        background: Rectangle {
            implicitHeight: 6
            radius: 3
            color: AdaptiveColors.border
        }
        contentItem: Item {
            implicitHeight: 6
            Rectangle {
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: 3
                color: AdaptiveColors.accent
            }
        }
    }

    RowLayout {
        visible: !!panel.download && (panel.download.downloading || panel.download.failed || panel.download.ready)
        Layout.fillWidth: true
        spacing: 12

        Label {
            id: status
            objectName: "whisperModelStatus"
            Layout.fillWidth: true
            text: !panel.download ? ""
                  : panel.download.downloading ? panel.download.progressText
                  : panel.download.failed ? panel.download.failureText
                  : qsTr("The Whisper model is on this computer.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansMedium12
            color: panel.download && panel.download.failed ? AdaptiveColors.red : AdaptiveColors.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Button {
            id: action
            objectName: panel.download && panel.download.failed ? "retryWhisperModelButton" : "cancelWhisperModelButton"
            visible: !!panel.download && (panel.download.downloading || panel.download.failed)
            text: panel.download && panel.download.failed ? qsTr("Try Again") : qsTr("Cancel")
            Accessible.name: text
            leftPadding: 12; rightPadding: 12; topPadding: 4; bottomPadding: 4
            contentItem: Text {
                text: action.text
                font: Fonts.sansMedium14
                color: AdaptiveColors.textPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.surface
                border.color: AdaptiveColors.border
                border.width: 1
                FocusRing {
                    control: action
                    controlRadius: 8
                }
            }
            onClicked: panel.download.failed ? panel.download.download() : panel.download.cancel()
        }
    }
}
