#include "app/ContentColumns.h"

ContentColumns ContentColumns::forSection(std::optional<SidebarSection> section)
{
    ContentColumns columns;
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
        columns.minimumWidth = columns.idealWidth = columns.maximumWidth = 0;
        break;
    }
    return columns;
}
