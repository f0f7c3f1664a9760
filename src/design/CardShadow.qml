import QtQuick
import Lirra.Design

// The card shadow. Fill the card with it and put it below the card:
//   CardShadow { anchors.fill: card; cornerRadius: card.radius; z: card.z - 1 }
Item {
    id: root

    property real cornerRadius: 12

    LirraCardShadow {
        anchors.fill: parent
        anchors.margins: -margin
        cornerRadius: root.cornerRadius
        dark: AdaptiveColors.dark
    }
}
