import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Recording

// The card with the running meeting's transcript: a header with a Show/Hide switch; below it,
// while shown, the "Transcription interrupted" banner while recognition reports an error, the
// "Listening..." placeholder until the first segment, then the list of segments. While the
// meeting records the list ends with the recogniser's unfinished text and a "Transcribing..."
// row, and follows the newest text. It writes only the view model's isTranscriptVisible.
Rectangle {
    id: root
    objectName: "liveTranscriptPanel"

    // The application state (MeetingViewModel): liveSegments (through its transcription
    // collector), volatileText, transcriptError, isTranscriptVisible, audioLevel, phase.
    required property QtObject viewModel

    readonly property alias model: segments
    readonly property bool transcriptVisible: viewModel ? viewModel.isTranscriptVisible : false
    readonly property bool recording: status.isRecording
    readonly property bool hasError: viewModel ? (viewModel.transcriptError ?? "") !== "" : false
    readonly property string volatileText: viewModel ? (viewModel.volatileText ?? "") : ""

    color: AdaptiveColors.surface
    radius: 12
    clip: true
    implicitWidth: 480
    // The host gives the card its height; alone it takes room for a few rows.
    implicitHeight: header.height + (transcriptVisible
                    ? 1 + banner.height + notice.height + (segments.count === 0 ? placeholder.height : 320) : 0)

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Live Transcript")

    LiveTranscriptModel {
        id: segments
        viewModel: root.viewModel
    }
    RecordingStatus {
        id: status
        viewModel: root.viewModel
    }

    Column {
        id: column
        width: parent.width

        // Header
        Item {
            id: header
            width: parent.width
            implicitHeight: Math.max(headerLabel.implicitHeight, toggle.implicitHeight) + 16
            height: implicitHeight

            Row {
                id: headerLabel
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "text.alignleft"
                    color: AdaptiveColors.textPrimary
                }
                PlainText {
                    objectName: "liveTranscriptTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Live Transcript")
                    font: Fonts.sansSemiBold14
                    color: AdaptiveColors.textPrimary
                }
            }

            AbstractButton {
                id: toggle
                objectName: "toggleTranscriptButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.transcriptVisible ? qsTr("Hide") : qsTr("Show")
                Accessible.name: text
                contentItem: Text {
                    text: toggle.text
                    font: Fonts.sansMedium14
                    color: AdaptiveColors.green
                }
                background: Item {
                    FocusRing { control: toggle; controlRadius: 4 }
                }
                onClicked: if (root.viewModel) root.viewModel.isTranscriptVisible = !root.viewModel.isTranscriptVisible
            }
        }

        Rectangle {
            objectName: "liveTranscriptDivider"
            visible: root.transcriptVisible
            width: parent.width
            height: 1
            color: AdaptiveColors.border
        }

        Rectangle {
            id: banner
            objectName: "transcriptionInterruptedBanner"
            visible: root.transcriptVisible && root.hasError
            width: parent.width
            height: visible ? bannerRow.implicitHeight + 16 : 0
            color: AdaptiveColors.amberTint
            Accessible.role: Accessible.AlertMessage
            Accessible.name: bannerText.text

            Row {
                id: bannerRow
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16
                spacing: 8
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    name: "exclamationmark.triangle.fill"
                    color: AdaptiveColors.amber
                }
                PlainText {
                    id: bannerText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 22
                    text: qsTr("Transcription interrupted — recording continues")
                    wrapMode: Text.Wrap
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.amber
                }
            }
        }

        // Why this recording is transcribed by the engine it uses (not a failure).
        Rectangle {
            id: notice
            objectName: "transcriptionNotice"
            readonly property string text: root.viewModel ? (root.viewModel.transcriptNotice ?? "") : ""
            visible: root.transcriptVisible && text !== ""
            width: parent.width
            height: visible ? noticeText.implicitHeight + 16 : 0
            color: AdaptiveColors.surface
            Accessible.role: Accessible.StaticText
            Accessible.name: text

            Text {
                id: noticeText
                x: 16
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                text: notice.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansMedium12
                color: AdaptiveColors.textSecondary
            }
        }

        Item {
            id: placeholder
            objectName: "listeningPlaceholder"
            visible: root.transcriptVisible && segments.count === 0
            width: parent.width
            height: visible ? placeholderRow.implicitHeight + 64 : 0
            Accessible.role: Accessible.StaticText
            Accessible.name: listeningText.text

            Row {
                id: placeholderRow
                x: 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AudioWaveIndicator {
                    objectName: "listeningLevelMeter"
                    anchors.verticalCenter: parent.verticalCenter
                    audioLevel: root.viewModel ? root.viewModel.audioLevel : 0
                    barCount: 4
                    barWidth: 3
                    barSpacing: 2
                    maxHeight: 16
                    minHeightFraction: 0.15
                    multipliers: [0.7, 1.0, 0.85, 0.6]
                    phaseOffsets: [0.0, 0.15, 0.08, 0.22]
                }
                PlainText {
                    id: listeningText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Listening...")
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textTertiary
                }
            }
        }

        Loader {
            id: listLoader
            objectName: "transcriptListLoader"
            // The list exists only while it is shown, so its scroll handlers do too, and a list
            // that comes on screen starts where the platform puts it, without scrolling.
            active: root.transcriptVisible && segments.count > 0
            visible: active
            width: parent.width
            height: active ? Math.max(0, root.height - header.height - 1 - banner.height - notice.height) : 0
            sourceComponent: transcriptList
        }
    }

    Component {
        id: transcriptList

        ListView {
            id: list
            objectName: "transcriptList"
            clip: true
            model: segments
            spacing: 8
            // The list's 16 of padding at the top and bottom are its header and footer, so that
            // positioning at the end shows the bottom padding too.
            header: Item { width: list.width; height: 16 }
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Live Transcript")

            delegate: TranscriptSegmentRow {
                x: 16
                width: ListView.view.width - 32
            }

            property bool endPending: false

            footer: Column {
                width: list.width
                onHeightChanged: if (list.endPending) {
                    list.endPending = false
                    scrollAnimation.stop()
                    list.forceLayout()
                    list.positionViewAtEnd()
                }
                topPadding: root.recording ? 8 : 0
                bottomPadding: 16
                spacing: 8

                Item {
                    objectName: "volatileRow"
                    visible: root.recording && root.volatileText !== ""
                    x: 16
                    width: parent.width - 32
                    height: visible ? volatileText.implicitHeight : 0
                    // The time column of the rows above (TranscriptSegmentRow).
                    readonly property real textX: Math.ceil(volatileTimeWidth.advanceWidth) + 8
                    TextMetrics {
                        id: volatileTimeWidth
                        font: Fonts.monoLight12
                        text: "00:00:00"
                    }
                    PlainText {
                        width: parent.textX - 8
                        horizontalAlignment: Text.AlignRight
                        text: "--:--:--"
                        textFormat: Text.PlainText
                        font: Fonts.monoLight12
                        color: AdaptiveColors.textTertiary
                        opacity: 0.4
                        y: Math.max(0, (volatileText.font.pixelSize - font.pixelSize) / 2)
                    }
                    PlainText {
                        id: volatileText
                        objectName: "volatileText"
                        x: parent.textX
                        width: parent.width - parent.textX
                        text: root.volatileText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: Fonts.sansRegular14.family
                        font.pixelSize: Fonts.sansRegular14.pixelSize
                        font.italic: true
                        color: AdaptiveColors.textTertiary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Row {
                    objectName: "transcribingCursor"
                    visible: root.recording
                    x: 16
                    height: visible ? implicitHeight : 0
                    spacing: 4
                    bottomPadding: 8
                    Accessible.role: Accessible.StaticText
                    Accessible.name: cursorText.text
                    Rectangle {
                        anchors.verticalCenter: cursorText.verticalCenter
                        width: 6; height: 6; radius: 3
                        color: AdaptiveColors.statusGreen
                    }
                    PlainText {
                        id: cursorText
                        text: qsTr("Transcribing...")
                        font: Fonts.sansMedium12
                        color: AdaptiveColors.textTertiary
                    }
                }
            }

            // Scrolls so that the end of the list (the cursor row while recording, the last
            // segment otherwise) lines up with the bottom of the view.
            function scrollToEnd(duration) {
                scrollAnimation.stop()
                list.forceLayout()
                const target = Math.max(list.originY, list.originY + list.contentHeight - list.height)
                if (Math.abs(target - list.contentY) < 0.5)
                    return
                scrollAnimation.from = list.contentY
                scrollAnimation.to = target
                scrollAnimation.duration = duration
                scrollAnimation.start()
            }

            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                easing.type: Easing.OutQuad
                // Row heights beyond the built ones are estimates: land exactly on the end.
                onFinished: list.positionViewAtEnd()
            }

            // Once the list is on screen (it first shows where the platform puts it): when the
            // page gives the panel less room (the notes card comes or grows), the end stays in
            // view, so the "Transcribing..." row is never left cut in half.
            property bool settled: false
            Component.onCompleted: Qt.callLater(() => list.settled = true)
            onHeightChanged: if (settled && segments.count > 0) {
                scrollAnimation.stop()
                list.forceLayout()
                list.positionViewAtEnd()
            }

            Connections {
                target: segments
                function onCountChanged() {
                    if (segments.count > 0)
                        list.scrollToEnd(200)
                }
                // A labelling pass may give a row a speaker header (or take one): a list that
                // showed its end goes on showing it once the rows have their new heights (laid
                // out on a later frame), so the newest words stay where the reader has them.
                function onDataChanged() {
                    if (list.followsEnd && !scrollAnimation.running)
                        list.holdEnd = true
                }
            }
            // Whether the list shows its end: worked out when the view moves, not when rows
            // grow under it (that is what it is kept at the end through).
            property bool followsEnd: false
            onContentYChanged: followsEnd = contentY >= originY + contentHeight - height - 1
            property bool holdEnd: false
            onContentHeightChanged: if (holdEnd) {
                holdEnd = false
                list.positionViewAtEnd()
            }
            onCountChanged: holdEnd = false

            Connections {
                target: root
                // A meeting that resumes brings the cursor row back at the end: once the footer
                // has grown by it, the end is shown whole.
                function onRecordingChanged() {
                    list.endPending = root.recording && segments.count > 0
                }
                function onVolatileTextChanged() {
                    // Aims at the cursor row, which exists only while recording.
                    if (root.recording)
                        list.scrollToEnd(150)
                }
            }
        }
    }
}
