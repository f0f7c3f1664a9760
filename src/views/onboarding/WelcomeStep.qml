import QtQuick
import Lirra.Design
import Lirra.Views.Onboarding
import Lirra.Views.Settings

// The first page: the app's icon, its name and what runs on this computer.
Column {
    id: root
    objectName: "welcomeStep"
    spacing: 24
    // The Whisper model's download, offered here at once (a WhisperModelDownload).
    property QtObject whisperModel: null

    AppIconImage {
        objectName: "welcomeAppIcon"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 80
        height: 80
        radius: 12
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Lirra Notes app icon")
    }
    PlainText {
        objectName: "welcomeTitle"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Welcome to Lirra Notes")
        font: Fonts.serifRegular28
        color: AdaptiveColors.textPrimary
    }
    PlainText {
        objectName: "welcomeParagraph"
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Your privacy-first AI meeting assistant. All processing happens on this computer \u2014 nothing ever leaves it.")
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
    }
    PlainText {
        objectName: "welcomeEnginesParagraph"
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Transcripts are made on this computer. Whisper is accurate and needs a one-time download of about 78 MB; until it is here, PocketSphinx works offline at once (US English only, much less accurate).")
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    WhisperModelPanel {
        x: 32
        width: root.width - 64
        download: root.whisperModel
    }
}
