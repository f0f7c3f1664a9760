import QtQuick
import QtQuick.Controls
import Lirra.Design

// What a start that could not run or hand over says, for a person who started the app from the
// menu and would otherwise see nothing: what is in the way (the file or process by name) and what
// to do. It reads no settings (the copy in the way owns them): it follows the system's colours.
// Return or Escape closes it, and the start ends.
Window {
    id: window
    objectName: "startRefusal"
    required property string what
    required property string todo

    title: qsTr("Lirra Notes Cannot Start")
    width: 480
    height: column.implicitHeight + 48
    minimumWidth: 360
    minimumHeight: column.implicitHeight + 48
    flags: Qt.Dialog
    color: palette.window

    Column {
        id: column
        x: 24
        y: 24
        width: window.width - 48
        spacing: 12

        PlainText {
            objectName: "startRefusalTitle"
            width: parent.width
            text: qsTr("Lirra Notes cannot start")
            wrapMode: Text.Wrap
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: palette.windowText
            Accessible.role: Accessible.Heading
        }
        PlainText {
            objectName: "startRefusalWhat"
            width: parent.width
            text: window.what
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: palette.windowText
        }
        PlainText {
            objectName: "startRefusalTodo"
            width: parent.width
            text: window.todo
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: palette.windowText
        }
        Item {
            width: parent.width
            height: closeButton.implicitHeight + 4
            Button {
                id: closeButton
                objectName: "startRefusalClose"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: qsTr("Close")
                Accessible.name: text
                focus: true
                onClicked: window.close()
                Keys.onReturnPressed: window.close()
                Keys.onEnterPressed: window.close()
                Keys.onEscapePressed: window.close()
            }
        }
    }
}
