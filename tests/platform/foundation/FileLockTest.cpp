// The kernel's lock on a file, which nothing a holder leaves behind can keep: whatever is at the
// lock's name is taken over or moved aside, never read whole, never waited on.
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FolderAccess.h"
#include "platform/foundation/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList setAside(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("x.lock.set-aside-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

}  // namespace

// What a holder, a crash or a person left at the lock's name: the lock is taken all the same.
// A regular file is taken over (its old text replaced by the holder's); anything else is moved
// aside, kept whole.
TEST(FileLock, WhatIsLeftAtItsNameIsTakenOverOrMovedAside)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> leave;
        bool movedAside;
    } cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"an empty file", [](const QString& p) { writeFile(p, {}); }, false},
        {"garbage", [](const QString& p) { writeFile(p, QByteArray("\0\xff\n-7\nx", 8)); }, false},
        {"another machine's holder", [](const QString& p) { writeFile(p, "4242\nlirra-notes\nelsewhere\n"); }, false},
        {"a huge file (a hole of 4 GB)", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); f.resize(qint64(4) << 30); }, false},
        {"a named pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, true},
        {"a folder with a file in it", [](const QString& p) { QDir().mkpath(p); writeFile(p + QStringLiteral("/keep"), "k"); }, true},
        {"a link to a file elsewhere",
         [](const QString& p) {
             writeFile(p + QStringLiteral(".target"), "elsewhere");
             ASSERT_TRUE(QFile::link(p + QStringLiteral(".target"), p));
         },
         true},
        {"a dangling link", [](const QString& p) { ASSERT_TRUE(QFile::link(p + QStringLiteral(".nowhere"), p)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.lock"));
        c.leave(path);
        if (::testing::Test::HasFatalFailure())
            return;
        FileLock lock(dir.path(), QStringLiteral("x.lock"));
        ASSERT_EQ(lock.tryLock(FileLock::processInfo()), FileLock::State::held) << lock.errorText().toStdString();
        EXPECT_EQ(setAside(dir.path()).size(), c.movedAside ? 1 : 0);
        // The holder's text, and only it.
        EXPECT_EQ(lock.readInfo(), FileLock::processInfo());
        EXPECT_EQ(FileLock::parseInfo(*lock.readInfo())->pid, qint64(::getpid()));
        EXPECT_EQ(QFileInfo(path).size(), FileLock::processInfo().size());
        // Another open of it is kept out; let go, it is free, and the file is gone.
        FileLock other(dir.path(), QStringLiteral("x.lock"));
        EXPECT_EQ(other.tryLock(), FileLock::State::heldElsewhere);
        lock.unlock();
        EXPECT_FALSE(lock.fileExists());
        EXPECT_EQ(other.tryLock(), FileLock::State::held);
        // What was moved aside is whole, and a link's target untouched.
        if (QFile::exists(path + QStringLiteral(".target"))) {
            QFile target(path + QStringLiteral(".target"));
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), QByteArray("elsewhere"));
        }
        for (const QString& kept : setAside(dir.path())) {
            if (QFileInfo(dir.filePath(kept)).isDir())
                EXPECT_TRUE(QFile::exists(dir.filePath(kept) + QStringLiteral("/keep")));
        }
    }
}

// The text a holder writes is read with a limit, and only from a regular file: a pipe there is
// not waited on, and a lock whose text names no process says so.
TEST(FileLock, ItsTextIsReadWithALimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    FileLock lock(dir.path(), QStringLiteral("x.lock"));
    EXPECT_FALSE(lock.readInfo());
    writeFile(path, QByteArray(100000, '7'));
    EXPECT_EQ(lock.readInfo(16)->size(), 16);
    EXPECT_EQ(lock.readInfo()->size(), 4096);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(lock.readInfo());

    const struct {
        QByteArray text;
        std::optional<qint64> pid;
        QString host;
    } texts[] = {
        {"123\nlirra-notes\nhere\nid\nboot\n", 123, QStringLiteral("here")},
        {"123", 123, QString()},
        {"", std::nullopt, {}},
        {"0\nx\n", std::nullopt, {}},
        {"-5\n", std::nullopt, {}},
        {"12ab\n", std::nullopt, {}},
        {"9\nname\nhost\x1b[2J\n", 9, QStringLiteral("host?[2J")},
    };
    for (const auto& t : texts) {
        const auto holder = FileLock::parseInfo(t.text);
        EXPECT_EQ(holder ? std::optional<qint64>(holder->pid) : std::nullopt, t.pid) << t.text.constData();
        if (holder)
            EXPECT_EQ(holder->hostname, t.host);
    }
}

// A copy of an earlier version takes its lock with QLockFile, which takes the kernel's lock on its
// file too: each keeps the other out, whichever came first, and QLockFile reads this lock's text
// as its own.
TEST(FileLock, AnEarlierVersionsLockAndThisOneKeepEachOtherOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    {
        QLockFile earlier(path);
        earlier.setStaleLockTime(0);
        ASSERT_TRUE(earlier.tryLock(0));
        FileLock lock(dir.path(), QStringLiteral("x.lock"));
        EXPECT_EQ(lock.tryLock(), FileLock::State::heldElsewhere);
        EXPECT_EQ(FileLock::parseInfo(*lock.readInfo())->pid, qint64(::getpid()));
    }
    FileLock lock(dir.path(), QStringLiteral("x.lock"));
    ASSERT_EQ(lock.tryLock(FileLock::processInfo()), FileLock::State::held);
    QLockFile earlier(path);
    earlier.setStaleLockTime(0);
    EXPECT_FALSE(earlier.tryLock(0));
    qint64 pid = 0;
    QString host, app;
    ASSERT_TRUE(earlier.getLockInfo(&pid, &host, &app));
    EXPECT_EQ(pid, qint64(::getpid()));
}

// A folder that cannot be written makes no lock, and says which file; waiting would not help.
TEST(FileLock, NoLockInAFolderThatCannotHoldOne)
{
    FileLock missing(QStringLiteral("/nonexistent-folder/below"), QStringLiteral("x.lock"));
    EXPECT_EQ(missing.tryLock(), FileLock::State::unavailable);
    EXPECT_TRUE(missing.errorText().contains(QStringLiteral("/nonexistent-folder/below"))) << missing.errorText().toStdString();
    FolderLock folderLock(QStringLiteral("/nonexistent-folder/below"), QLatin1String("x.lock"));
    EXPECT_FALSE(folderLock.tryLock());
    EXPECT_TRUE(folderLock.unusable());
}
