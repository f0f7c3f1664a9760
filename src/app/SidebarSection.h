#pragma once

#include <QString>

#include <array>
#include <optional>

// The main window's three sections, in row order. The raw value is the row's title and its
// identity; where the window keeps a selection it is optional (no row selected).
enum class SidebarSection { meetings, notes, assistant };

namespace SidebarSections {
const std::array<SidebarSection, 3>& all();
QString rawValue(SidebarSection section);
// Symbol name of the section's row.
QString icon(SidebarSection section);
// Exactly "Meetings", "Notes" or "Assistant" (case-sensitive, whole text); anything else: none.
std::optional<SidebarSection> fromString(const QString& text);
}  // namespace SidebarSections
