#pragma once

#include <QString>
#include <optional>

// A resolved recognition back-end: the system recogniser or the on-device Whisper model.
enum class TranscriptionBackend { systemRecognizer, whisper };

namespace TranscriptionBackends {
QString toString(TranscriptionBackend b);
std::optional<TranscriptionBackend> fromString(const QString& s);
}  // namespace TranscriptionBackends
