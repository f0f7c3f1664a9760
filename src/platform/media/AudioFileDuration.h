#pragma once

#include <QString>
#include <optional>

// Seconds of audio that really decode from a recording: a file cut short by a crash counts
// only what can be decoded, not what its header promises. Nothing when the file cannot be
// opened or holds no audio stream, or the libraries that read it cannot be opened.
std::optional<double> decodedAudioSeconds(const QString& path);
