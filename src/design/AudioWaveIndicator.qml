import QtQuick
import Lirra.Design

// The small level meter shown while the microphone records. Bind audioLevel to the view
// model's level; the heights come from AudioWaveMeter.
Item {
    id: root

    property real audioLevel: 0
    property int barCount: 4
    property real barWidth: 3
    property real barSpacing: 2
    property real maxHeight: 16
    property real minHeightFraction: 0.15
    property list<real> multipliers: [0.7, 1.0, 0.85, 0.6]
    property list<real> phaseOffsets: [0.0, 0.15, 0.08, 0.22]
    readonly property alias meter: meter

    implicitWidth: bars.implicitWidth
    implicitHeight: maxHeight

    AudioWaveMeter {
        id: meter
        audioLevel: root.audioLevel
        barCount: root.barCount
        maxHeight: root.maxHeight
        minHeightFraction: root.minHeightFraction
        multipliers: root.multipliers
        phaseOffsets: root.phaseOffsets
    }

    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        height: root.maxHeight
        spacing: root.barSpacing

        Repeater {
            model: meter.barHeights.length

            Rectangle {
                id: bar
                required property int index
                readonly property real goal: meter.barHeights[index] ?? 0

                objectName: "audioWaveBar_" + index
                anchors.verticalCenter: parent.verticalCenter
                width: root.barWidth
                radius: 4
                color: AdaptiveColors.statusGreen

                Component.onCompleted: height = goal
                // Springs while there is sound, eases out to rest when it stops.
                onGoalChanged: {
                    spring.stop()
                    easeOut.stop()
                    const animation = meter.active ? spring : easeOut
                    animation.to = goal
                    animation.start()
                }
                // A spring of 0.3 s response and 0.6 damping fraction: SpringAnimation steps
                // every 16 ms, so its spring is (2π/0.3)² × 0.016 and its damping 2 × 0.6 ×
                // (2π/0.3) × 0.016.
                SpringAnimation {
                    id: spring
                    target: bar
                    property: "height"
                    spring: 7.02
                    damping: 0.402
                    epsilon: 0.05
                }
                NumberAnimation {
                    id: easeOut
                    target: bar
                    property: "height"
                    duration: 400
                    easing.type: Easing.OutQuad
                }
            }
        }
    }
}
