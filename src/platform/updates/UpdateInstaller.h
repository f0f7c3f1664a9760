#pragma once

#include <QString>

// Putting a verified update in place of the running copy, where this copy can replace itself.
namespace updates {

enum class InstallKind {
    AppImage,   // a single file: replaced by renaming the new one over it
    Directory,  // a self-contained folder (marked by kBundleMarker): swapped for the new one
    NotifyOnly, // installed by the package manager, a Flatpak, read-only or a build tree
};

// Why a copy only tells about a new version instead of installing it.
enum class NotifyReason {
    None,           // it replaces itself
    PackageManager, // the Debian package's copy: the package manager updates it
    Flatpak,
    ReadOnly,       // an AppImage or folder copy whose folder this user cannot write
    NotABundle,     // a build tree, or an executable copied or installed on its own
};

// A self-contained folder holds this file at its top, next to bin/. It holds the version it
// was packaged as, for people; the installer only looks for it.
inline constexpr const char* kBundleMarker = ".lirra-notes-bundle";
// Where the Debian package installs the app (cmake --install defaults to /usr/local): a copy
// there is the package manager's to update.
inline constexpr const char* kPackagedExecutable = "/usr/bin/lirra-notes";

struct InstallTarget {
    InstallKind kind = InstallKind::NotifyOnly;
    QString path;        // the AppImage file, or the bundle folder
    QString executable;  // what to start after the update
    NotifyReason reason = NotifyReason::NotABundle;  // None unless kind is NotifyOnly
};

// How this copy runs: `appImage` is $APPIMAGE (may be empty), `executable` the running file;
// `packagedExecutable` is where the Debian package puts the app.
InstallTarget detectInstallTarget(const QString& appImage, const QString& executable, bool inFlatpak,
                                  const QString& packagedExecutable = QString::fromLatin1(kPackagedExecutable));

struct InstallResult {
    bool ok = false;
    QString error;
    QString executable;  // the updated copy's executable
};

// Renames `downloaded` (a file in the same folder as `appImage`) over `appImage`, executable.
InstallResult installAppImage(const QString& downloaded, const QString& appImage);

// Extracts the .tar.gz `archive` into a fresh staging folder beside `bundle`, refusing the
// whole archive as extractArchive does. The new copy is the staged folder's top when it holds
// kBundleMarker, or else the one folder the archive holds (the release archive, which unpacks
// into a folder of its own); it must hold kBundleMarker and an executable bin/lirra-notes. Then
// swaps it with `bundle` in one step and removes the old copy and the staging folder.
InstallResult installBundle(const QString& archive, const QString& bundle);

// Extraction alone (used by installBundle, and by tests). The archive is refused whole, before
// anything is written, when an entry has an absolute path or a ".." part, appears twice, lies
// under a link or a file, is not a file, folder or link, or is a link whose target — resolved
// against the whole unpacked tree, links within it followed — leads outside `destination`, or a
// hard link to anything but an earlier file. False with `error` on any refusal or failure,
// leaving `destination` (which must be empty) empty.
bool extractArchive(const QString& archive, const QString& destination, QString* error);

} // namespace updates
