#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <optional>

// The per-user guard that only one copy of the app uses the data folder at a time: a lock file
// in that folder, which the .deb copy and a folder copy of the same user share. It holds without
// a session bus. A holder that ended without letting go (killed, crashed, a reboot) leaves a
// stale file, which the next start takes over: the file names the holder's process, host and
// boot, and a live holder keeps an advisory lock on it that nobody can remove. The lock is never
// stale by age alone: the app holds it for as long as it runs.
class InstanceLock {
public:
    enum class State {
        held,          // this object holds the lock
        heldElsewhere, // another live process holds it
        unavailable,   // no lock could be made (no data folder, no permission, a full disk)
    };

    // The process that holds a lock, as its file names it.
    struct Holder {
        qint64 pid = 0;
        QString hostname;
        QString appname;
    };

    explicit InstanceLock(const QString& filePath);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, waiting up to `wait` for another holder to let go. Holding it already: held.
    State acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isHeld() const { return m_file.isLocked(); }
    // Lets go (the file is removed); also on destruction.
    void release() { m_file.unlock(); }
    // Who holds the lock now, when its file names a process.
    std::optional<Holder> holder() const;
    // Why the last acquire gave unavailable, for the log.
    QString errorText() const { return m_error; }
    QString filePath() const { return m_path; }

    // The lock of the app's data folder ("lirra-notes.lock" in it), the folder made (owner-only,
    // links refused) when missing; nothing when there is no data folder or it cannot be made,
    // with the reason in `error`.
    static std::optional<QString> applicationLockPath(QString* error = nullptr);

private:
    QString m_path;
    QLockFile m_file;
    QString m_error;
};
