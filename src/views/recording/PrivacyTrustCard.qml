import QtQuick
import QtQuick.Layouts
import Lirra.Design

// The green reassurance card: a shield-and-lock symbol beside a title and a subtitle that tells
// the user their recordings and processing stay on this machine. The subtitle wraps in full,
// never cut. The creator gives the texts and the symbol's size.
Rectangle {
    id: root
    objectName: "privacyTrustCard"

    property string title
    property string subtitle
    // The symbol's size, in pixels.
    property real iconSize: 24
    readonly property alias titleText: titleText
    readonly property alias subtitleText: subtitleText

    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 48
    color: AdaptiveColors.greenTint
    radius: 12

    Accessible.role: Accessible.StaticText
    Accessible.name: root.title
    Accessible.description: root.subtitle

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        SymbolImage {
            objectName: "privacyTrustSymbol"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: root.iconSize
            Layout.preferredHeight: root.iconSize
            name: "lock.shield.fill"
            color: AdaptiveColors.green
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            PlainText {
                id: titleText
                objectName: "privacyTrustTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansSemiBold16
                color: AdaptiveColors.textPrimary
            }
            PlainText {
                id: subtitleText
                objectName: "privacyTrustSubtitle"
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansRegular14
                color: AdaptiveColors.textSecondary
            }
        }
    }
}
