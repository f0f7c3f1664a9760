import QtQuick

// The app's text: drawn as plain text (never as HTML, whatever it holds) and read by screen
// readers as what it shows. With Qt 6.4 a Text is left out of the accessibility tree; this one
// is a static text named by its text. A text that is already part of a control's or a row's
// spoken name says so with Accessible.ignored: true.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
