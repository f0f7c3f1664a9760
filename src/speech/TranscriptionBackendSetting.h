#pragma once

#include <QString>
#include <array>
#include <optional>

// The user's choice of recognition engine; stored under "transcriptionBackend" as the case name.
// appleIntelligence stands for the system speech recogniser (PocketSphinx on Linux); the stored
// string is kept as it is so that stored settings stay readable. automatic is the most accurate
// engine ready here: Whisper once its model is downloaded, PocketSphinx until then.
enum class TranscriptionBackendSetting { automatic, appleIntelligence, whisper };

namespace TranscriptionBackendSettings {
inline constexpr std::array<TranscriptionBackendSetting, 3> allCases{
    TranscriptionBackendSetting::automatic, TranscriptionBackendSetting::appleIntelligence,
    TranscriptionBackendSetting::whisper};
inline constexpr TranscriptionBackendSetting defaultValue = TranscriptionBackendSetting::automatic;
QString toString(TranscriptionBackendSetting s);
std::optional<TranscriptionBackendSetting> fromString(const QString& s);  // exact match only
QString label(TranscriptionBackendSetting s);
}  // namespace TranscriptionBackendSettings
