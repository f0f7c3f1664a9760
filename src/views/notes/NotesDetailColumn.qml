import QtQuick
import Lirra.Views.Notes

// The notes section's detail: the editor for a selected note, the page of a selected enhanced
// note, or the placeholder. Moving from one note to another keeps the same editor, which
// saves the previous note's pending edit before showing the next.
Loader {
    id: root
    objectName: "notesDetailColumn"
    required property NotesViewModel viewModel
    // The linked-meeting button of a note: show that meeting.
    signal navigateToMeeting(string meetingId)

    sourceComponent: viewModel.selectedKind === "standalone" ? editor
                   : viewModel.selectedKind === "enhanced" ? enhanced : placeholder

    Component {
        id: editor
        NoteDetailView {
            viewModel: root.viewModel
            noteId: root.viewModel.selectedItemID
            onNavigateToMeeting: id => root.navigateToMeeting(id)
        }
    }
    Component {
        id: enhanced
        EnhancedNoteDetailView {
            viewModel: root.viewModel
            itemId: root.viewModel.selectedItemID
        }
    }
    Component {
        id: placeholder
        NotesPlaceholder {}
    }
}
