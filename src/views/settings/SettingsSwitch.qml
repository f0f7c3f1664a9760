import QtQuick
import Lirra.Design

// The settings window's switch: the app's own (green track when on, dimmed when disabled).
ToggleSwitch {}
