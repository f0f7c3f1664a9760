#pragma once

#include <QString>
#include <array>
#include <optional>

// The appearance the user chose; stored under "themePreference" as "System", "Light" or "Dark".
enum class ThemePreference { system, light, dark };

namespace ThemePreferences {
inline constexpr std::array<ThemePreference, 3> allCases{ThemePreference::system, ThemePreference::light, ThemePreference::dark};
QString toString(ThemePreference t);
std::optional<ThemePreference> fromString(const QString& s);  // exact match only
}  // namespace ThemePreferences
