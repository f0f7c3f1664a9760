import QtQuick
import QtQuick.Controls
import Lirra.Design

// A line across the top of the main window that stays while its reason does (the app started
// as root); in a narrow window it takes a second line rather than be cut. The whole text is its
// accessible name and its tooltip when cut short.
Rectangle {
    id: root
    objectName: "noticeBanner"
    property string text: ""

    visible: text !== ""
    implicitHeight: visible ? Math.max(icon.height, label.implicitHeight) + 12 : 0
    color: AdaptiveColors.warningTint
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    SymbolImage {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.triangle.fill"
        color: AdaptiveColors.amber
        width: 16; height: 16
    }
    Label {
        id: label
        objectName: "noticeBannerText"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Fonts.sansRegular14
        color: AdaptiveColors.textPrimary
        ToolTip.visible: truncated && hover.hovered
        ToolTip.text: root.text
        HoverHandler { id: hover }
    }
}
