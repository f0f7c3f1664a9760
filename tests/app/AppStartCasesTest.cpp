// The built app started over what a real machine leaves behind: a lock file that is empty,
// garbage, another machine's or of a process that holds nothing; a folder, a named pipe or a
// huge file at the lock's, the menu entry's, the settings' or the store's name; a read-only data
// folder; no session bus; a running copy that hangs. Every start shows a window within a few
// seconds, or a message window saying what is in the way: never a silent exit or a hang.
#include "AppProcess.h"
#include "TestSupport.h"
#include "app/InstanceLock.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using apptest::App;
using apptest::Home;
using apptest::Shown;

namespace {

constexpr qint64 kGigabyte = qint64(1) << 30;

bool haveDisplay()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void makeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
    writeFile(path + QStringLiteral("/kept/note.txt"), "mine");
}

// A file of `bytes` bytes that takes no room (a hole).
void makeHugeFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(bytes));
}

// What was moved aside in `folder`: names beginning with `name` ".set-aside-".
QStringList setAside(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".set-aside-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString lockText(const QByteArray& pid, const QByteArray& host)
{
    return QString::fromLatin1(pid + "\nlirra-notes\n" + host + "\n0123456789abcdef\nfedcba9876543210\n");
}

struct Case {
    const char* name;
    // What the person's machine left behind, in their folders.
    std::function<void(const Home&)> leave;
    // Whether the run is an automated one (no offer to add the app to the menu): the menu
    // entry's cases are not, as only a start that may offer reads the entries.
    bool automated;
    // What is true once the app shows its window.
    std::function<void(const Home&, qint64 appPid)> check;
};

// The lock is taken over: its file names the app now.
void lockNamesTheApp(const Home& home, qint64 pid)
{
    InstanceLock lock(home.lockFile());
    ASSERT_TRUE(lock.holder());
    EXPECT_EQ(lock.holder()->pid, pid);
    EXPECT_EQ(lock.acquire(), InstanceLock::State::heldElsewhere);
    EXPECT_LT(QFileInfo(home.lockFile()).size(), 4096);
}

void lockNamesTheAppAndWhatWasThereIsKept(const Home& home, qint64 pid)
{
    lockNamesTheApp(home, pid);
    EXPECT_EQ(setAside(home.appData(), QStringLiteral("lirra-notes.lock")).size(), 1);
}

const Case kCases[] = {
    {"an empty lock file (a power cut between making and writing it)",
     [](const Home& h) { writeFile(h.lockFile(), {}); }, true, lockNamesTheApp},
    {"a lock file of garbage", [](const Home& h) { writeFile(h.lockFile(), QByteArray("\x01\xff garbage\n\n42x\n", 15)); }, true,
     lockNamesTheApp},
    {"the lock file of another machine (a home folder restored from a backup)",
     [](const Home& h) { writeFile(h.lockFile(), lockText("4242", "another-machine").toLatin1()); }, true, lockNamesTheApp},
    {"a lock file naming a live process of this machine that holds no lock",
     [](const Home& h) {
         writeFile(h.lockFile(),
                   lockText(QByteArray::number(QCoreApplication::applicationPid()), QSysInfo::machineHostName().toUtf8()).toLatin1());
     },
     true, lockNamesTheApp},
    {"a 1-GB file at the lock's name", [](const Home& h) { makeHugeFile(h.lockFile(), kGigabyte); }, true, lockNamesTheApp},
    {"a folder at the lock's name", [](const Home& h) { makeFolder(h.lockFile()); }, true,
     [](const Home& h, qint64 pid) {
         lockNamesTheAppAndWhatWasThereIsKept(h, pid);
         const QStringList kept = setAside(h.appData(), QStringLiteral("lirra-notes.lock"));
         EXPECT_TRUE(QFile::exists(h.appData() + u'/' + kept.value(0) + QStringLiteral("/kept/note.txt")));
     }},
    {"a named pipe at the lock's name", [](const Home& h) { makeFifo(h.lockFile()); }, true, lockNamesTheAppAndWhatWasThereIsKept},
    {"a named pipe at the menu entry's name, in the user's and the system's applications folders",
     [](const Home& h) {
         makeFifo(h.data() + QStringLiteral("/applications/com.taldrix.lirra-notes.desktop"));
         makeFifo(h.systemData() + QStringLiteral("/applications/com.taldrix.lirra-notes.desktop"));
     },
     false, lockNamesTheApp},
    {"a folder at the menu entry's name",
     [](const Home& h) { makeFolder(h.systemData() + QStringLiteral("/applications/com.taldrix.lirra-notes.desktop")); }, false,
     lockNamesTheApp},
    {"a 1-GB file at the menu entry's name",
     [](const Home& h) { makeHugeFile(h.systemData() + QStringLiteral("/applications/com.taldrix.lirra-notes.desktop"), kGigabyte); },
     false, lockNamesTheApp},
    {"a named pipe where the settings are",
     [](const Home& h) { makeFifo(h.config() + QStringLiteral("/com.taldrix.lirra-notes/lirra-notes.conf")); }, true,
     [](const Home& h, qint64 pid) {
         lockNamesTheApp(h, pid);
         EXPECT_EQ(setAside(h.config() + QStringLiteral("/com.taldrix.lirra-notes"), QStringLiteral("lirra-notes.conf")).size(), 1);
     }},
    {"a named pipe where the store is",
     [](const Home& h) { makeFifo(h.appData() + QStringLiteral("/lirra.sqlite3")); }, true,
     [](const Home& h, qint64 pid) {
         lockNamesTheApp(h, pid);
         EXPECT_EQ(setAside(h.appData(), QStringLiteral("lirra.sqlite3")).size(), 1);
         EXPECT_TRUE(QFileInfo(h.appData() + QStringLiteral("/lirra.sqlite3")).isFile());
     }},
};

class LeftBehind : public ::testing::TestWithParam<std::size_t> {};

}  // namespace

TEST_P(LeftBehind, TheAppStartsAndShowsItsWindow)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (tests/app/run-under-window-manager.sh)";
    const Case& c = kCases[GetParam()];
    SCOPED_TRACE(c.name);
    Home home;
    c.leave(home);
    if (HasFatalFailure())
        return;
    apptest::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    App app(home, c.automated, bus.address());
    const QList<Shown> shown = app.waitForWindows();
    ASSERT_FALSE(shown.isEmpty()) << "no window; the app said: " << app.errorOutput().toStdString();
    // The app's own window (the main window, or before it the offer to add it to the menu), not
    // a message that it cannot start.
    EXPECT_EQ(shown.first().title, QStringLiteral("Lirra Notes")) << app.errorOutput().toStdString();
    c.check(home, app.pid());
    EXPECT_EQ(app.terminate(), std::optional<int>(0)) << app.errorOutput().toStdString();
    // It let go of its lock as it ended.
    EXPECT_FALSE(QFile::exists(home.lockFile()));
}

INSTANTIATE_TEST_SUITE_P(AppStart, LeftBehind, ::testing::Range<std::size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // The case's words, as a test name.
                             QString name;
                             bool upper = true;
                             for (const QChar c : QString::fromUtf8(kCases[info.param].name)) {
                                 if (!c.isLetterOrNumber()) {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? c.toUpper() : c;
                                 upper = false;
                             }
                             return name.left(60).toStdString();
                         });

namespace {

// The data folder made read-only in a way that binds root too: a read-only bind mount of it, in
// a mount namespace of the start's own. Nothing when that cannot be made here (then, for a
// user other than root, the folder's mode does it).
std::optional<QStringList> readOnlyLauncher(const QString& folder)
{
    const QString script = QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"");
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(folder).constData(), 0500);
        return QStringList{};
    }
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, folder,
                                            QStringLiteral("touch"), folder + QStringLiteral("/x")});
    if (!probe.waitForFinished(30000) || probe.exitCode() == 0 || QFile::exists(folder + QStringLiteral("/x")))
        return std::nullopt;
    return QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, folder};
}

// The copies of the built app that run now with `home`'s data folder in their environment.
int copiesRunning(const Home& home)
{
    int copies = 0;
    const QByteArray mark = "XDG_DATA_HOME=" + QFile::encodeName(home.data());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath()
            != QFileInfo(QStringLiteral(LIRRA_APP_BINARY)).canonicalFilePath())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            ++copies;
    }
    return copies;
}

}  // namespace

// No lock can be made in a read-only data folder: the session bus name keeps a second copy out.
// The second start hands over to the first and ends; one copy runs.
TEST(AppStart, AReadOnlyDataFolderStillLeavesOneCopyAfterASecondStart)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (tests/app/run-under-window-manager.sh)";
    Home home;
    ASSERT_TRUE(QDir().mkpath(home.appData()));
    const auto launcher = readOnlyLauncher(home.data());
    if (!launcher)
        GTEST_SKIP() << "no read-only bind mount can be made here (unshare -m needs CAP_SYS_ADMIN), and root writes any folder";
    apptest::PrivateBus bus;
    App first(home, true, bus.address(), QStringLiteral("probe.sock"), *launcher);
    const QList<Shown> shown = first.waitForWindows();
    ASSERT_FALSE(shown.isEmpty()) << first.errorOutput().toStdString();
    EXPECT_EQ(shown.first().title, QStringLiteral("Lirra Notes"));
    // The window says why the meetings cannot be opened, not to restart.
    const QString said = shown.first().texts.join(u'\n');
    EXPECT_FALSE(said.contains(QStringLiteral("restart"))) << said.toStdString();

    App second(home, true, bus.address(), QStringLiteral("probe-2.sock"), *launcher);
    EXPECT_EQ(second.waitForEnd(90000), std::optional<int>(0)) << second.errorOutput().toStdString();
    EXPECT_TRUE(first.running());
    EXPECT_EQ(copiesRunning(home), 1);
    EXPECT_FALSE(QFile::exists(home.lockFile()));
    EXPECT_EQ(first.terminate(), std::optional<int>(0)) << first.errorOutput().toStdString();
}

// A running copy that hangs (stopped): a second start gives up within the limit, bus call
// included, says on standard error and in a window which process holds which file and what to
// do, and ends once the window is closed. The stopped copy, let go on, shows nothing for it.
TEST(AppStart, ACopyThatHangsIsNamedInAWindowAndTheStartEnds)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (tests/app/run-under-window-manager.sh)";
    Home home;
    apptest::PrivateBus bus;
    App first(home, true, bus.address());
    ASSERT_FALSE(first.waitForWindows().isEmpty()) << first.errorOutput().toStdString();
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGSTOP), 0);

    App second(home, true, bus.address(), QStringLiteral("probe-2.sock"));
    const QList<Shown> shown = second.waitForWindows(120000);
    ASSERT_FALSE(shown.isEmpty()) << second.errorOutput().toStdString();
    EXPECT_EQ(shown.first().title, QStringLiteral("Lirra Notes Cannot Start"));
    const QString said = shown.first().texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("process %1").arg(first.pid()))) << said.toStdString();
    EXPECT_TRUE(said.contains(home.lockFile())) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("kill %1").arg(first.pid()))) << said.toStdString();
    const QString error = second.errorOutput();
    EXPECT_TRUE(error.startsWith(QStringLiteral("lirra-notes: Lirra Notes is already running as process %1, which this "
                                                "start cannot reach: it does not answer.")
                                     .arg(first.pid())))
        << error.toStdString();
    EXPECT_EQ(second.closeWindows(), std::optional<int>(SingleInstance::kUnreachableExitCode)) << second.errorOutput().toStdString();

    // Let go on, the first copy runs on.
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGCONT), 0);
    EXPECT_FALSE(first.waitForWindows().isEmpty());
    EXPECT_EQ(first.terminate(), std::optional<int>(0)) << first.errorOutput().toStdString();
}

// A data folder that is refused (a link) and no session bus at all: the app runs alone, says so
// in its window, and starts no session bus of its own (no dbus-launch, no bus daemon left).
TEST(AppStart, WithNeitherLockNorBusTheAppRunsAloneAndSaysSo)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (tests/app/run-under-window-manager.sh)";
    Home home;
    const QString elsewhere = home.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, home.appData()));
    App app(home, true, {});
    const QList<Shown> shown = app.waitForWindows();
    ASSERT_FALSE(shown.isEmpty()) << app.errorOutput().toStdString();
    EXPECT_EQ(shown.first().title, QStringLiteral("Lirra Notes"));
    const QString said = shown.first().texts.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("Start it only once"))) << said.toStdString();
    EXPECT_TRUE(said.contains(home.appData())) << said.toStdString();
    // Nothing of a bus was started for it: no process it started runs a bus.
    int buses = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (pid.toInt() <= 0 || !status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const QByteArray name = text.mid(6, text.indexOf('\n') - 6).trimmed();
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if ((name == "dbus-daemon" || name == "dbus-launch") && environ.open(QIODevice::ReadOnly)
            && environ.readAll().split('\0').contains("XDG_DATA_HOME=" + QFile::encodeName(home.data())))
            ++buses;
    }
    EXPECT_EQ(buses, 0);
    EXPECT_EQ(app.terminate(), std::optional<int>(0)) << app.errorOutput().toStdString();
}
