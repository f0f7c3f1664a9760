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
};
