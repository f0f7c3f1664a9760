import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Meetings

// The meetings section's middle column: the welcome banner (until dismissed or the first
// meeting is recorded), the title bar with "Quick
// Meeting" and "New Meeting", the search field, the day's upcoming events and the meetings in
// date sections, or the empty state. What it shows and does is MeetingListController's.
Rectangle {
    id: root

    // The application state (MeetingViewModel) and the user settings (UserSettings).
    property QtObject viewModel: null
    property QtObject settings: null
    // The window's selection; changes go out through selectRequested.
    property string selectedMeetingId: ""
    readonly property alias controller: controller

    signal selectRequested(string meetingId)
    signal newMeetingRequested()

    // Ctrl+F: the search field, its text selected.
    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }
    Shortcut {
        objectName: "findMeetingShortcut"
        sequences: [StandardKey.Find]
        context: Qt.WindowShortcut
        onActivated: root.focusSearch()
    }

    objectName: "meetingListView"
    color: AdaptiveColors.background
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Meetings")

    MeetingListController {
        id: controller
        viewModel: root.viewModel
        settings: root.settings
        selectedMeetingId: root.selectedMeetingId
        onSelectRequested: (meetingId) => root.selectRequested(meetingId)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The welcome banner, until dismissed once or until the first meeting is recorded; it
        // slides up and fades out.
        Item {
            id: bannerHolder
            Layout.fillWidth: true
            Layout.preferredHeight: controller.showsWelcomeBanner ? banner.implicitHeight + 4 + 8 : 0
            visible: Layout.preferredHeight > 0.5
            opacity: controller.showsWelcomeBanner ? 1 : 0
            clip: true
            // Only the user's dismissal slides; the stored setting read at start does not.
            property bool animate: false
            Behavior on Layout.preferredHeight {
                enabled: bannerHolder.animate
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
            Behavior on opacity {
                enabled: bannerHolder.animate
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }

            Rectangle {
                id: banner
                objectName: "welcomeBanner"
                x: 8
                y: 8
                width: parent.width - 16
                implicitHeight: bannerRow.implicitHeight + 16
                height: implicitHeight
                radius: 8
                color: AdaptiveColors.warningTint

                RowLayout {
                    id: bannerRow
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 8
                    SymbolImage {
                        name: "mic.fill"
                        color: AdaptiveColors.accent
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        PlainText {
                            Layout.fillWidth: true
                            text: qsTr("Ready to record your first meeting?")
                            font: Fonts.sansSemiBold14
                            color: AdaptiveColors.textPrimary
                            wrapMode: Text.Wrap
                        }
                        PlainText {
                            Layout.fillWidth: true
                            text: qsTr("Click \"New Meeting\" to start. Lirra transcribes on-device.")
                            font: Fonts.sansMedium12
                            color: AdaptiveColors.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                    AbstractButton {
                        id: dismissBanner
                        objectName: "dismissWelcomeBannerButton"
                        text: qsTr("Dismiss welcome banner")
                        Accessible.name: text
                        focusPolicy: Qt.StrongFocus
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        contentItem: Item {}
                        background: Rectangle {
                            radius: 8
                            color: AdaptiveColors.surface
                            FocusRing {
                                control: dismissBanner
                                controlRadius: 8
                            }
                            SymbolImage {
                                anchors.centerIn: parent
                                width: 9; height: 9
                                name: "xmark"
                                color: AdaptiveColors.textTertiary
                            }
                        }
                        onClicked: {
                            bannerHolder.animate = true
                            controller.dismissWelcomeBanner()
                        }
                    }
                }
            }
        }

        // The title bar: "Meetings" and the two primary actions.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 8
            spacing: 6
            PlainText {
                Layout.fillWidth: true
                text: qsTr("Meetings")
                font: Fonts.sansSemiBold16
                color: AdaptiveColors.textPrimary
                elide: Text.ElideRight
            }
            ToolbarButton {
                objectName: "quickMeetingButton"
                text: qsTr("Quick Meeting")
                symbol: "bolt.fill"
                onClicked: controller.startQuickMeeting()
            }
            ToolbarButton {
                objectName: "newMeetingButton"
                text: qsTr("New Meeting")
                symbol: "plus"
                onClicked: root.newMeetingRequested()
            }
        }

        PlainTextField {
            id: search
            objectName: "meetingSearchField"
            Layout.fillWidth: true
            Layout.margins: 8
            placeholderText: qsTr("Search meetings...")
            Accessible.name: qsTr("Search meetings")
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
            placeholderTextColor: AdaptiveColors.textTertiary
            selectByMouse: true
            text: controller.searchText
            onTextEdited: controller.searchText = text
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.surface
                // The outline shows where to type (the fill alone hardly differs from the column).
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? AdaptiveColors.accent : AdaptiveColors.textTertiary
            }
        }

        Item {
            objectName: "meetingsList"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Nothing to show: no meeting passes the search and no event is coming up.
            Column {
                objectName: "meetingListEmptyState"
                visible: controller.showsEmptyState
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 320)
                spacing: 16
                SymbolImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "tray"
                    color: AdaptiveColors.textTertiary
                    width: 32; height: 32
                }
                PlainText {
                    objectName: "meetingListEmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.emptyTitle
                    font: Fonts.sansMedium16
                    color: AdaptiveColors.textTertiary
                    wrapMode: Text.Wrap
                }
                PlainText {
                    objectName: "meetingListEmptyHint"
                    visible: controller.showsEmptyHint
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Tap \"New Meeting\" to get started.")
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textSecondary
                    wrapMode: Text.Wrap
                }
            }

            ListView {
                id: list
                objectName: "meetingsListView"
                visible: !controller.showsEmptyState
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.bottomMargin: 8
                clip: true
                model: controller.meetings
                keyNavigationEnabled: true
                // The header (upcoming events) grows upwards from the first card when events
                // arrive after the list shows; while at the top, keep the top in view.
                property bool atTop: true
                onContentYChanged: atTop = contentY <= originY + 0.5
                onOriginYChanged: if (atTop) positionViewAtBeginning()
                // One Tab stop for the rows: Tab goes through them in the order shown, and the
                // row that has the focus is the current one, where the arrow keys go on from.
                activeFocusOnTab: true
                ListKeys.enabled: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                header: Column {
                    width: list.width
                    visible: controller.showsUpcoming
                    height: visible ? implicitHeight : 0
                    PlainText {
                        objectName: "upcomingHeader"
                        width: parent.width
                        leftPadding: 8; rightPadding: 8; topPadding: 8; bottomPadding: 4
                        // Drawn as UPCOMING; said as a word.
                        text: qsTr("Upcoming")
                        font: Fonts.groupHeader
                        color: AdaptiveColors.textTertiary
                    }
                    // The day's events (UpcomingEventsModel keeps the soonest few): as tall as
                    // its cards up to half the column, scrolling inside beyond that. Only the
                    // cards on screen are built.
                    ListView {
                        id: upcomingList
                        objectName: "upcomingEventsList"
                        width: parent.width
                        height: Math.min(contentHeight, Math.max(180, list.height / 2))
                        interactive: contentHeight > height + 0.5
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        spacing: 4
                        model: controller.upcoming
                        Accessible.role: Accessible.List
                        Accessible.name: qsTr("Upcoming events")
                        // Shown whenever the list scrolls inside: the cut card below is not the only hint.
                        ScrollBar.vertical: ScrollBar { policy: upcomingList.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                        delegate: CalendarEventCard {
                            required property int index
                            required title
                            required timeText
                            required participantsText
                            required hasAttendees
                            required meetingType
                            required accessibilityLabel
                            required cardIdentifier
                            required startIdentifier
                            required startAccessibilityLabel
                            required calendarText
                            required notice
                            width: upcomingList.width
                            onStartRecording: controller.upcoming.startRecording(index)
                            // A card reached with the keyboard scrolls into view.
                            onKeyboardFocused: upcomingList.positionViewAtIndex(index, ListView.Contain)
                        }
                    }
                }

                section.property: "dateGroup"
                section.criteria: ViewSection.FullString
                section.delegate: PlainText {
                    required property string section
                    objectName: "sectionHeader_" + section
                    width: list.width
                    leftPadding: 8; rightPadding: 8; bottomPadding: 4
                    topPadding: section === controller.meetings.firstGroup ? 8 : 16
                    // Drawn in capitals by the font; the text, and what a screen reader says,
                    // stays as written ("Today").
                    text: MeetingCardRules.groupTitle(section)
                    font: Fonts.groupHeader
                    color: AdaptiveColors.textTertiary
                }

                delegate: MeetingCard {
                    id: row
                    required property int index
                    required meetingId
                    required title
                    required dateText
                    required typeText
                    required durationText
                    required dateLine
                    required participantsText
                    required summary
                    required showsSummary
                    required status
                    required rowIdentifier
                    required accessibilityLabel
                    width: list.width
                    isSelected: controller.selectedMeetingId === meetingId
                    onClicked: {
                        list.currentIndex = index
                        controller.select(meetingId)
                    }
                    onContextMenuRequested: (x, y) => {
                        rowMenu.meetingId = meetingId
                        rowMenu.popup(row, x, y)
                    }
                }
            }
        }
    }

    // The row's context menu: one destructive entry.
    Menu {
        id: rowMenu
        objectName: "meetingContextMenu"
        property string meetingId
        MenuItem {
            objectName: "deleteMeetingMenuItem"
            text: qsTr("Delete Meeting")
            icon.source: Symbols.source("trash")
            icon.color: AdaptiveColors.red
            onTriggered: controller.requestDelete(rowMenu.meetingId)
        }
    }

    // The delete confirmation, shown exactly while a deletion is pending.
    Dialog {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, root.Window.width - 48)
        modal: true
        title: qsTr("Delete Meeting?")
        visible: controller.isDeletePending
        closePolicy: Popup.CloseOnEscape
        onClosed: controller.cancelDelete()
        // The focus starts on Cancel, shown; Return presses the focused button, Escape cancels.
        onOpened: cancelDeleteButton.forceActiveFocus(Qt.TabFocusReason)
        DialogKeys.defaultButton: cancelDeleteButton
        padding: 20
        background: Rectangle {
            color: AdaptiveColors.cardBackground
            radius: 12
            border.color: AdaptiveColors.border
        }
        header: PlainText {
            leftPadding: 20; rightPadding: 20; topPadding: 20
            text: deleteConfirmation.title
            font: Fonts.sansSemiBold16
            color: AdaptiveColors.textPrimary
        }
        contentItem: Column {
            spacing: 20
            PlainText {
                objectName: "deleteConfirmationMessage"
                width: parent.width
                text: controller.deleteMessage
                textFormat: Text.PlainText
                font: Fonts.sansRegular14
                color: AdaptiveColors.textSecondary
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                DialogButton {
                    id: cancelDeleteButton
                    objectName: "cancelDeleteButton"
                    text: qsTr("Cancel")
                    onClicked: controller.cancelDelete()
                    KeyNavigation.right: confirmDeleteButton
                    KeyNavigation.tab: confirmDeleteButton
                }
                DialogButton {
                    id: confirmDeleteButton
                    objectName: "confirmDeleteButton"
                    text: qsTr("Delete")
                    destructive: true
                    onClicked: controller.confirmDelete()
                    KeyNavigation.left: cancelDeleteButton
                    KeyNavigation.tab: cancelDeleteButton
                }
            }
        }
    }

    // A title-bar action drawn as its symbol; its text is the tooltip and the accessible name.
    component ToolbarButton: AbstractButton {
        id: tool
        property string symbol
        Accessible.name: text
        focusPolicy: Qt.StrongFocus
        implicitWidth: 28
        implicitHeight: 28
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 500
        ToolTip.text: text
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                name: tool.symbol
                color: AdaptiveColors.textSecondary
                width: 15; height: 15
            }
        }
        background: Rectangle {
            radius: 6
            color: tool.down ? AdaptiveColors.border : tool.hovered ? AdaptiveColors.surface : "transparent"
            FocusRing {
                control: tool
                controlRadius: 6
            }
        }
    }
}
