/*
 * Maps each sidebar section to its title and symbol name, and maps a title back to its section.
 * fromString walks all() and compares each title in turn, so the array and the two switches must
 * list the same sections.
 */
#include "app/SidebarSection.h"

namespace SidebarSections {

const std::array<SidebarSection, 3>& all()
{
    // Built once on the first call and returned by reference, so every caller iterates the same
    // order.
    static const std::array<SidebarSection, 3> sections{SidebarSection::meetings, SidebarSection::notes,
                                                        SidebarSection::assistant};
    return sections;
}

QString rawValue(SidebarSection section)
{
    switch (section) {
    case SidebarSection::meetings: return QStringLiteral("Meetings");
    case SidebarSection::notes: return QStringLiteral("Notes");
    case SidebarSection::assistant: return QStringLiteral("Assistant");
    }
    // Reached only by a value outside the three cases, such as one cast from an integer; it gives
    // an empty string.
    return {};
}

QString icon(SidebarSection section)
{
    switch (section) {
    case SidebarSection::meetings: return QStringLiteral("calendar");
    case SidebarSection::notes: return QStringLiteral("note.text");
    case SidebarSection::assistant: return QStringLiteral("sparkles");
    }
    return {};
}

std::optional<SidebarSection> fromString(const QString& text)
{
    for (SidebarSection section : all()) {
        if (rawValue(section) == text)
            return section;
    }
    return std::nullopt;
}

}  // namespace SidebarSections
