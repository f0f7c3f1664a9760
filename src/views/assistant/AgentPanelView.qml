import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lirra.Design
import Lirra.Views.Recording
import Lirra.Views.Assistant

// The Assistant section: the privacy card, then every stored rule as a card to accept or
// dismiss, or the assistant's introduction while no rule is stored. The rules are loaded from
// the store each time the panel comes on screen.
Rectangle {
    id: root
    objectName: "agentPanelView"
    // The panel's own model; a test may hand in one over another store.
    property AgentBrainWrapper agentBrain: AgentBrainWrapper {}
    readonly property int count: agentBrain.suggestions.count

    color: AdaptiveColors.background
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Assistant")

    Component.onCompleted: agentBrain.loadPreferences()
    onVisibleChanged: if (visible) agentBrain.loadPreferences()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlainText {
            objectName: "assistantTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            text: qsTr("Assistant")
            font: Fonts.sansSemiBold16
            color: AdaptiveColors.textPrimary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AdaptiveColors.border
        }

        ListView {
            id: list
            objectName: "suggestionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: root.agentBrain.suggestions
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Suggestions")

            header: Column {
                width: ListView.view.width
                spacing: 24
                topPadding: 16
                bottomPadding: root.count > 0 ? 8 : 24

                PrivacyTrustCard {
                    x: 24
                    width: parent.width - 48
                    iconSize: Fonts.system24.pixelSize
                    title: qsTr("Your data never leaves your device")
                    subtitle: qsTr("All AI processing happens on this computer, with the local language model. Nothing is sent to cloud servers.")
                }

                // The introduction, while no rule is stored.
                Column {
                    objectName: "assistantIntroduction"
                    visible: root.count === 0
                    x: 32
                    width: parent.width - 64
                    spacing: 24

                    Column {
                        width: parent.width
                        spacing: 8
                        SymbolImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 40
                            height: 40
                            name: "brain.head.profile"
                            color: AdaptiveColors.accent
                        }
                        PlainText {
                            objectName: "assistantIntroTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("Your AI Assistant")
                            font: Fonts.sansSemiBold16
                            color: AdaptiveColors.textPrimary
                        }
                        PlainText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: qsTr("Lirra learns your meeting patterns and preferences over time. After a few meetings, it will suggest templates, follow-ups, and workflows tailored to you.")
                            font: Fonts.sansRegular14
                            color: AdaptiveColors.textSecondary
                        }
                    }
                    Rectangle {
                        objectName: "assistantFeatures"
                        width: parent.width
                        implicitHeight: features.implicitHeight + 32
                        height: implicitHeight
                        radius: 12
                        color: AdaptiveColors.surface
                        Column {
                            id: features
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 8
                            Repeater {
                                model: [
                                    { symbol: "doc.text", text: qsTr("Auto-generates meeting agendas") },
                                    { symbol: "arrow.right.circle", text: qsTr("Suggests follow-up actions") },
                                    { symbol: "slider.horizontal.3", text: qsTr("Learns your note-taking style") }
                                ]
                                delegate: Row {
                                    required property var modelData
                                    spacing: 8
                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 14
                                        height: 14
                                        name: parent.modelData.symbol
                                        color: AdaptiveColors.textSecondary
                                    }
                                    PlainText {
                                        text: parent.modelData.text
                                        font: Fonts.sansRegular14
                                        color: AdaptiveColors.textSecondary
                                    }
                                }
                            }
                        }
                    }
                }

                SectionLabel {
                    objectName: "suggestionsHeader"
                    visible: root.count > 0
                    x: 24
                    text: qsTr("Suggestions")
                }
            }

            delegate: SuggestionCard {
                required property string preferenceId
                required ruleDescription
                required triggerPattern
                objectName: "suggestionCard_" + preferenceId.substring(0, 8)
                width: ListView.view.width
                onAccepted: root.agentBrain.confirmSuggestion(preferenceId)
                onDismissed: root.agentBrain.dismissSuggestion(preferenceId)
            }
            footer: Item { width: 1; height: 24 }
        }
    }
}
