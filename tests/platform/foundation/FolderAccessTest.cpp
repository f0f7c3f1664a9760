#include "platform/foundation/FolderAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using folderaccess::Fault;
using folderaccess::Owner;

namespace {

struct stat described(mode_t type, mode_t mode, uid_t uid)
{
    struct stat st {};
    st.st_mode = type | mode;
    st.st_uid = uid;
    return st;
}

void makeFolder(const QString& path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The rule on one folder: the user's (root's only where it counts), a folder and not a link, and
// writable by nobody else, except that a folder above the strict ones may be sticky.
TEST(FolderAccess, OneFolderIsJudgedByOwnerModeAndKind)
{
    constexpr uid_t me = 1000;
    constexpr uid_t them = 1001;
    struct Case {
        const char* what;
        struct stat st;
        bool strict;
        bool rootCounts;
        Fault expected;
    };
    const Case cases[] = {
        {"mine, 0755", described(S_IFDIR, 0755, me), true, false, Fault::None},
        {"mine, owner-only", described(S_IFDIR, 0700, me), true, false, Fault::None},
        {"theirs", described(S_IFDIR, 0755, them), true, true, Fault::OtherOwner},
        {"theirs, above", described(S_IFDIR, 0755, them), false, true, Fault::OtherOwner},
        {"root's where root does not count", described(S_IFDIR, 0755, 0), true, false, Fault::OtherOwner},
        {"root's where root counts", described(S_IFDIR, 0755, 0), true, true, Fault::None},
        {"root's, above", described(S_IFDIR, 0755, 0), false, false, Fault::None},
        {"mine, group-writable", described(S_IFDIR, 0775, me), true, false, Fault::OthersCanWrite},
        {"mine, group-writable, above", described(S_IFDIR, 0775, me), false, false, Fault::OthersCanWrite},
        {"mine, writable by everyone, above", described(S_IFDIR, 0757, me), false, false, Fault::OthersCanWrite},
        {"sticky and open to everyone, above (as /tmp)", described(S_IFDIR, 01777, 0), false, false, Fault::None},
        {"sticky and open to everyone, written into", described(S_IFDIR, 01777, me), true, false, Fault::OthersCanWrite},
        {"sticky, open to everyone, theirs", described(S_IFDIR, 01777, them), false, false, Fault::OtherOwner},
        {"a link", described(S_IFLNK, 0777, me), true, false, Fault::Link},
        {"a file", described(S_IFREG, 0644, me), true, false, Fault::NotAFolder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderaccess::judge(c.st, c.strict, Owner{me, c.rootCounts}), c.expected) << c.what;
}

// Group-writable is writable by others unless the group holds the user alone (a private group,
// as a umask of 002 leaves the user's own folders); writable by everyone never passes.
TEST(FolderAccess, AGroupMayWriteOnlyWhenItHoldsTheUserAlone)
{
    constexpr uid_t me = 1000;
    constexpr gid_t mine = 1000;
    constexpr gid_t shared = 100;
    const Owner owner{me, false, [](gid_t group) { return group == mine; }};
    struct Case {
        const char* what;
        mode_t mode;
        gid_t group;
        bool strict;
        Fault expected;
    };
    const Case cases[] = {
        {"group-writable, private group", 0775, mine, true, Fault::None},
        {"group-writable, private group, above", 0775, mine, false, Fault::None},
        {"group-writable, shared group", 0775, shared, true, Fault::OthersCanWrite},
        {"group-writable, shared group, above", 0775, shared, false, Fault::OthersCanWrite},
        {"writable by everyone, private group", 0777, mine, true, Fault::OthersCanWrite},
    };
    for (const Case& c : cases) {
        struct stat st = described(S_IFDIR, c.mode, me);
        st.st_gid = c.group;
        EXPECT_EQ(folderaccess::judge(st, c.strict, owner), c.expected) << c.what;
    }
}

// The system's accounts: a group is the user's private one only when it is the user's primary
// group, named as the user, with nobody else in it.
TEST(FolderAccess, APrivateGroupIsFoundInTheSystemsAccounts)
{
    const uid_t me = ::geteuid();
    const struct passwd* account = ::getpwuid(me);
    ASSERT_NE(account, nullptr);
    const QByteArray name = account->pw_name;
    const gid_t primary = account->pw_gid;
    // A group other than the user's primary one never counts ("nogroup", "root"), nor does a
    // user the system does not know.
    for (const gid_t other : {gid_t(65534), gid_t(0)}) {
        if (other != primary)
            EXPECT_FALSE(folderaccess::isPrivateGroup(me, other)) << other;
    }
    EXPECT_FALSE(folderaccess::isPrivateGroup(me + 12345, primary));
    const struct group* group = ::getgrgid(primary);
    ASSERT_NE(group, nullptr);
    if (name != group->gr_name || group->gr_mem[0])
        GTEST_SKIP() << "this user's primary group is not a private one";
    EXPECT_TRUE(folderaccess::isPrivateGroup(me, primary));
}

// The walk up: the strict levels as they are, a link among them refused; above them the path as
// it resolves, to "/".
TEST(FolderAccess, TheWalkGoesUpToTheTopAndFollowsLinksOnlyAboveTheStrictLevels)
{
    QTemporaryDir root;
    const Owner me{::geteuid(), false};
    const QString a = root.filePath(QStringLiteral("a"));
    const QString c = a + QStringLiteral("/b/c");
    makeFolder(c, 0755);
    makeFolder(a + QStringLiteral("/b"), 0755);
    makeFolder(a, 0755);
    EXPECT_TRUE(folderaccess::check(c, 3, me).ok());

    makeFolder(a, 0777);
    auto found = folderaccess::check(c, 2, me);
    EXPECT_EQ(found.folder, a);
    EXPECT_EQ(found.fault, Fault::OthersCanWrite);
    // Sticky: enough above the strict levels, not at them.
    makeFolder(a, 01777);
    EXPECT_TRUE(folderaccess::check(c, 2, me).ok());
    EXPECT_EQ(folderaccess::check(c, 3, me).fault, Fault::OthersCanWrite);
    makeFolder(a, 0755);

    // Reached through a link: refused at a strict level, followed above them.
    const QString linked = root.filePath(QStringLiteral("l"));
    ASSERT_TRUE(QFile::link(a + QStringLiteral("/b"), linked));
    found = folderaccess::check(linked + QStringLiteral("/c"), 2, me);
    EXPECT_EQ(found.folder, linked);
    EXPECT_EQ(found.fault, Fault::Link);
    EXPECT_TRUE(folderaccess::check(linked + QStringLiteral("/c"), 1, me).ok());
    // Above the link, what counts is where it leads: a folder there others can write fails.
    makeFolder(a, 0777);
    EXPECT_EQ(folderaccess::check(linked + QStringLiteral("/c"), 1, me).folder, a);
    makeFolder(a, 0755);

    EXPECT_EQ(folderaccess::check(root.filePath(QStringLiteral("none")), 1, me).fault, Fault::Missing);
    // Checked as another user: the folder is not theirs.
    found = folderaccess::check(c, 1, Owner{::geteuid() + 1, false});
    EXPECT_EQ(found.folder, c);
    EXPECT_EQ(found.fault, Fault::OtherOwner);
}

// A tree goes whole, by descriptor; a link in it goes itself, and where it leads stays.
TEST(FolderAccess, ATreeIsRemovedWithoutFollowingItsLinks)
{
    QTemporaryDir root;
    const QString outside = root.filePath(QStringLiteral("outside"));
    makeFolder(outside + QStringLiteral("/inner"), 0755);
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    writeFile(outside + QStringLiteral("/inner/keep.txt"), "keep");

    const QString tree = root.filePath(QStringLiteral("tree"));
    makeFolder(tree + QStringLiteral("/deep/er/still"), 0755);
    writeFile(tree + QStringLiteral("/file"), "x");
    writeFile(tree + QStringLiteral("/deep/er/still/file"), "x");
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/deep/to-file")));
    // A folder its owner cannot change, as an old copy may hold one.
    makeFolder(tree + QStringLiteral("/deep/er"), 0500);
    ASSERT_TRUE(QFile::link(outside, root.filePath(QStringLiteral("a-link"))));

    const int fd = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(folderaccess::removeTree(fd, "tree"));
    EXPECT_TRUE(folderaccess::removeTree(fd, "a-link"));
    EXPECT_TRUE(folderaccess::removeTree(fd, "not-there"));
    const QList<QByteArray> left = folderaccess::entryNames(fd);
    ::close(fd);
    EXPECT_EQ(left, QList<QByteArray>{"outside"});
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/inner/keep.txt")));
}
