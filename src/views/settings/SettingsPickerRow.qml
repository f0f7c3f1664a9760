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

    // The title shows whole: it wraps beside the menu rather than being cut.
    PlainText {
        objectName: picker.objectName + "_title"
        text: picker.title
        font: Fonts.sansMedium16
        color: AdaptiveColors.textPrimary
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    trailing: ComboBox {
        id: menu
        objectName: picker.objectName + "_menu"
        // As wide as its longest label, so that no choice is cut (within the row: a label
        // wider still ends in an ellipsis, below). The box's own widest-text measure needs a
        // text field inside; this one draws a plain text.
        implicitWidth: Math.max(200, Math.min(widestLabelWidth + valueText.leftPadding + valueText.rightPadding
                                              + leftPadding + rightPadding,
                                              picker.width > 0 ? picker.width * 0.6 : Number.POSITIVE_INFINITY))
        readonly property real widestLabelWidth: picker.options.reduce((w, o) => Math.max(w, Math.ceil(labelMetrics.advanceWidth(o.label))), 0)
        FontMetrics {
            id: labelMetrics
            font: Fonts.sansMedium14
        }
        model: picker.options
        textRole: "label"
        valueRole: "value"
        // Recomputed from the options and the stored value (indexOfValue() is not re-evaluated
        // when the model arrives after the value).
        currentIndex: picker.options.findIndex(o => o.value === picker.value)
        displayText: currentIndex < 0 ? "" : picker.options[currentIndex].label
        Accessible.name: picker.title
        Accessible.description: displayText
        onActivated: (index) => picker.picked(valueAt(index))

        // The chosen label ends in an ellipsis when it is wider than the menu; the whole label
        // shows in a tooltip, in the open list and in the menu's accessible description.
        contentItem: Text {
            id: valueText
            objectName: picker.objectName + "_value"
            leftPadding: 10
            // The box's right padding already keeps the arrow clear.
            rightPadding: 4
            text: menu.displayText
            textFormat: Text.PlainText
            font: Fonts.sansMedium14
            color: AdaptiveColors.textPrimary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        // Its own colours, whatever the window's palette: the field and its arrow stand out
        // from the card in both themes.
        palette.dark: AdaptiveColors.textSecondary
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 36
            radius: 6
            color: AdaptiveColors.cardBackground
            border.width: 1
            border.color: AdaptiveColors.textTertiary
            FocusRing {
                control: menu
                controlRadius: 6
            }
        }
        hoverEnabled: true
        ToolTip.text: displayText
        ToolTip.visible: hovered && contentItem.truncated && !popup.visible
        ToolTip.delay: 300
        // The open list is as wide as its longest label needs (within the window) and wraps
        // what is wider still.
        popup.width: Math.max(menu.width, Math.min(widest.width + 40, menu.Window.width > 0 ? menu.Window.width - 32 : 400))
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : menu.width
            highlighted: menu.highlightedIndex === index
            text: modelData.label
            Accessible.name: text
            contentItem: Text {
                text: modelData.label
                textFormat: Text.PlainText
                font: Fonts.sansMedium14
                color: AdaptiveColors.textPrimary
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: highlighted ? AdaptiveColors.surface : AdaptiveColors.cardBackground
            }
        }
        // The widest label, for the open list's width.
        TextMetrics {
            id: widest
            font: Fonts.sansMedium14
            text: picker.options.reduce((a, o) => o.label.length > a.length ? o.label : a, "")
        }
    }
}
