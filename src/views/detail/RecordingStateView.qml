import QtQuick
import QtQuick.Controls
import Lirra.Design
import Lirra.Views.Detail
import Lirra.Views.Recording

// The page of a recording or paused meeting: the title header, the recording toolbar, the live
// transcript, the notes typed so far and the note bar. However many notes there are, the
// toolbar and a good part of the transcript stay in view: the notes card takes what its notes
// need up to the limit MeetingDetailController.recordingNotesHeight sets, and scrolls beyond it.
// Pausing and resuming keep this page, so a note being typed survives.
Rectangle {
    id: root
    objectName: "recordingStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model
    property alias newNoteContent: bar.text

    readonly property bool hasNotes: viewModel !== null && viewModel.manualNotes.count > 0
    // From below the toolbar's block (its 8 of padding) down to the divider over the note bar.
    readonly property real middleHeight: Math.max(0, divider.y - (top.y + top.height + 8))
    // The notes card with its 8 above and 8 below; the transcript keeps 8 under itself.
    readonly property real notesBlockHeight: hasNotes
        ? controller.recordingNotesHeight(middleHeight - 8, notesCard.implicitHeight + 16) : 0

    color: AdaptiveColors.background

    Column {
        id: top
        x: 24
        y: 24
        width: root.width - 48
        spacing: 24

        TitleHeader {
            width: parent.width
            title: root.controller.title
            startTimeText: root.controller.startTimeText
            meetingTypeName: root.controller.meetingTypeName
            titleMaximumLines: 2
        }
        RecordingToolbar {
            width: parent.width
            viewModel: root.viewModel
        }
    }

    LiveTranscriptPanel {
        id: panel
        x: 24
        y: top.y + top.height + 8
        width: root.width - 48
        height: Math.max(0, root.middleHeight - 8 - root.notesBlockHeight)
        viewModel: root.viewModel
    }

    Flickable {
        id: notes
        objectName: "recordingNotesScroll"
        visible: root.hasNotes
        x: 24
        width: root.width - 48
        height: Math.max(0, root.notesBlockHeight - 16)
        y: divider.y - 8 - height
        clip: true
        contentWidth: width
        contentHeight: notesCard.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        NotesCard {
            id: notesCard
            width: notes.width
            notes: root.viewModel ? root.viewModel.manualNotes : null
        }

        // A note just added shows at once: the card follows the newest line.
        function showNewest() {
            contentY = Math.max(0, contentHeight - height)
        }
        onContentHeightChanged: showNewest()
        onHeightChanged: showNewest()
    }

    Rectangle {
        id: divider
        width: root.width
        height: 1
        y: bar.y - height
        color: AdaptiveColors.border
    }

    NoteInputBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onSubmitted: if (root.controller.submitNote(root.newNoteContent)) root.newNoteContent = ""
    }

    Component.onCompleted: controller.pageShown("recording")
}
