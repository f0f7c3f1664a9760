#pragma once

// The QML modules of the app, imported statically. Every program that loads the app's QML (the
// app, its tests and benchmarks) includes this once, in one source file.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_MeetingsPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_OnboardingPlugin)
