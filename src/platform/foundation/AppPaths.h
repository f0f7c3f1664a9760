#pragma once

#include <QString>
#include <optional>

// The application's private folder under the user's data folder (XDG_DATA_HOME), named after
// the bundle identifier, and the folders inside it. Every folder made here is owner-only:
// it holds the user's recordings, transcripts and notes.
namespace AppPaths {

inline constexpr const char* kBundleIdentifier = "com.taldrix.lirra-notes";

// The path of the application folder; nothing when the platform gives no data folder.
std::optional<QString> applicationFolder();
std::optional<QString> recordingsFolder();
// The store's database file in the application folder.
std::optional<QString> databaseFile();

// Creates the folder and any missing parents, leaving the last component mode 0700 (an
// existing folder is tightened to 0700). A symbolic link in the folder's place is refused, not
// followed. Returns false with a description on failure.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

}  // namespace AppPaths
