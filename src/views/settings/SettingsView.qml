import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Settings
import Lirra.Views.Recording

// The settings window's content: every user setting in its card, in a fixed order (privacy,
// Recording, Calendar, Storage & Sync, Updates, Appearance, About). Controls write only when
// the user changes them.
ScrollView {
    id: view
    objectName: "settingsView"
    required property QtObject settings
    property QtObject updaterService: null
    readonly property alias controller: controller
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    // The height that shows every card without scrolling.
    readonly property real wholeHeight: column.implicitHeight + topPadding + bottomPadding

    SettingsController {
        id: controller
        settings: view.settings
    }
    Component.onCompleted: controller.readCalendarStatus()

    // A keyboard user's focus never goes out of sight: Tab to a control below (or above) the
    // visible part scrolls it into view.
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() { view.showFocusedControl() }
    }
    function showFocusedControl() {
        const focused = view.Window.activeFocusItem
        let inside = false
        for (let p = focused; p; p = p.parent) {
            if (p === column) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const flick = view.contentItem
        const top = focused.mapToItem(column, 0, 0).y
        const margin = 16
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (top + focused.height > flick.contentY + view.height)
            flick.contentY = Math.max(0, Math.min(column.height - view.height, top + focused.height - view.height + margin))
    }

    // Brings a row into view (the onboarding's "Open Settings" asks for the model row, whose
    // set-up steps then show).
    function reveal(objectName) {
        if (objectName === "languageModelRow")
            setupLink.checked = true
        const item = findChild(column, objectName)
        if (item)
            view.contentItem.contentY = Math.max(0, Math.min(item.mapToItem(column, 0, 0).y - 24,
                                                             column.height - view.height))
    }
    function findChild(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === name)
                return c
            const found = findChild(c, name)
            if (found)
                return found
        }
        return null
    }

    background: Rectangle { color: AdaptiveColors.background }

    ColumnLayout {
        id: column
        width: view.availableWidth
        spacing: 24

        PrivacyTrustCard {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            iconSize: 32
            title: qsTr("Privacy First")
            subtitle: qsTr("All recordings and AI processing happen entirely on this computer. Your data never leaves it.")
        }

        SettingsSection {
            title: qsTr("Recording")
            SettingsPickerRow {
                title: qsTr("Transcription engine")
                icon: "waveform.badge.mic"
                options: view.settings.transcriptionBackendOptions()
                value: view.settings.transcriptionBackend
                onPicked: (v) => { view.settings.transcriptionBackend = v }
            }
            PlainText {
                objectName: "transcriptionEngineHelp"
                Layout.fillWidth: true
                Layout.leftMargin: 40
                text: qsTr("Whisper: accurate, runs on this computer, needs a one-time 78 MB download.") + "\n"
                      + qsTr("PocketSphinx: works offline at once, US English only, much less accurate.") + "\n"
                      + qsTr("Automatic uses Whisper once its model is downloaded, PocketSphinx until then.")
                wrapMode: Text.Wrap
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
            WhisperModelPanel {
                Layout.fillWidth: true
                Layout.leftMargin: 40
                download: controller.whisperModel
            }
            SettingsPickerRow {
                title: qsTr("Audio source")
                icon: "waveform"
                options: view.settings.audioSourceOptions()
                value: view.settings.audioSource
                onPicked: (v) => { view.settings.audioSource = v }
            }
            SettingsPickerRow {
                title: qsTr("Silence timeout")
                icon: "speaker.slash"
                options: view.settings.silenceTimeoutOptions()
                value: view.settings.silenceTimeout
                onPicked: (v) => { view.settings.silenceTimeout = v }
            }
            SettingsToggle {
                title: qsTr("Show floating indicator")
                subtitle: qsTr("Display a compact floating player during recording")
                icon: "pip"
                checked: view.settings.showFloatingIndicator
                onToggled: (v) => { view.settings.showFloatingIndicator = v }
            }
            SettingsToggle {
                title: qsTr("Auto-enhance after recording")
                subtitle: qsTr("Automatically generate AI summary when recording stops")
                icon: "sparkles"
                checked: view.settings.autoEnhanceAfterRecording
                onToggled: (v) => { view.settings.autoEnhanceAfterRecording = v }
            }
            SettingsToggle {
                title: qsTr("Auto-start from calendar")
                subtitle: qsTr("Automatically start recording when a calendar meeting begins")
                icon: "calendar.badge.clock"
                checked: view.settings.autoStartRecording
                onToggled: (v) => { view.settings.autoStartRecording = v }
            }
            SettingsInfoRow {
                objectName: "languageModelRow"
                title: qsTr("Local language model")
                value: controller.languageModelText
                icon: "cpu"
            }
            PlainText {
                objectName: "languageModelHelp"
                Layout.fillWidth: true
                Layout.leftMargin: 40
                text: controller.languageModelHelp
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansMedium12
                color: AdaptiveColors.textTertiary
            }
            // The set-up steps, shown on request (and when the onboarding asks for this row).
            AbstractButton {
                id: setupLink
                objectName: "languageModelSetupLink"
                Layout.leftMargin: 40
                text: qsTr("How to set up")
                checkable: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: checked
                Keys.onReturnPressed: toggle()
                Keys.onEnterPressed: toggle()
                padding: 2
                contentItem: Row {
                    spacing: 4
                    Text {
                        text: setupLink.checked ? "\u25BE" : "\u25B8"
                        font: Fonts.sansMedium12
                        color: AdaptiveColors.green
                    }
                    Text {
                        text: setupLink.text
                        font: Fonts.sansMedium12
                        color: AdaptiveColors.green
                    }
                }
                background: Item {
                    FocusRing {
                        control: setupLink
                        controlRadius: 4
                    }
                }
            }
            PlainText {
                objectName: "languageModelSetupSteps"
                visible: setupLink.checked
                Layout.fillWidth: true
                Layout.leftMargin: 40
                text: controller.languageModelSetupSteps
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Fonts.sansMedium12
                color: AdaptiveColors.textSecondary
            }
        }

        SettingsSection {
            title: qsTr("Calendar")
            CalendarAccessRow { controller: controller }
            SettingsToggle {
                title: qsTr("Meeting notifications")
                subtitle: qsTr("Get notified before upcoming calendar meetings")
                icon: "bell.fill"
                checked: view.settings.meetingNotifications
                onToggled: (v) => { view.settings.meetingNotifications = v }
            }
            SettingsPickerRow {
                visible: view.settings.meetingNotifications
                title: qsTr("Notification lead time")
                icon: "clock"
                options: view.settings.notificationLeadTimeOptions()
                value: view.settings.notificationLeadTime
                onPicked: (v) => { view.settings.notificationLeadTime = v }
            }
            SettingsToggle {
                title: qsTr("Auto-create meetings")
                subtitle: qsTr("Automatically create Lirra meetings from calendar events")
                icon: "calendar.badge.plus"
                checked: view.settings.autoCreateMeetings
                onToggled: (v) => { view.settings.autoCreateMeetings = v }
            }
        }

        SettingsSection {
            title: qsTr("Storage & Sync")
            SettingsInfoRow {
                objectName: "localStorageRow"
                title: qsTr("Local storage")
                value: controller.localStorageSizeText
                icon: "internaldrive.fill"
            }
            CloudSyncRow {}
        }

        UpdateSettingsSection {
            updaterService: view.updaterService
            settings: view.settings
            controller: controller
        }

        SettingsSection {
            title: qsTr("Appearance")
            RowLayout {
                spacing: 8
                Repeater {
                    model: view.settings.themeOptions()
                    delegate: Button {
                        id: themeButton
                        required property var modelData
                        readonly property bool selected: ThemeManager.preference === modelData.value
                        objectName: "themeButton_" + modelData.value
                        text: modelData.label
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: selected
                        leftPadding: 16; rightPadding: 16; topPadding: 8; bottomPadding: 8
                        contentItem: Text {
                            text: themeButton.text
                            font: Fonts.sansMedium14
                            color: themeButton.selected ? "white" : AdaptiveColors.textPrimary
                            horizontalAlignment: Text.AlignHCenter
                        }
                        background: Rectangle {
                            radius: 8
                            color: themeButton.selected ? AdaptiveColors.buttonFill : AdaptiveColors.surface
                            border.color: AdaptiveColors.border
                            border.width: themeButton.selected ? 0 : 1
                            Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                            FocusRing {
                                control: themeButton
                                controlRadius: 8
                            }
                        }
                        onClicked: controller.selectTheme(modelData.value)
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }

        SettingsSection {
            title: qsTr("About")
            Layout.bottomMargin: 32
            SettingsInfoRow {
                objectName: "versionRow"
                title: qsTr("Version")
                value: controller.versionText
                icon: "info.circle.fill"
            }
            SettingsInfoRow { title: qsTr("Operating system"); value: controller.operatingSystemText; icon: "cpu" }
            SettingsLinkRow {
                objectName: "privacyPolicyRow"
                title: qsTr("Privacy Policy")
                value: controller.privacyPolicyText
                icon: "hand.raised.fill"
                onActivated: controller.openPrivacyPolicy()
            }
            SettingsLinkRow {
                objectName: "contactSupportRow"
                title: qsTr("Contact Support")
                value: controller.supportAddress
                icon: "envelope.fill"
                onActivated: controller.openSupport()
            }
        }
    }
}
