import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.App
import Lirra.Views.Detail
import Lirra.Views.Notes
import Lirra.Views.Meetings

// The main window's content: the start-up notice (running as root) and the error banner, then the three-column split view (sidebar,
// content, detail) chosen by the selected section; the six window shortcuts; the new-meeting
// sheet and the first-run gate. The rules live in MainWindowState.
Item {
    id: root
    required property AppController controller
    readonly property ShellViewModel viewModel: controller.viewModel
    readonly property alias windowState: mainState

    // Narrow screens keep the three columns: the sidebar becomes a rail of symbols below a
    // width (MainWindowState), rather than the window asking for more than the screen has.
    readonly property int minimumWidth: mainState.minimumContentWidth
    readonly property int minimumHeight: 500 + banner.implicitHeight + notice.implicitHeight
    // The key of the window's "New Meeting" command (the File menu shows it).
    readonly property string newMeetingKeys: "Ctrl+N"
    implicitWidth: 1100
    implicitHeight: 750

    // The Notes section's model, for the life of this window content: the notes column and
    // the notes detail share it (its selection).
    NotesViewModel {
        id: notesModel
        objectName: "notesViewModel"
        Component.onCompleted: loadNotes()
    }

    MainWindowState {
        id: mainState
        objectName: "mainWindowState"
        viewModel: root.viewModel
        layoutWidth: root.width
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NoticeBanner {
            id: notice
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            text: root.controller.startupNotice
        }

        ErrorBanner {
            id: banner
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            text: root.viewModel.error
            onDismissed: root.viewModel.clearError()
        }

        SplitView {
            id: split
            objectName: "mainNavigationSplitView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: mainState.minimumContentWidth
            Layout.minimumHeight: 500
            orientation: Qt.Horizontal

            handle: Rectangle {
                implicitWidth: 1
                color: AdaptiveColors.border
            }

            Rectangle {
                objectName: "sidebarColumn"
                SplitView.minimumWidth: mainState.sidebarMinimumWidth
                SplitView.preferredWidth: mainState.sidebarIdealWidth
                SplitView.maximumWidth: mainState.sidebarMaximumWidth
                color: AdaptiveColors.surface
                SidebarView {
                    anchors.fill: parent
                    windowState: mainState
                    compact: mainState.sidebarCollapsed
                }
            }

            Loader {
                id: contentColumn
                objectName: "contentColumn"
                visible: mainState.contentKind !== "empty"
                SplitView.minimumWidth: mainState.contentMinimumWidth
                SplitView.preferredWidth: mainState.contentIdealWidth
                SplitView.maximumWidth: mainState.contentMaximumWidth
                sourceComponent: mainState.contentKind === "notesList" ? notesList
                               : mainState.contentKind === "meetingList" ? meetingList : emptyColumn
            }

            Loader {
                id: detailColumn
                objectName: "detailColumn"
                SplitView.fillWidth: true
                SplitView.minimumWidth: mainState.detailMinimumWidth
                // A section change that clears the selected meeting fades the detail in.
                NumberAnimation on opacity {
                    id: selectionClearFade
                    running: false
                    from: 0
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
                Connections {
                    target: mainState
                    function onSelectionClearedBySection() { selectionClearFade.restart() }
                }
                sourceComponent: mainState.detailKind === "assistant" ? assistantPanel
                               : mainState.detailKind === "notes" ? notesPlaceholder
                               : mainState.detailMeetingId !== "" ? meetingDetail : meetingPlaceholder
            }
        }
    }

    // Only what the first frame draws (the meeting list and the detail's placeholder) is
    // compiled with the window; the other pages are built from their files the first time
    // they show (each brings a dozen views of its own).
    Component {
        id: meetingList
        MeetingListView {
            viewModel: root.viewModel.meetingModel
            settings: root.controller.settings
            selectedMeetingId: mainState.selectedMeetingId
            onSelectRequested: (meetingId) => mainState.selectedMeetingId = meetingId
            onNewMeetingRequested: mainState.showingNewMeeting = true
        }
    }
    Component {
        id: notesList
        Loader {
            Component.onCompleted: setSource("qrc:/Lirra/Views/Notes/NotesListView.qml", {viewModel: notesModel})
        }
    }
    Component {
        id: emptyColumn
        Item { objectName: "emptyContentColumn" }
    }
    Component {
        id: meetingDetail
        Loader {
            id: detailLoader
            Component.onCompleted: setSource("qrc:/Lirra/Views/Detail/MeetingDetailView.qml",
                                             {viewModel: root.viewModel.meetingModel, meetingId: mainState.detailMeetingId})
            Binding {
                target: detailLoader.item
                when: detailLoader.item !== null
                property: "meetingId"
                value: mainState.detailMeetingId
            }
        }
    }
    Component {
        id: meetingPlaceholder
        MeetingDetailPlaceholder {}
    }
    Component {
        id: notesPlaceholder
        Loader {
            id: notesDetailLoader
            Component.onCompleted: setSource("qrc:/Lirra/Views/Notes/NotesDetailColumn.qml", {viewModel: notesModel})
            Connections {
                target: notesDetailLoader.item
                function onNavigateToMeeting(id) { mainState.navigateToMeeting(id) }
            }
        }
    }
    Component {
        id: assistantPanel
        Loader {
            source: "qrc:/Lirra/Views/Assistant/AgentPanelView.qml"
        }
    }

    // The window's keyboard commands: never drawn, active while the main window has focus.
    Shortcut {
        objectName: "newMeetingShortcut"
        sequence: root.newMeetingKeys
        context: Qt.WindowShortcut
        onActivated: mainState.showingNewMeeting = true
    }
    Shortcut {
        objectName: "toggleRecordingShortcut"
        sequence: "Ctrl+R"
        context: Qt.WindowShortcut
        // The meeting on show goes with it: a page that offers "Ctrl+R to start" starts its own
        // meeting, whichever meeting was current before.
        onActivated: root.viewModel.toggleRecording(mainState.detailKind === "meeting" ? mainState.detailMeetingId : "")
    }
    Shortcut {
        objectName: "stopRecordingShortcut"
        sequence: "Ctrl+Shift+R"
        context: Qt.WindowShortcut
        onActivated: root.viewModel.stopRecording()
    }
    Shortcut {
        objectName: "goToMeetingsShortcut"
        sequence: "Ctrl+1"
        context: Qt.WindowShortcut
        onActivated: mainState.selectedSection = "Meetings"
    }
    Shortcut {
        objectName: "goToNotesShortcut"
        sequence: "Ctrl+2"
        context: Qt.WindowShortcut
        onActivated: mainState.selectedSection = "Notes"
    }
    Shortcut {
        objectName: "goToAssistantShortcut"
        sequence: "Ctrl+3"
        context: Qt.WindowShortcut
        onActivated: mainState.selectedSection = "Assistant"
    }

    // The new-meeting sheet's host: closed only by writing false to the flag (Escape does so);
    // each opening starts from an empty form. Return presses the focused button.
    Dialog {
        id: newMeetingSheet
        objectName: "newMeetingSheet"
        DialogKeys.onEscapePressed: mainState.showingNewMeeting = false
        // The title names the sheet for a screen reader; the form draws its own heading.
        title: qsTr("New Meeting")
        header: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 480
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: mainState.showingNewMeeting
        padding: 0
        onAboutToShow: {
            // Built the first time the sheet opens; each opening starts from an empty form.
            newMeetingLoader.active = true
            newMeetingLoader.item.reset()
        }
        background: Rectangle {
            color: AdaptiveColors.cardBackground
            radius: 12
            border.color: AdaptiveColors.border
        }
        contentItem: Loader {
            id: newMeetingLoader
            active: false
            Component.onCompleted: setSource("qrc:/Lirra/Views/Meetings/NewMeetingView.qml",
                                             {viewModel: root.viewModel.meetingModel})
            Connections {
                target: newMeetingLoader.item
                // The new meeting opens, selected in the list, whether or not it records.
                function onMeetingCreated(meetingId) { mainState.navigateToMeeting(meetingId) }
                function onCloseRequested() { mainState.showingNewMeeting = false }
            }
        }
    }

    OnboardingHost {
        settings: root.controller.settings
        keepInView: notice
    }
}
