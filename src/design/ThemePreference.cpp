#include "ThemePreference.h"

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
    for (ThemePreference c : allCases)
        if (toString(c) == s)
            return c;
    return std::nullopt;
}

}  // namespace ThemePreferences
