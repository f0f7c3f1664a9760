import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design

// A row with a menu of options ({value, label}). A stored value that matches no option shows
// nothing selected and stays stored until the user picks one; picking writes through
// `activated`, never on a programmatic change.
SettingsRow {
    id: picker
    required property string title
    property var options: []
    property var value
    signal picked(var value)
    objectName: "settingsPicker_" + title.replace(/ /g, "_")

    Text {
        text: picker.title
        font: Fonts.sansMedium16
        color: AdaptiveColors.textPrimary
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    trailing: ComboBox {
        objectName: picker.objectName + "_menu"
        width: Math.min(200, implicitWidth)
        model: picker.options
        textRole: "label"
        valueRole: "value"
        currentIndex: indexOfValue(picker.value)
        displayText: currentIndex < 0 ? "" : currentText
        Accessible.name: picker.title
        onActivated: (index) => picker.picked(valueAt(index))
    }
}
