#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// A lock that the kernel keeps for its holder: an exclusive flock() on a file in a folder. The
// kernel lets go of it when the holder does, ends, is killed or the machine restarts, so nothing
// a holder leaves behind can keep the next one out: whatever the file holds (nothing, garbage,
// another machine's process) it is simply taken over. What the holder writes into it (its
// process, for a person or a message) is information only, and is read with a size limit.
//
// The file is opened without following a link and without blocking (a named pipe there never
// holds the start up), and is never read whole. Something that is not a regular file at its
// name (a folder, a pipe, a link, a device), or a file the holder cannot open for writing, is
// moved aside (renamed in the same folder, kept, logged) and the lock goes on with a new file.
//
// The file is removed when the lock is let go; a taker that finds it removed under its lock
// takes the new one instead. The lock of QLockFile (which also takes flock() on its file, and
// reads what this one writes in its own format) and this one keep each other out.
class FileLock {
public:
    enum class State {
        held,          // this object holds the lock
        heldElsewhere, // another open file (another process, or another FileLock) holds it
        unavailable,   // no lock could be made: errorText() says why
    };

    // The lock file `fileName` in `folder`.
    FileLock(const QString& folder, const QString& fileName);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting, writing `info` into the file once held. The folder is
    // opened as its path leads (a link to it followed); with `folderFd` (an open folder, kept
    // open by the caller for the call) it is that folder. Holding it already: held.
    State tryLock(const QByteArray& info = {}, int folderFd = -1);
    bool isLocked() const { return m_fd >= 0; }
    // Lets go: the file is removed (when it is still this lock's), then the lock goes.
    void unlock();

    QString errorText() const { return m_error; }
    QString filePath() const;
    // Whether something is at the lock's name (held, or left by a holder that ended).
    bool fileExists() const;
    // What the file holds at its start, at most `limit` bytes; nothing when there is no regular
    // file at the name or it cannot be read.
    std::optional<QByteArray> readInfo(qint64 limit = 4096) const;

    // The text a holder writes: its process as QLockFile writes it (process id, program name,
    // host name, machine and boot identities, a line each), which older copies read too.
    static QByteArray processInfo();
    struct Holder {
        qint64 pid = 0;
        QString appname;
        QString hostname;
    };
    // The holder a lock file's text names; nothing when its first line is not a process id.
    static std::optional<Holder> parseInfo(const QByteArray& text);

private:
    int openFolder() const;

    QString m_folder;
    QByteArray m_name;
    int m_folderFd = -1;  // kept while the lock is held, to remove the file by its folder
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QString m_error;
};
