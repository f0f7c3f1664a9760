#pragma once

#include <QString>

// Putting a verified update in place of the running copy, where this copy can replace itself.
namespace updates {

enum class InstallKind {
    AppImage,   // a single file: replaced by renaming the new one over it
    Directory,  // a self-contained folder (marked by kBundleMarker): swapped for the new one
    NotifyOnly, // installed by the package manager, a Flatpak, read-only or a build tree
};

// A self-contained folder holds this file at its top, next to bin/.
inline constexpr const char* kBundleMarker = ".lirra-notes-bundle";

struct InstallTarget {
    InstallKind kind = InstallKind::NotifyOnly;
    QString path;        // the AppImage file, or the bundle folder
    QString executable;  // what to start after the update
    QString reason;      // why notify-only
};

// How this copy runs: `appImage` is $APPIMAGE (may be empty), `executable` the running file.
InstallTarget detectInstallTarget(const QString& appImage, const QString& executable, bool inFlatpak);

struct InstallResult {
    bool ok = false;
    QString error;
    QString executable;  // the updated copy's executable
};

// Renames `downloaded` (a file in the same folder as `appImage`) over `appImage`, executable.
InstallResult installAppImage(const QString& downloaded, const QString& appImage);

// Extracts the .tar.gz `archive` into a fresh staging folder beside `bundle`, refusing the
// whole archive when any entry has an absolute path, a ".." part, a link that leads outside
// it, or is not a file, folder or link; the staged folder must hold kBundleMarker and
// bin/lirra-notes. Then swaps it with `bundle` in one step and removes the old copy.
InstallResult installBundle(const QString& archive, const QString& bundle);

// Extraction alone (used by installBundle, and by tests): false with `error` on any refusal,
// leaving nothing of the archive behind in `destination` (which must be empty).
bool extractArchive(const QString& archive, const QString& destination, QString* error);

} // namespace updates
