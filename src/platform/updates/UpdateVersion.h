#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Build versions as the update feed writes them: dot-separated unsigned numbers ("1.10.2").
// Compared number by number, so "1.10" is newer than "1.9"; missing trailing parts count as 0.
namespace updates {

// -1, 0 or 1; nullopt when either text is not such a version.
std::optional<int> compareVersions(QStringView a, QStringView b);
bool isVersion(QStringView text);

} // namespace updates
