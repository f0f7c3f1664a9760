#pragma once

#include "app/SidebarSection.h"

#include <optional>

// What the main window's content and detail columns show for the selected section, and the
// content column's width limits. No selection behaves like the meetings section.
struct ContentColumns {
    enum class Content { meetingList, notesList, empty };
    enum class Detail { meeting, notes, assistant };

    Content content = Content::meetingList;
    Detail detail = Detail::meeting;
    int minimumWidth = 240;
    int idealWidth = 280;
    int maximumWidth = 350;

    static ContentColumns forSection(std::optional<SidebarSection> section);

    // The sidebar at a width of the window's content: the whole column (200 to 240 wide, the
    // sections' names) from kWholeSidebarFrom on; below it, a rail of the sections' symbols,
    // so that a narrow screen keeps room for the other two columns.
    struct Sidebar {
        bool collapsed = false;
        int minimumWidth = 200;
        int idealWidth = 200;
        int maximumWidth = 240;
    };
    static constexpr int kWholeSidebarFrom = 1000;
    static constexpr int kRailWidth = 56;
    // The detail column at its narrowest, and the dividers between the three columns.
    static constexpr int kDetailMinimumWidth = 400;
    static constexpr int kDividers = 2;
    static Sidebar sidebarAt(int contentWidth);
    // The narrowest the window's content may be, in any section: the rail, the content
    // column at its narrowest and the detail column's minimum (698).
    static int minimumContentWidth();
};
