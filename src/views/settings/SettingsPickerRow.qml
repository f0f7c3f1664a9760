import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings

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
        // As wide as its longest label, so that no choice is cut.
        implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
        implicitWidth: Math.max(200, implicitContentWidth + leftPadding + rightPadding)
        model: picker.options
        textRole: "label"
        valueRole: "value"
        // Recomputed from the options and the stored value (indexOfValue() is not re-evaluated
        // when the model arrives after the value).
        currentIndex: picker.options.findIndex(o => o.value === picker.value)
        displayText: currentIndex < 0 ? "" : picker.options[currentIndex].label
        Accessible.name: picker.title
        onActivated: (index) => picker.picked(valueAt(index))
    }
}
