#pragma once

#include <QLoggingCategory>

// One category per class, all under the subsystem "com.taldrix.lirra-notes".
// Messages are printf-style: qCInfo(lcDatabase, "Cleaned up %ld ...", n).
//
// Every category of the app is defined with LIRRA_LOGGING_CATEGORY: it logs Info and above,
// and its debug lines (one per segment, per utterance, ...) only where QT_LOGGING_RULES (or a
// rules file) asks for them, e.g. "com.taldrix.lirra-notes.TranscriptionCoordinator.debug=true".
#define LIRRA_LOGGING_CATEGORY(var, name) Q_LOGGING_CATEGORY(var, "com.taldrix.lirra-notes." name, QtInfoMsg)

Q_DECLARE_LOGGING_CATEGORY(lcAudioCapture)
Q_DECLARE_LOGGING_CATEGORY(lcAudioDeviceManager)
Q_DECLARE_LOGGING_CATEGORY(lcSystemAudioCapture)
Q_DECLARE_LOGGING_CATEGORY(lcRecordingCoordinator)
Q_DECLARE_LOGGING_CATEGORY(lcTranscriptionCoordinator)
Q_DECLARE_LOGGING_CATEGORY(lcSpeechService)
Q_DECLARE_LOGGING_CATEGORY(lcWhisperSpeechService)
Q_DECLARE_LOGGING_CATEGORY(lcSpeakerDiarization)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingLifecycle)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingViewModel)
Q_DECLARE_LOGGING_CATEGORY(lcEnhancementCoordinator)
Q_DECLARE_LOGGING_CATEGORY(lcNotesCoordinator)
Q_DECLARE_LOGGING_CATEGORY(lcNotesViewModel)
Q_DECLARE_LOGGING_CATEGORY(lcAgentBrain)
Q_DECLARE_LOGGING_CATEGORY(lcAgentBrainWrapper)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcUpdaterService)
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Text from outside (a database row, a file name) in a form safe for the log: the first
// `maxChars` characters in quotes, with control, format and other unprintable characters,
// quotes and backslashes escaped, followed by the full length, e.g. "ab\u001B[2J"… (1024 chars).
// A log line never carries terminal escapes, line breaks or unbounded text from outside.
QByteArray logExcerpt(QStringView text, qsizetype maxChars = 40);
