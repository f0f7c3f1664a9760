import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Notes

// The notes column: every note and every enhanced meeting note in one list, in date sections
// (Today, Yesterday, Last 7 Days, Older), with a search field and a New Note button
// (Ctrl+Shift+N) that opens the new-note sheet. Loads the library each time it is shown.
Rectangle {
    id: root
    objectName: "notesListView"
    required property NotesViewModel viewModel
    readonly property alias searchText: search.text
    readonly property alias newNoteSheet: sheet

    color: AdaptiveColors.background
    implicitWidth: 280
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Notes")

    Component.onCompleted: viewModel.loadUnifiedItems()

    function select(itemId) {
        viewModel.selectedItemID = itemId
    }
    // The arrow keys select the row above or below the one that has the focus (the list's
    // current row, wherever Tab, a click or the arrows left it), and the focus goes with them.
    function step(by) {
        const current = list.currentIndex >= 0 ? list.currentIndex : library.rowOfItem(viewModel.selectedItemID)
        const next = current < 0 ? 0 : Math.max(0, Math.min(library.count - 1, current + by))
        const id = library.itemIdAt(next)
        if (id === "")
            return
        viewModel.selectedItemID = id
        list.currentIndex = next
        list.positionViewAtIndex(next, ListView.Contain)
    }
    // Ctrl+F: the search field, its text selected.
    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }

    NotesLibraryProxy {
        id: library
        library: root.viewModel.unifiedItems
        searchText: search.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.topMargin: 12
            spacing: 8
            PlainText {
                objectName: "notesTitle"
                Layout.fillWidth: true
                text: qsTr("Notes")
                font: Fonts.sansSemiBold16
                color: AdaptiveColors.textPrimary
            }
            AbstractButton {
                id: newNoteButton
                objectName: "newNoteButton"
                text: qsTr("New Note")
                Accessible.name: text
                Accessible.description: newNoteShortcut.nativeText
                implicitWidth: newNoteRow.implicitWidth + 16
                implicitHeight: 28
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("New Note") + " (" + newNoteShortcut.nativeText + ")"
                onClicked: sheet.open()
                background: Rectangle {
                    radius: 6
                    color: newNoteButton.hovered ? AdaptiveColors.surface : "transparent"
                    border.width: 0.5
                    border.color: AdaptiveColors.border
                    FocusRing {
                        control: newNoteButton
                        controlRadius: 6
                    }
                }
                contentItem: Item {
                    Row {
                        id: newNoteRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            name: "plus"
                            color: AdaptiveColors.textPrimary
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: newNoteButton.text
                            font: Fonts.sansMedium12
                            color: AdaptiveColors.textPrimary
                        }
                    }
                }
            }
        }

        PlainTextField {
            id: search
            objectName: "notesSearchField"
            Layout.fillWidth: true
            Layout.margins: 12
            placeholderText: qsTr("Search notes...")
            Accessible.name: qsTr("Search notes")
            font: Fonts.sansRegular14
            color: AdaptiveColors.textPrimary
            placeholderTextColor: AdaptiveColors.textTertiary
            selectByMouse: true
            background: Rectangle {
                radius: 8
                color: AdaptiveColors.surface
                // The outline shows where to type (the fill alone hardly differs from the column).
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? AdaptiveColors.accent : AdaptiveColors.textTertiary
            }
        }

        PlainText {
            objectName: "notesErrorText"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            visible: root.viewModel.error !== ""
            text: root.viewModel.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.sansMedium12
            color: AdaptiveColors.red
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "notesLoadingIndicator"
                anchors.centerIn: parent
                running: root.viewModel.isLoading
                visible: running
            }

            ListView {
                id: list
                objectName: "notesList"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                visible: !root.viewModel.isLoading && library.count > 0
                clip: true
                model: library
                spacing: 8
                bottomMargin: 8
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Notes")
                // One Tab stop for the rows: Tab goes through them in the order shown, and the
                // row that has the focus is the current one, where the arrow keys go on from.
                activeFocusOnTab: true
                ListKeys.enabled: true
                keyNavigationEnabled: false
                Keys.onUpPressed: root.step(-1)
                Keys.onDownPressed: root.step(1)

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.delegate: PlainText {
                    objectName: "notesSectionHeader"
                    required property string section
                    width: ListView.view ? ListView.view.width : 0
                    text: section
                    textFormat: Text.PlainText
                    font: Fonts.groupHeader
                    color: AdaptiveColors.textTertiary
                    leftPadding: 8
                    rightPadding: 8
                    bottomPadding: 4
                    topPadding: section === library.firstSection ? 8 : 16
                }

                delegate: Item {
                    id: row
                    required property int index
                    required property string itemId
                    required property string kind
                    required property string rowName
                    required property string title
                    required property string preview
                    required property bool isPinned
                    required property string relativeDate
                    required property string meetingTitle
                    required property int actionItemCount
                    required property var topics
                    required property int topicOverflow
                    readonly property bool selected: root.viewModel.selectedItemID === itemId

                    objectName: rowName
                    width: ListView.view.width
                    height: card.item ? card.item.implicitHeight : 0
                    Accessible.role: Accessible.ListItem
                    Accessible.name: title
                    Accessible.description: card.item ? card.item.accessibleDetails : ""
                    Accessible.selected: selected
                    // A row kept for reuse is hidden from the screen, not from the accessibility
                    // tree: leave it out there too, or a screen reader reads rows a search removed.
                    property bool pooled: false
                    Accessible.ignored: pooled
                    ListView.onPooled: pooled = true
                    ListView.onReused: pooled = false
                    // Return or Space opens the focused row's note, as a click does.
                    Keys.onReturnPressed: root.select(itemId)
                    Keys.onEnterPressed: root.select(itemId)
                    Keys.onSpacePressed: root.select(itemId)
                    function tap() {
                        row.forceActiveFocus(Qt.MouseFocusReason)
                        root.select(itemId)
                    }

                    Loader {
                        id: card
                        anchors.fill: parent
                        sourceComponent: row.kind === "enhanced" ? enhancedCard : noteCard
                    }
                    // Drawn over the card, inside it: the list cuts off what lies outside it.
                    FocusRing {
                        control: row
                        controlRadius: 12
                        listRow: true
                        inside: true
                    }
                    Component {
                        id: noteCard
                        NoteCard {
                            preview: row.preview
                            isPinned: row.isPinned
                            relativeDate: row.relativeDate
                            isSelected: row.selected
                            onTapped: row.tap()
                        }
                    }
                    Component {
                        id: enhancedCard
                        EnhancedNoteCard {
                            meetingTitle: row.meetingTitle
                            preview: row.preview
                            actionItemCount: row.actionItemCount
                            topics: row.topics
                            topicOverflow: row.topicOverflow
                            relativeDate: row.relativeDate
                            isSelected: row.selected
                            onTapped: row.tap()
                        }
                    }
                }
            }

            Column {
                objectName: "notesEmptyState"
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 16
                visible: !root.viewModel.isLoading && library.count === 0 && root.viewModel.error === ""
                SymbolImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 32
                    name: "note.text"
                    color: AdaptiveColors.textTertiary
                }
                PlainText {
                    objectName: "notesEmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: search.text === "" ? qsTr("No notes yet") : qsTr("No matching notes")
                    font: Fonts.sansMedium16
                    color: AdaptiveColors.textTertiary
                }
                PlainText {
                    objectName: "notesEmptyHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: search.text === ""
                    text: qsTr("Click \"New Note\" to create one.")
                    font: Fonts.sansRegular14
                    color: AdaptiveColors.textSecondary
                }
            }
        }
    }

    Shortcut {
        objectName: "findNoteShortcut"
        sequences: [StandardKey.Find]
        context: Qt.WindowShortcut
        onActivated: root.focusSearch()
    }
    Shortcut {
        id: newNoteShortcut
        objectName: "newNoteShortcut"
        sequence: "Ctrl+Shift+N"
        context: Qt.WindowShortcut
        onActivated: sheet.open()
    }

    NewNoteSheet {
        id: sheet
        viewModel: root.viewModel
    }
}
