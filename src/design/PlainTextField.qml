import QtQuick
import QtQuick.Controls

// The app's one-line text field: its hint ("Search meetings...") is read out with its name,
// as the description, since Qt 6.4 does not pass the shown placeholder on by itself.
TextField {
    Accessible.description: placeholderText
}
