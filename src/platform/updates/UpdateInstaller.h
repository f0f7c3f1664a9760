#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>

class FolderLock;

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
    SharedFolder,   // an AppImage or folder copy whose folder other users can change
    NotABundle,     // a build tree, or an executable copied or installed on its own
};

// Whether the copy's updates come from elsewhere (the package manager, Flatpak): such a copy
// has nothing to ask the update feed.
inline bool updatedElsewhere(NotifyReason reason)
{
    return reason == NotifyReason::PackageManager || reason == NotifyReason::Flatpak;
}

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

// Whoever can write the folder that holds a copy can put their own files where the update is
// unpacked and swapped in. A copy (the AppImage file or the bundle folder) replaces itself only
// when this user alone (or root) can change it: the bundle folder and the folder holding the
// copy are owned by this user or root and writable by no group and no other user, and every
// folder above is too, or is a sticky folder (as /tmp) whose next folder down is this user's or
// root's. Returns the first folder that fails, or an empty string.
QString sharedFolderOf(const QString& copy);
// The message for a copy that does not update itself because of `folder` (sharedFolderOf).
QString sharedFolderMessage(const QString& folder);

// The lock file beside a copy while an update of it is staged there (FolderLock).
inline constexpr const char* kStagingLockName = ".lirra-notes-update.lock";

// Removes the private folders (".lirra-notes-update-" and six letters or digits) that updates
// left in `besideFolder` when their copy was killed before it installed or gave them up: this
// user's folders of that name, and nothing else (a link of that name is left, never followed).
// Only while no update is staged there (the staging lock is free): one still under way, in this
// copy or another, keeps its folder. Returns how many it removed. Blocking: off the main thread.
int removeStaleStagedDownloads(const QString& besideFolder);

// A downloaded update, from its first byte until it is installed or given up: a private folder
// (0700, new, made beside the copy so that putting the update in place is a rename) holding the
// one file it is written to. The file stays open; it is verified, and installed, through that
// descriptor. It holds the staging lock of the folder beside which it is made all along. Gone
// with everything in it when destroyed.
class StagedDownload {
public:
    // Null with `error` when the folder or the file cannot be made in `besideFolder`, or when
    // another update is staged there now. Takes the staging lock and, under it, removes what
    // killed updates left there first. Blocking: off the main thread.
    static std::unique_ptr<StagedDownload> create(const QString& besideFolder, QString* error);
    ~StagedDownload();
    StagedDownload(const StagedDownload&) = delete;
    StagedDownload& operator=(const StagedDownload&) = delete;

    bool append(const QByteArray& bytes);
    qint64 size() const { return m_size; }
    int descriptor() const { return m_fd; }
    QString folder() const { return m_folder; }
    QString filePath() const;

    // Flushes the file and reads it back through the descriptor: its SHA-512 and length, and
    // which file it is (remembered for unchanged()). False on a read or write error. Safe on a
    // worker thread while nothing else uses the download.
    bool seal(QByteArray* sha512, qint64* length);
    // Whether the file is still the one sealed, under its name in the private folder, with the
    // same size and the SHA-512 given. Reads the whole file.
    bool unchanged(const QByteArray& sha512) const;

private:
    StagedDownload() = default;

    std::unique_ptr<FolderLock> m_lock;  // released after the folder is gone
    QString m_folder;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_sealed = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

struct InstallResult {
    bool ok = false;
    QString error;
    QString executable;  // the updated copy's executable
};

// Puts the verified download (whose SHA-512 is `sha512`) in place of `appImage`, executable:
// the very file verified, after checking that it is unchanged and that the folder is still this
// user's alone, is renamed over the AppImage. `download` must be staged beside `appImage`.
InstallResult installAppImage(StagedDownload& download, const QByteArray& sha512, const QString& appImage);

// Unpacks the verified .tar.gz `download` (SHA-512 `sha512`) into its private folder, refusing
// the whole archive as extractArchive does and unless the bytes unpacked are exactly the ones
// verified. The new copy is the unpacked top when it holds kBundleMarker, or else the one folder
// the archive holds (the release archive, which unpacks into a folder of its own); it must hold
// kBundleMarker and an executable bin/lirra-notes. After checking again that the download is
// unchanged and the folders are still this user's alone, swaps it with `bundle` in one step; the
// old copy goes with the download's folder. `download` must be staged beside `bundle`.
InstallResult installBundle(StagedDownload& download, const QByteArray& sha512, const QString& bundle);

// Extraction alone (used by installBundle, and by tests) of the archive open as `fd`, read from
// its start. The archive is refused whole, before anything is written, when an entry has an
// absolute path or a ".." part, appears twice, lies under a link or a file, is not a file, folder
// or link, or is a link whose target — resolved against the whole unpacked tree, links within it
// followed — leads outside `destination`, or a hard link to anything but an earlier file; and
// unless the bytes read, in each of its two passes, are exactly the file of SHA-512 `sha512`.
// False with `error` on any refusal or failure, leaving `destination` (which must be empty)
// empty.
bool extractArchive(int fd, const QByteArray& sha512, const QString& destination, QString* error);

} // namespace updates
