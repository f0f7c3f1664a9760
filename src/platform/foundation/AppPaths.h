#pragma once

#include <QString>
#include <optional>

// The application's private folder under the user's data folder (XDG_DATA_HOME), named after
// the bundle identifier, and the folders inside it. Every folder made here is owner-only:
// it holds the user's recordings, transcripts and notes.
//
// Which folders may be links: $XDG_DATA_HOME and every folder above it are the user's own (a
// home or data folder moved to another disk and linked back is common), so they are followed.
// The application folder and everything below it are the app's own: no link is followed there,
// at any level, by anything that creates, opens or writes a folder in it.
namespace AppPaths {

inline constexpr const char* kBundleIdentifier = "com.taldrix.lirra-notes";

// The path of the application folder; nothing when the platform gives no data folder.
std::optional<QString> applicationFolder();
std::optional<QString> recordingsFolder();
// The store's database file in the application folder.
std::optional<QString> databaseFile();

// The bytes the files below `folder` hold, read the way openPrivateFolder opens a folder:
// no link is followed, at any level. Files count by their size; links, pipes and devices do
// not count, and the folders below are walked without following a link (at most 64 levels
// deep). Nothing when `folder` cannot be opened (missing, or a link). Reads every entry: call
// it off the main thread.
std::optional<qint64> storedBytes(const QString& folder);

// Creates the folder and any missing parents, every one of them mode 0700, and leaves the
// folder itself mode 0700 (an existing one is tightened). For a folder in the application
// folder, the application folder and every folder between it and `path` are the app's: each
// is opened without following a link and tightened to 0700 too. Elsewhere, the folders that
// exist above `path` are the caller's and are followed. A symbolic link at any level the app
// owns is refused, never followed or re-moded. Returns false with a description on failure.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// The same walk, returning an open descriptor of the folder (O_DIRECTORY, close-on-exec) for
// *at() calls, or -1 with a description. With `create` false nothing is made or re-moded: a
// missing folder gives -1 with errno ENOENT.
int openPrivateFolder(const QString& path, bool create, QString* error = nullptr);

// The QSettings file at `fileName` readable by the user alone: its folder is made 0700 when
// the app creates it, and the file is created empty, or tightened, to 0600 before the first
// write (QSettings keeps the mode of an existing file). A link at the file's name is the
// user's choice and left as it is. False with a description when the file cannot be prepared.
bool makeSettingsFilePrivate(const QString& fileName, QString* error = nullptr);

// The largest settings file the app reads: its settings are a few kilobytes.
inline constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;

// The user's settings files of the app (its own and its organisation's, in the user's settings
// folder) as QSettings reads them: a file, or a link to one, of at most kMaxSettingsFileBytes.
// Anything else at their names (a named pipe, which would hold the start up for ever, a folder,
// a device, an outsized file, a link to any of these) is moved aside (renamed, kept, logged),
// so that the app starts with its settings as new. Call before any settings are read.
void setAsideUnfitSettingsFiles();

// Makes the entry `name` in the open folder `folderFd` fit to be opened by a library that reads
// it as it finds it (the store's database): a named pipe, a folder, a socket or a device there is
// moved aside, logged (a pipe would hold the start up for ever). A regular file or a link stays
// (the store refuses a link itself, and says so). False when it could not be moved.
bool setAsideUnlessRegular(int folderFd, const QByteArray& name, QString* error = nullptr);

}  // namespace AppPaths
