#pragma once

#include "platform/foundation/FileLock.h"

#include <QLatin1String>
#include <QString>

#include <chrono>

// The lock over the downloads into one folder and the clean-up of what killed downloads left
// there, honoured across threads and processes: a lock file in the folder (FileLock). While a
// download holds it, nothing of that download is taken for a leftover; a holder that has died (a
// killed process) no longer holds it, and a long hold (a large download, an update waiting for a
// meeting to end) never counts as stale. What is at the lock's name never blocks or stops the
// lock: a named pipe or a folder there is moved aside.
class FolderLock {
public:
    FolderLock(const QString& folder, QLatin1String fileName);
    ~FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock, waiting up to `wait` for another holder to let go. False when it is
    // held elsewhere, or cannot be taken at all (unusable()).
    bool tryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Whether waiting cannot help: the lock file cannot be made (the folder is not writable).
    bool unusable() const { return m_unusable; }
    bool isLocked() const { return m_lock.isLocked(); }
    void unlock() { m_lock.unlock(); }
    // Whether a lock file is there, held or left by a holder that died.
    bool fileExists() const { return m_lock.fileExists(); }

private:
    FileLock m_lock;
    bool m_unusable = false;
};
