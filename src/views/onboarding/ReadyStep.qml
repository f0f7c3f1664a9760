import QtQuick
import Lirra.Design
import Lirra.Views.Settings

// The last page before the main window.
Column {
    id: root
    objectName: "readyStep"
    spacing: 24
    // The Whisper model's download as it stands, still offered when it was not taken.
    property QtObject whisperModel: null
    // Said in place of the download when it failed (OnboardingModel.whisperModelNote): that the
    // model can be downloaded later, not the failure itself.
    property string whisperModelNote: ""

    SymbolImage {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Fonts.system48.pixelSize
        height: width
        name: "sparkles"
        color: AdaptiveColors.accent
    }
    PlainText {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("You're All Set")
        font: Fonts.serifRegular28
        color: AdaptiveColors.textPrimary
    }
    PlainText {
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Start recording meetings and let Lirra Notes capture, transcribe, and enhance your notes \u2014 all on this computer.")
        font: Fonts.sansRegular16
        color: AdaptiveColors.textSecondary
    }
    PlainText {
        objectName: "readyWhisperModelNote"
        visible: root.whisperModelNote !== ""
        x: 32
        width: root.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.whisperModelNote
        font: Fonts.sansRegular14
        color: AdaptiveColors.textSecondary
    }
    WhisperModelPanel {
        visible: root.whisperModelNote === ""
        x: 32
        width: root.width - 64
        download: root.whisperModel
    }
}
