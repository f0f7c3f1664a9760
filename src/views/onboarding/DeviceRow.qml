import QtQuick
import Lirra.Design

// One device a recording takes in: symbol, what it is and its name, or "None found".
StatusRow {
    id: root

    property string deviceName
    readonly property bool found: deviceName !== ""

    detail: found ? deviceName : qsTr("None found")
    detailColor: found ? AdaptiveColors.textSecondary : AdaptiveColors.red
    markName: found ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
    markColor: found ? AdaptiveColors.statusGreen : AdaptiveColors.red
}
