import QtQuick
import Lirra.Design
import Lirra.Views.Onboarding

// The first page: the app's icon, its name and what runs on this computer.
Column {
    id: root
    objectName: "welcomeStep"
    spacing: 24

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
        text: qsTr("Two transcription engines run here; choose one in Settings. The system recogniser (PocketSphinx, US English) is light but far less accurate: on synthetic test speech it gets about three words in four wrong. Whisper also runs on this machine, is much more accurate, and downloads its model of about 78 MB on first use.")
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
    }
}
