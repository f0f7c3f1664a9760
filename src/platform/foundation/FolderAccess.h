#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Whether nobody but one user can change a folder and the folders above it: the rule for the
// folders the app puts something into that is run later (its menu entry, an update of itself).
// Whoever can write a folder, or rename it in its parent, can put their own files there.
namespace folderaccess {

enum class Fault {
    None,
    Missing,         // it cannot be looked at (gone, or not reachable)
    NotAFolder,      // a file, or something else that is not a folder
    Link,            // a symbolic link where a folder of the user's own is needed
    OtherOwner,      // it belongs to another user
    OthersCanWrite,  // every user, or a group with others in it, can write it (above the strict levels: and it is not sticky)
};

// The first folder that fails, and why; an empty folder when none does.
struct Finding {
    QString folder;
    Fault fault = Fault::None;
    bool ok() const { return fault == Fault::None; }
};

// Whose the folders must be. Above the strict levels root counts too (/ and /home are root's);
// at them only where `rootCounts`.
struct Owner {
    uid_t user = ::geteuid();
    bool rootCounts = true;
    // Whether a group holds the user alone; the system's accounts (isPrivateGroup) when empty.
    std::function<bool(gid_t)> groupIsTheUsersAlone = {};
};

// Whether `group` is `user`'s own private group: the user's primary group, named as the user,
// and listing nobody else. Where each user has such a group (umask 002), the folders the user
// makes are group-writable, and that lets nobody else in.
bool isPrivateGroup(uid_t user, gid_t group);

// One folder, as lstat() or fstat() describes it. A strict folder (one written into, or one
// between it and the folders the user set up) is a folder, not a link, is the owner's and
// is writable by nobody else (its group may write it when that group is the owner's private
// one). A folder above them is the owner's or root's, and others may
// write it only when it is sticky (as /tmp): then they cannot rename what is not theirs in it.
Fault judge(const struct stat& st, bool strict, const Owner& owner);

// The walk from `folder` up to "/": the first `strictLevels` folders (`folder` itself, then its
// parent, ...) as they are, a link among them being a fault; the folders above them as the path
// resolves (a data folder on another disk, linked from the home folder, is the user's choice).
Finding check(const QString& folder, int strictLevels, const Owner& owner);

// The names in the open folder `folderFd` (without "." and ".."); empty when it cannot be read.
QList<QByteArray> entryNames(int folderFd);

// Removes the entry `name` of the open folder `parentFd`, and everything in it when it is a
// folder: each folder below is opened by descriptor, never through a link, and a link is removed
// itself, its target untouched. A folder of the user's that its owner may not read or enter
// (mode 000) is opened up to its owner first, through a descriptor of that folder itself, so
// that what is in it can go. True when it is gone.
bool removeTree(int parentFd, const QByteArray& name);

// What a non-regular entry is, for a message: "a folder", "a named pipe", "a symbolic link", ...
QString kindOf(mode_t mode);

// Moves the entry `name` of the open folder `folderFd` out of the way, keeping it: renamed in
// the same folder to "<name>.set-aside-<UTC time>" (a number added when that is taken), never
// replacing anything there. The new name in `movedTo`. False, with errno, when it cannot be
// renamed.
bool setAside(int folderFd, const QByteArray& name, QByteArray* movedTo = nullptr);

// The first `limit` bytes of the file `name` in the open folder `folderFd`. It is opened without
// blocking (a named pipe there never holds the caller up) and without following a link (unless
// `followLink`), and read only when it is a regular file: nothing otherwise, or when it is
// missing or cannot be read. A larger file is never read further than `limit`.
std::optional<QByteArray> readRegularFile(int folderFd, const QByteArray& name, qint64 limit, bool followLink = false);

}  // namespace folderaccess
