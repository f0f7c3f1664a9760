import QtQuick
import Lirra.Design
import Lirra.Views.Detail

// The detail column for one meeting: works out the meeting's page and shows it. The page is
// kept while its kind stays (recording and paused share one, so a note being typed survives a
// pause) and built anew when the kind or the meeting changes, which runs its on-appear step
// again and starts its note field empty.
Rectangle {
    id: root
    objectName: "meetingDetailView"

    // The application state (a MeetingViewModel) and the selected meeting's identifier.
    property QtObject viewModel
    property string meetingId
    readonly property alias controller: detail
    readonly property alias page: pages.item
    // The meeting's title, for the window's title area.
    readonly property string navigationTitle: detail.title

    color: AdaptiveColors.background
    Accessible.role: Accessible.Pane
    Accessible.name: detail.title

    MeetingDetailController {
        id: detail
        model: root.viewModel
        meetingId: root.meetingId
        onMeetingAboutToChange: {
            if (pages.item && pages.item.released !== undefined)
                pages.item.released = true
            pages.sourceComponent = null
        }
    }

    readonly property string pageKey: detail.viewKind + "|" + detail.meetingId

    function componentFor(kind) {
        switch (kind) {
        case "prepared": return prepared
        case "recording": return recording
        case "ended": return ended
        case "enhancing": return enhancing
        case "complete": return complete
        }
        return null
    }

    onPageKeyChanged: {
        pages.sourceComponent = null
        pages.sourceComponent = componentFor(detail.viewKind)
    }

    // The meeting's title in the column's own title bar, small, as stored.
    Rectangle {
        id: titleBar
        objectName: "detailTitleBar"
        visible: detail.found
        width: root.width
        height: visible ? 36 : 0
        color: AdaptiveColors.background
        PlainText {
            objectName: "navigationTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            text: detail.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.sansSemiBold14
            color: AdaptiveColors.textPrimary
            Accessible.role: Accessible.TitleBar
            Accessible.name: text
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AdaptiveColors.border
        }
    }

    Loader {
        id: pages
        objectName: "detailPageLoader"
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        Component.onCompleted: sourceComponent = root.componentFor(detail.viewKind)
    }

    // A meeting that is not in the list (deleted meanwhile): the empty detail.
    MeetingDetailPlaceholder {
        anchors.fill: parent
        visible: !detail.found
    }

    Component {
        id: prepared
        PreparedStateView { controller: detail }
    }
    Component {
        id: recording
        RecordingStateView { controller: detail }
    }
    Component {
        id: ended
        EndedStateView { controller: detail }
    }
    Component {
        id: enhancing
        EnhancingStateView { controller: detail }
    }
    Component {
        id: complete
        CompleteStateView { controller: detail }
    }
}
