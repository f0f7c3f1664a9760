import QtQuick
import QtQuick.Controls
import Lirra.App

// A menu of the main window's menu bar: AppMenuItem rows, and as wide as its widest row (the
// name, the gap and the key), so that no name runs into its key; never narrower than the
// style's own menu.
Menu {
    id: menu
    delegate: AppMenuItem {}
    width: {
        let widest = implicitBackgroundWidth + leftInset + rightInset
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }
}
