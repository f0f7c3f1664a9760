#pragma once

#include <QString>
#include <array>
#include <optional>

// Which audio a meeting captures; stored under "audioSource" as the case name.
enum class AudioSourceSetting { systemAndMic, systemOnly, micOnly };

namespace AudioSourceSettings {
inline constexpr std::array<AudioSourceSetting, 3> allCases{
    AudioSourceSetting::systemAndMic, AudioSourceSetting::systemOnly, AudioSourceSetting::micOnly};
inline constexpr AudioSourceSetting defaultValue = AudioSourceSetting::systemAndMic;
QString toString(AudioSourceSetting s);
std::optional<AudioSourceSetting> fromString(const QString& s);  // exact match only
QString label(AudioSourceSetting s);                               // shown in the settings window
}  // namespace AudioSourceSettings
