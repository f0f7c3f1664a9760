#pragma once

#include "platform/foundation/FileLock.h"

#include <QString>

#include <chrono>
#include <optional>

// The per-user guard that only one copy of the app uses the data folder at a time: a lock file
// in that folder, which the .deb copy and a folder copy of the same user share. It holds without
// a session bus. The lock is the kernel's (FileLock): it goes when its holder ends, however it
// ends, so whatever a holder left in the file (or a power cut left of it, or another machine
// wrote into it) is taken over at the next start. The file names the holder's process for the
// messages of a start that finds it held; what it says decides nothing. It is never stale by age:
// the app holds it for as long as it runs.
class InstanceLock {
public:
    enum class State {
        held,          // this object holds the lock
        heldElsewhere, // another live process holds it
        unavailable,   // no lock could be made (no data folder, no permission, a full disk)
    };

    // The process that holds a lock, as its file names it.
    using Holder = FileLock::Holder;

    // The lock file at `filePath`; its folder is opened without following a link.
    explicit InstanceLock(const QString& filePath);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock, waiting up to `wait` for another holder to let go. Holding it already: held.
    State acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool isHeld() const { return m_lock.isLocked(); }
    // Lets go (the file is removed); also on destruction.
    void release() { m_lock.unlock(); }
    // Who holds the lock now, when its file names a process (read with a size limit).
    std::optional<Holder> holder() const;
    // Why the last acquire gave unavailable, for the log and the messages.
    QString errorText() const { return m_error; }
    QString filePath() const { return m_path; }

    // The lock of the app's data folder ("lirra-notes.lock" in it), the folder made (owner-only,
    // links refused) when missing; nothing when there is no data folder or it cannot be made,
    // with the reason in `error`.
    static std::optional<QString> applicationLockPath(QString* error = nullptr);

private:
    QString m_path;
    FileLock m_lock;
    QString m_error;
};
