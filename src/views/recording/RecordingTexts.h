#pragma once

#include <QString>

#include <optional>

// The texts the recording views compute, as pure functions. Their clocks ("01:02:05") are
// DateTexts::elapsed, the app's one form of a running time.
namespace RecordingTexts {

// Whether a transcript row shows its speaker label: the row has a speaker and it differs from
// the previous row's (absent for the first row). An empty label counts as absent.
bool showSpeaker(const std::optional<QString>& speaker, const std::optional<QString>& previousSpeaker);

// The stop-recording shortcut as this platform writes it ("Ctrl+Shift+R").
QString stopShortcutHint();

}  // namespace RecordingTexts
