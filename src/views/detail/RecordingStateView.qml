import QtQuick
import Lirra.Design
import Lirra.Views.Detail
import Lirra.Views.Recording

// The page of a recording or paused meeting: the title header, the recording toolbar, the live
// transcript (all the height left), the notes typed so far and the note bar. Pausing and
// resuming keep this page, so a note being typed survives.
Rectangle {
    id: root
    objectName: "recordingStateView"

    required property MeetingDetailController controller
    readonly property QtObject viewModel: controller.model
    property alias newNoteContent: bar.text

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
        height: Math.max(0, notes.y - y - 8)
        viewModel: root.viewModel
    }

    Item {
        id: notes
        x: 24
        width: root.width - 48
        y: divider.y - height
        height: notesCard.visible ? notesCard.height + 16 : 0
        NotesCard {
            id: notesCard
            y: 8
            width: parent.width
            visible: root.viewModel && root.viewModel.manualNotes.count > 0
            notes: root.viewModel ? root.viewModel.manualNotes : null
        }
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
