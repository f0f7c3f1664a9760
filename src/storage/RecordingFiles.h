#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Which file on disk is a meeting's recording, and its removal. A stored path is never trusted
// for a delete: the recording is always one entry directly inside the recordings folder, checked
// without following links, and exactly that entry is what gets removed. Deleting a meeting,
// dismissing one and any clean-up all go through here.
namespace RecordingFiles {

// The entry's name inside the recordings folder: the stored path's file name when the stored
// path names an entry directly in the folder (its parent compared as text, without tidying
// "." or ".." steps and without following links), otherwise "<meeting id>.m4a".
QString entryName(const QUuid& meetingID, const std::optional<QString>& storedPath);
// The recordings folder joined with entryName; nothing when there is no data folder.
std::optional<QString> entryPath(const QUuid& meetingID, const std::optional<QString>& storedPath);

// Whether the path text names an entry directly in the recordings folder (see entryName).
bool namesEntryInFolder(const QString& path);
// Whether that entry exists as a regular file: not a link, a folder or a device. The recordings
// folder itself must not be a link either.
bool isRegularEntry(const QString& name);

enum class Removal {
    removed,
    absent,   // nothing there (or no recordings folder)
    refused,  // a link, a folder or anything else that is not a plain file; left as it is
    failed,   // the file system refused the removal
};

// Removes the meeting's recording entry if it is a regular file. A link found there is refused,
// and neither it nor its target is touched.
Removal remove(const QUuid& meetingID, const std::optional<QString>& storedPath);

}  // namespace RecordingFiles
