import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

// A row with a switch. The switch writes only when the user toggles it (`toggled`), so showing
// the window never stores a value.
SettingsRow {
    id: toggle
    required property string title
    property string subtitle
    property bool checked
    signal toggled(bool value)
    objectName: "settingsToggle_" + title.replace(/ /g, "_")

    PlainText {
        text: toggle.title
        font: Fonts.sansMedium16
        color: AdaptiveColors.textPrimary
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    PlainText {
        text: toggle.subtitle
        visible: text !== ""
        font: Fonts.sansMedium12
        color: AdaptiveColors.textTertiary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    trailing: SettingsSwitch {
        objectName: toggle.objectName + "_switch"
        checked: toggle.checked
        Accessible.name: toggle.title
        Accessible.description: toggle.subtitle
        onToggled: toggle.toggled(checked)
    }
}
