/*
 * Converts theme preferences to and from the names shown in the settings: "System", "Light" and
 * "Dark".
 */
#include "ThemePreference.h"

#include "platform/foundation/EnumStrings.h"

namespace ThemePreferences {

QString toString(ThemePreference t)
{
    switch (t) {
    case ThemePreference::system: return QStringLiteral("System");
    case ThemePreference::light: return QStringLiteral("Light");
    case ThemePreference::dark: return QStringLiteral("Dark");
    }
    return {};
}

std::optional<ThemePreference> fromString(const QString& s)
{
    // Matches `s` against toString of each case in allCases; no value for any other text.
    return enumFromString(allCases, toString, s);
}

}  // namespace ThemePreferences
