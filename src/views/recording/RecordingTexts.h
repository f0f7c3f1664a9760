#pragma once

#include <QString>

#include <optional>

// The texts the recording views compute, as pure functions. Every clock text guards its input:
// a time that is not a finite, non-negative number of seconds within the range of a 64-bit
// count shows "--:--" (converting such a value to an integer would be undefined).
namespace RecordingTexts {

inline constexpr const char* kUnknownTime = "--:--";

// A transcript row's start time: "%02d:%02d" of whole minutes (not capped, no hour field) and
// seconds, truncated toward zero: 59.9 s gives "00:59", 3725 s gives "62:05".
QString segmentTimestamp(double seconds);

// The toolbar's clock: "%02d:%02d:%02d" of whole hours (not capped), minutes and seconds:
// 3725 s gives "01:02:05", 100 hours give "100:00:00".
QString toolbarClock(double seconds);

// The floating panel's clock: "%d:%02d" under an hour, "%d:%02d:%02d" from an hour on:
// 59 s gives "0:59", 3725 s gives "1:02:05".
QString panelClock(double seconds);

// Whether a transcript row shows its speaker label: the row has a speaker and it differs from
// the previous row's (absent for the first row). An empty label counts as absent.
bool showSpeaker(const std::optional<QString>& speaker, const std::optional<QString>& previousSpeaker);

// The stop-recording shortcut as this platform writes it ("Ctrl+Shift+R").
QString stopShortcutHint();

}  // namespace RecordingTexts
