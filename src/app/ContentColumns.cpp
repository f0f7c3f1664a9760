/*
 * Derives each section's columns from the struct's defaults, and the window's narrowest content
 * width from the widest section minimum among them.
 */
#include "app/ContentColumns.h"

#include <algorithm>

ContentColumns ContentColumns::forSection(std::optional<SidebarSection> section)
{
    ContentColumns columns;
    // No selection falls back to meetings, which keeps every default.
    switch (section.value_or(SidebarSection::meetings)) {
    case SidebarSection::meetings:
        break;
    case SidebarSection::notes:
        columns.content = Content::notesList;
        columns.detail = Detail::notes;
        break;
    case SidebarSection::assistant:
        // The content column collapses: the assistant panel takes the whole width.
        columns.content = Content::empty;
        columns.detail = Detail::assistant;
        // All three zero, so the content column takes no room at all.
        columns.minimumWidth = columns.idealWidth = columns.maximumWidth = 0;
        break;
    }
    return columns;
}

ContentColumns::Sidebar ContentColumns::sidebarAt(int contentWidth)
{
    // At exactly 1000 the whole sidebar is used; below it the rail is fixed at 56.
    if (contentWidth >= kWholeSidebarFrom)
        return {};
    return {true, kRailWidth, kRailWidth, kRailWidth};
}

int ContentColumns::minimumContentWidth()
{
    int widest = 0;
    for (std::optional<SidebarSection> section : {std::optional(SidebarSection::meetings), std::optional(SidebarSection::notes),
                                                  std::optional(SidebarSection::assistant)})
        widest = std::max(widest, forSection(section).minimumWidth);
    // Meetings and notes keep 240 and assistant 0, so widest is 240: 56 + 240 + 400 + 2 = 698.
    return kRailWidth + widest + kDetailMinimumWidth + kDividers;
}
