import QtQuick
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// A read-only row: title and value.
SettingsRow {
    id: info
    required property string title
    property string value

    PlainText {
        text: info.title
        font: Fonts.sansRegular16
        color: AdaptiveColors.textPrimary
        Layout.fillWidth: true
        Accessible.name: info.title + ": " + info.value
    }
    trailing: PlainText {
        text: info.value
        textFormat: Text.PlainText
        font: Fonts.sansRegular16
        color: AdaptiveColors.textTertiary
        horizontalAlignment: Text.AlignRight
    }
}
