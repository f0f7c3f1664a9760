#include "app/ApplicationsMenuOffer.h"
#include "platform/foundation/FolderAccess.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString execLine(const QString& entry)
{
    for (const QString& line : entry.split(u'\n')) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

void writeExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

struct OfferFixture : ::testing::Test {
    QTemporaryDir root;
    QSettings settings{root.filePath(QStringLiteral("offer.ini")), QSettings::IniFormat};

    ApplicationsMenuOffer::Environment environment(const QString& location)
    {
        ApplicationsMenuOffer::Environment env;
        env.location = location;
        env.installPrefixes = {root.filePath(QStringLiteral("prefix"))};
        env.applicationDirs = {root.filePath(QStringLiteral("user/applications")),
                               root.filePath(QStringLiteral("system/applications"))};
        env.dataHome = root.filePath(QStringLiteral("user"));
        env.userApplicationsDir = env.applicationDirs.first();
        env.userIconsDir = root.filePath(QStringLiteral("user/icons/hicolor/scalable/apps"));
        return env;
    }
};

// Another user's uid, for folders made as theirs (only root can give a folder away).
constexpr uid_t kOtherUser = 65534;

// The files the offer writes (or their temporary names) anywhere below `folder`.
QStringList menuFilesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("com.taldrix.lirra-notes.")))
            found << QDir(folder).relativeFilePath(path);
    }
    return found;
}

} // namespace

TEST(ApplicationsMenuEntry, ExecArgumentsAreQuotedAsDesktopEntriesRequire)
{
    struct Case { const char* path; const char* quoted; };
    const Case cases[] = {
        {"/opt/lirra/lirra-notes", "/opt/lirra/lirra-notes"},
        {"/home/a/My Apps/lirra-notes", "\"/home/a/My Apps/lirra-notes\""},
        {"/home/a/100%/lirra-notes", "/home/a/100%%/lirra-notes"},
        {"/home/a/$HOME/x", "\"/home/a/\\$HOME/x\""},
        {"/home/a/say \"hi\"/x", "\"/home/a/say \\\"hi\\\"/x\""},
        {"/home/a/back\\slash/x", "\"/home/a/back\\\\slash/x\""},
        {"/home/a/`cmd`/x", "\"/home/a/\\`cmd\\`/x\""},
        {"/home/a/semi;colon/x", "\"/home/a/semi;colon/x\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationsMenuOffer::quoteExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.quoted)) << c.path;
}

TEST(ApplicationsMenuEntry, EveryPathSurvivesTheEntryAndIsReadBack)
{
    const char* paths[] = {
        "/opt/lirra/lirra-notes",
        "/home/a/My Apps/lirra-notes",
        "/home/a/100% done/lirra-notes",
        "/home/a/$HOME \"x\" `y`/lirra-notes",
        "/home/a/back\\slash\\s/lirra-notes",
        "/home/a/Zoë's notes/lirra-notes",
        "/home/a/a=b%c/lirra-notes",
        "/home/a/x=y/lirra-notes",
        "/home/a/a=b%c \"q\" $HOME `x` 50%%/lirra-notes",
    };
    for (const char* p : paths) {
        const QString path = QString::fromUtf8(p);
        const QString entry = ApplicationsMenuOffer::desktopEntry(path, QStringLiteral("/icons/i.svg"));
        ASSERT_FALSE(entry.isEmpty()) << p;
        EXPECT_EQ(ApplicationsMenuOffer::execProgram(execLine(entry)), path) << p << " → " << execLine(entry).toStdString();
    }
    // A path that cannot be written into an entry line is refused, not mangled.
    EXPECT_TRUE(ApplicationsMenuOffer::desktopEntry(QStringLiteral("/a\nExec=rm -rf ~/x"), QStringLiteral("/i")).isEmpty());
    // The program is read as a launcher runs it: env takes every argument with '=' before the
    // program as a setting, so an entry that hands env such a path starts nothing.
    EXPECT_TRUE(ApplicationsMenuOffer::execProgram(QStringLiteral("env /home/a/a=b%%c/lirra-notes")).isEmpty());
    EXPECT_EQ(ApplicationsMenuOffer::execProgram(QStringLiteral("env \"/home/a/100%% x/lirra-notes\"")),
              QStringLiteral("/home/a/100% x/lirra-notes"));
    EXPECT_EQ(ApplicationsMenuOffer::execProgram(QStringLiteral("env LANG=C /opt/x")), QStringLiteral("/opt/x"));
    EXPECT_TRUE(ApplicationsMenuOffer::execProgram(QStringLiteral("/bin/sh -c \"rm -rf x\" /opt/x")).isEmpty());
    // Unreadable Exec values give no program.
    EXPECT_TRUE(ApplicationsMenuOffer::execProgram(QStringLiteral("\"/unterminated")).isEmpty());
    EXPECT_TRUE(ApplicationsMenuOffer::execProgram(QStringLiteral("/stray\\q")).isEmpty());
}

// What desktops read: every entry the offer writes passes desktop-file-validate without a
// warning (one main category, quoting, escapes), and starts the copy by its own path.
TEST(ApplicationsMenuEntry, WrittenEntriesValidate)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is needed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("com.taldrix.lirra-notes.desktop"));
    const char* paths[] = {
        "/opt/lirra/lirra-notes",
        "/home/a/My Apps/lirra-notes",
        "/home/a/a=b%c/lirra-notes",
        "/home/a/$HOME \"x\" `y` 100%/lirra-notes",
        "/home/a/back\\slash/Lirra_Notes.AppImage",
    };
    for (const char* p : paths) {
        const QString entry = ApplicationsMenuOffer::desktopEntry(QString::fromUtf8(p), QStringLiteral("/icons/i.svg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(entry.toUtf8());
        f.close();
        QProcess validate;
        validate.start(validator, {file});
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_EQ(validate.exitCode(), 0) << p << ": " << said.toStdString();
        EXPECT_TRUE(said.trimmed().isEmpty()) << p << ": " << said.toStdString();
        EXPECT_TRUE(ApplicationsMenuOffer::entryStarts(entry, QString::fromUtf8(p))) << p;
    }
}

TEST_F(OfferFixture, AnEntryOfOursForACopyThatIsGoneIsRemovedAtStart)
{
    auto env = environment(root.filePath(QStringLiteral("prefix/bin/lirra-notes")));
    QDir().mkpath(env.userApplicationsDir);
    const QString entryPath = env.userApplicationsDir + QStringLiteral("/com.taldrix.lirra-notes.desktop");
    const auto writeEntry = [&](const QString& text) {
        QFile::remove(entryPath);
        QFile f(entryPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // An entry written earlier for a build tree that has been removed since.
    writeEntry(ApplicationsMenuOffer::desktopEntry(root.filePath(QStringLiteral("old build/src/app/lirra-notes")),
                                                   QStringLiteral("/i.svg")));
    ApplicationsMenuOffer offer(env, settings);
    EXPECT_TRUE(offer.removeStaleEntry());
    EXPECT_FALSE(QFileInfo::exists(entryPath));

    // Kept: one for a copy that is still there, one that names a program on the PATH, and a link
    // (the user's own arrangement).
    const QString present = root.filePath(QStringLiteral("still here/lirra-notes"));
    writeExecutable(present);
    writeEntry(ApplicationsMenuOffer::desktopEntry(present, QStringLiteral("/i.svg")));
    EXPECT_FALSE(offer.removeStaleEntry());
    writeEntry(QStringLiteral("[Desktop Entry]\nType=Application\nName=Lirra Notes\nExec=lirra-notes\n"));
    EXPECT_FALSE(offer.removeStaleEntry());
    EXPECT_TRUE(QFileInfo::exists(entryPath));
    QFile::remove(entryPath);
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere.desktop"));
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ApplicationsMenuOffer::desktopEntry(QStringLiteral("/gone/lirra-notes"), QStringLiteral("/i.svg")).toUtf8());
    }
    ASSERT_TRUE(QFile::link(elsewhere, entryPath));
    EXPECT_FALSE(offer.removeStaleEntry());
    EXPECT_TRUE(QFileInfo(entryPath).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(OfferFixture, OnlyAnUninstalledCopyIsAskedAndOnlyOncePerLocation)
{
    const QString installed = root.filePath(QStringLiteral("prefix/bin/lirra-notes"));
    const QString copy = root.filePath(QStringLiteral("Downloads/lirra/lirra-notes"));
    const QString other = root.filePath(QStringLiteral("elsewhere/lirra-notes"));
    writeExecutable(installed);
    writeExecutable(copy);
    writeExecutable(other);

    EXPECT_FALSE(ApplicationsMenuOffer(environment(installed), settings).shouldOffer());

    ApplicationsMenuOffer offer(environment(copy), settings);
    EXPECT_FALSE(offer.isInstalled());
    EXPECT_TRUE(offer.shouldOffer());

    auto automated = environment(copy);
    automated.automatedRun = true;
    EXPECT_FALSE(ApplicationsMenuOffer(automated, settings).shouldOffer());

    offer.notNow();
    EXPECT_FALSE(ApplicationsMenuOffer(environment(copy), settings).shouldOffer());
    // Remembered per location: another copy is still asked.
    EXPECT_TRUE(ApplicationsMenuOffer(environment(other), settings).shouldOffer());
}

TEST_F(OfferFixture, ACopyThatAMenuEntryNamesCountsAsInstalled)
{
    const QString copy = root.filePath(QStringLiteral("apps dir/lirra-notes"));
    writeExecutable(copy);
    const QString systemDir = root.filePath(QStringLiteral("system/applications"));
    QDir().mkpath(systemDir);
    QFile entry(systemDir + QStringLiteral("/com.taldrix.lirra-notes.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(ApplicationsMenuOffer::desktopEntry(copy, QStringLiteral("/i.svg")).toUtf8());
    entry.close();
    EXPECT_TRUE(ApplicationsMenuOffer(environment(copy), settings).isInstalled());

    // An entry for another copy does not make this one installed.
    const QString other = root.filePath(QStringLiteral("other/lirra-notes"));
    writeExecutable(other);
    EXPECT_FALSE(ApplicationsMenuOffer(environment(other), settings).isInstalled());
}

TEST_F(OfferFixture, AddToMenuWritesTheEntryAndIconAndReplacesAPlantedLink)
{
    const QString copy = root.filePath(QStringLiteral("My Apps a=b 100%/lirra-notes"));
    writeExecutable(copy);
    auto env = environment(copy);
    // A link planted where the entry goes must be replaced, never written through.
    QDir().mkpath(env.userApplicationsDir);
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep me");
    }
    const QString entryPath = env.userApplicationsDir + QStringLiteral("/com.taldrix.lirra-notes.desktop");
    ASSERT_TRUE(QFile::link(victim, entryPath));

    ApplicationsMenuOffer offer(env, settings);
    ASSERT_TRUE(offer.addToMenu()) << offer.lastError().toStdString();

    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(entryPath).isSymLink());

    QFile written(entryPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_EQ(ApplicationsMenuOffer::execProgram(execLine(text)), QFileInfo(copy).canonicalFilePath());
    EXPECT_TRUE(ApplicationsMenuOffer::entryStarts(text, QFileInfo(copy).canonicalFilePath()));
    const QString icon = env.userIconsDir + QStringLiteral("/com.taldrix.lirra-notes.svg");
    EXPECT_TRUE(text.contains(QStringLiteral("Icon=") + icon));
    EXPECT_GT(QFileInfo(icon).size(), 0);
    // Asked and answered: not again, and the copy now counts as installed.
    EXPECT_FALSE(ApplicationsMenuOffer(env, settings).shouldOffer());
    EXPECT_TRUE(ApplicationsMenuOffer(env, settings).isInstalled());
}

// The entry's Exec line is run by the desktop: nobody else may be able to change it, or the
// icon, or plant a file beside them, whatever umask the app was started with.
TEST_F(OfferFixture, WhatAddToMenuWritesIsWritableByTheUserAloneWhateverTheUmask)
{
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    writeExecutable(copy);
    for (const mode_t mask : {mode_t(0000), mode_t(0077), mode_t(0022)}) {
        SCOPED_TRACE(mask);
        QDir(root.filePath(QStringLiteral("user"))).removeRecursively();
        auto env = environment(copy);
        env.userApplicationsDir = root.filePath(QStringLiteral("user/share/applications"));
        env.userIconsDir = root.filePath(QStringLiteral("user/share/icons/hicolor/scalable/apps"));
        const mode_t before = ::umask(mask);
        ApplicationsMenuOffer offer(env, settings);
        const bool added = offer.addToMenu();
        ::umask(before);
        ASSERT_TRUE(added) << offer.lastError().toStdString();
        for (const char* folder : {"user", "user/share", "user/share/applications", "user/share/icons",
                                   "user/share/icons/hicolor", "user/share/icons/hicolor/scalable",
                                   "user/share/icons/hicolor/scalable/apps"})
            EXPECT_EQ(modeOf(root.filePath(QString::fromLatin1(folder))), mode_t(0755)) << folder;
        EXPECT_EQ(modeOf(env.userApplicationsDir + QStringLiteral("/com.taldrix.lirra-notes.desktop")), mode_t(0644));
        EXPECT_EQ(modeOf(env.userIconsDir + QStringLiteral("/com.taldrix.lirra-notes.svg")), mode_t(0644));
        // Nothing else was left in the folders written.
        EXPECT_EQ(QDir(env.userApplicationsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("com.taldrix.lirra-notes.desktop")});
        EXPECT_EQ(QDir(env.userIconsDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("com.taldrix.lirra-notes.svg")});
    }
    // A folder that exists already is the user's: left as it is.
    QDir(root.filePath(QStringLiteral("user"))).removeRecursively();
    auto env = environment(copy);
    QDir().mkpath(env.userApplicationsDir);
    ::chmod(QFile::encodeName(env.userApplicationsDir).constData(), 0700);
    ASSERT_TRUE(ApplicationsMenuOffer(env, settings).addToMenu());
    EXPECT_EQ(modeOf(env.userApplicationsDir), mode_t(0700));
}

// A data folder left open to everyone (an earlier umask 000), and an applications or icons
// folder made in it by another user, or a link to a folder of theirs: whoever can change a
// folder that the entry or its icon is in can change what the desktop starts as this user.
// Nothing is written there, and the offer says which folder and why.
TEST_F(OfferFixture, NothingIsWrittenIntoAFolderThatIsALinkOrAnotherUsersOrOthersCanChange)
{
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    writeExecutable(copy);
    const bool canGiveAway = ::geteuid() == 0;
    // A folder at `relative` (parents made as needed), of mode `mode`, another user's when `theirs`.
    const auto folder = [&](const char* relative, mode_t mode, bool theirs = false) {
        const QString path = root.filePath(QString::fromLatin1(relative));
        ASSERT_TRUE(QDir().mkpath(path)) << relative;
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << relative;
        if (theirs)
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0) << relative;
    };
    // A folder of the user's that a group with others in it can write.
    const auto sharedFolder = [&](const char* relative) {
        folder(relative, 0775);
        ASSERT_EQ(::chown(QFile::encodeName(root.filePath(QString::fromLatin1(relative))).constData(), uid_t(-1), kOtherUser), 0)
            << relative;
    };
    const auto link = [&](const char* target, const char* relative) {
        ASSERT_TRUE(QFile::link(root.filePath(QString::fromLatin1(target)), root.filePath(QString::fromLatin1(relative))))
            << relative;
    };
    struct Case {
        const char* what;
        bool theirs;  // gives a folder to another user or group (only root can)
        std::function<void()> arrange;
        const char* refused;  // the folder the message names; nullptr: the entry is written
        const char* why;
    };
    const QList<Case> cases = {
        {"an applications folder another user made", true,
         [&] { folder("user", 0755); folder("user/applications", 0755, true); },
         "user/applications", "belongs to another user"},
        {"a data folder open to everyone, with another user's applications folder in it", true,
         [&] { folder("user", 0777); folder("user/applications", 0755, true); },
         "user", "Other users can change"},
        {"a data folder open to everyone, with nothing in it yet", false, [&] { folder("user", 0777); },
         "user", "Other users can change"},
        {"a data folder writable by its group", true, [&] { sharedFolder("user"); },
         "user", "Other users can change"},
        {"an applications folder that is a link to another user's folder", true,
         [&] { folder("user", 0755); folder("theirs/applications", 0777, true); link("theirs/applications", "user/applications"); },
         "user/applications", "is a link"},
        {"an applications folder that is a link to a folder of the user's own", false,
         [&] { folder("user", 0755); folder("mine/applications", 0755); link("mine/applications", "user/applications"); },
         "user/applications", "is a link"},
        {"an applications folder everyone can write", false,
         [&] { folder("user/applications", 0777); },
         "user/applications", "Other users can change"},
        {"an icons folder on the way that is a link to another user's folder", true,
         [&] { folder("user/icons", 0755); folder("theirs/hicolor/scalable/apps", 0777, true); link("theirs/hicolor", "user/icons/hicolor"); },
         "user/icons/hicolor", "is a link"},
        {"an icons folder on the way that its group can write", true,
         [&] { sharedFolder("user/icons/hicolor"); },
         "user/icons/hicolor", "Other users can change"},
        {"the icon's own folder made by another user", true,
         [&] { folder("user/icons/hicolor/scalable/apps", 0755, true); },
         "user/icons/hicolor/scalable/apps", "belongs to another user"},
        {"a sticky data folder open to everyone (as /tmp), the app making the rest", false,
         [&] { folder("user", 01777); }, nullptr, ""},
        {"folders of the user's own, owner-only", false,
         [&] { folder("user/applications", 0700); folder("user/icons/hicolor/scalable/apps", 0700); }, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* top : {"user", "theirs", "mine"})
            QDir(root.filePath(QString::fromLatin1(top))).removeRecursively();
        settings.clear();
        if (c.theirs && !canGiveAway)
            continue;  // only root can make a folder another user's or group's
        c.arrange();
        const auto env = environment(copy);
        ApplicationsMenuOffer offer(env, settings);
        const bool added = offer.addToMenu();
        if (!c.refused) {
            ASSERT_TRUE(added) << offer.lastError().toStdString();
            EXPECT_EQ(modeOf(env.userApplicationsDir + QStringLiteral("/com.taldrix.lirra-notes.desktop")), mode_t(0644));
            EXPECT_EQ(modeOf(env.userIconsDir + QStringLiteral("/com.taldrix.lirra-notes.svg")), mode_t(0644));
            continue;
        }
        EXPECT_FALSE(added);
        const QString named = QStringLiteral("“%1”").arg(root.filePath(QString::fromLatin1(c.refused)));
        EXPECT_TRUE(offer.lastError().contains(named)) << offer.lastError().toStdString() << " / " << named.toStdString();
        EXPECT_TRUE(offer.lastError().contains(QString::fromUtf8(c.why))) << offer.lastError().toStdString();
        // Neither the entry nor the icon, nor a temporary file of theirs, anywhere: not in the
        // refused folder, not where a link leads.
        const QStringList written = menuFilesUnder(root.path());
        EXPECT_TRUE(written.isEmpty()) << written.join(u',').toStdString();
        // Asked again at the next start.
        EXPECT_TRUE(ApplicationsMenuOffer(env, settings).shouldOffer());
    }
    // Folders that the user's own private group can write (as a umask of 002 makes them) are the
    // user's alone.
    if (folderaccess::isPrivateGroup(::geteuid(), ::getegid())) {
        QDir(root.filePath(QStringLiteral("user"))).removeRecursively();
        settings.clear();
        folder("user", 0775);
        folder("user/applications", 0775);
        folder("user/icons/hicolor", 0775);
        ApplicationsMenuOffer offer(environment(copy), settings);
        EXPECT_TRUE(offer.addToMenu()) << offer.lastError().toStdString();
    }
    // A data folder open to everyone gets nothing made in it.
    QDir(root.filePath(QStringLiteral("user"))).removeRecursively();
    folder("user", 0777);
    EXPECT_FALSE(ApplicationsMenuOffer(environment(copy), settings).addToMenu());
    const QStringList made = QDir(root.filePath(QStringLiteral("user"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(made.isEmpty()) << made.join(u',').toStdString();
}

// An entry of ours in a folder that the offer would refuse is not removed either: removing is
// writing there.
TEST_F(OfferFixture, AStaleEntryInARefusedFolderIsLeftAlone)
{
    auto env = environment(root.filePath(QStringLiteral("prefix/bin/lirra-notes")));
    const QString mine = root.filePath(QStringLiteral("mine/applications"));
    QDir().mkpath(mine);
    QDir().mkpath(env.dataHome);
    ASSERT_TRUE(QFile::link(mine, env.userApplicationsDir));
    const QString entryPath = mine + QStringLiteral("/com.taldrix.lirra-notes.desktop");
    QFile f(entryPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ApplicationsMenuOffer::desktopEntry(root.filePath(QStringLiteral("gone/lirra-notes")), QStringLiteral("/i.svg")).toUtf8());
    f.close();
    EXPECT_FALSE(ApplicationsMenuOffer(env, settings).removeStaleEntry());
    EXPECT_TRUE(QFileInfo::exists(entryPath));
}

TEST_F(OfferFixture, AnEntryThatCouldNotBeWrittenIsNotRemembered)
{
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    writeExecutable(copy);
    auto env = environment(copy);
    // A file where the applications folder should be: nothing can be written there.
    QDir().mkpath(QFileInfo(env.userApplicationsDir).absolutePath());
    {
        QFile blocker(env.userApplicationsDir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ApplicationsMenuOffer offer(env, settings);
    EXPECT_FALSE(offer.addToMenu());
    EXPECT_FALSE(offer.lastError().isEmpty());
    // Asked again at the next start.
    EXPECT_TRUE(ApplicationsMenuOffer(env, settings).shouldOffer());
}

TEST_F(OfferFixture, TheWindowAsksAndTheAppGoesOnAfterTheAnswer)
{
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    writeExecutable(copy);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ApplicationsMenuOffer offer(environment(copy), settings);
    int started = 0;
    offer.presentIfNeeded(engine, [&] { ++started; });
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.begin(), windows.end(), [](QWindow* w) {
            return w->objectName() == QLatin1String("applicationsMenuOffer") && w->isVisible();
        });
    }));
    EXPECT_EQ(started, 0);
    QQuickWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == QLatin1String("applicationsMenuOffer"))
            window = qobject_cast<QQuickWindow*>(w);
    }
    ASSERT_NE(window, nullptr);
    QQuickItem* add = qmltest::findItem(window->contentItem(), QStringLiteral("applicationsMenuOfferAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(qmltest::textOf(add), QStringLiteral("Add to Menu"));
    EXPECT_EQ(qmltest::textOf(qmltest::findItem(window->contentItem(), QStringLiteral("applicationsMenuOfferLocation"))),
              copy);
    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("user/applications/com.taldrix.lirra-notes.desktop"))));

    // Nothing to ask: the app goes on at once.
    int again = 0;
    ApplicationsMenuOffer(environment(copy), settings).presentIfNeeded(engine, [&] { ++again; });
    EXPECT_EQ(again, 1);
}

// A refusal shows in the window, which stays open for the other answer.
TEST_F(OfferFixture, TheWindowSaysWhichFolderWasRefusedAndWhy)
{
    const QString copy = root.filePath(QStringLiteral("copy/lirra-notes"));
    writeExecutable(copy);
    const QString dataHome = root.filePath(QStringLiteral("user"));
    QDir().mkpath(dataHome);
    ASSERT_EQ(::chmod(QFile::encodeName(dataHome).constData(), 0777), 0);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ApplicationsMenuOffer offer(environment(copy), settings);
    int started = 0;
    offer.presentIfNeeded(engine, [&] { ++started; });
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->objectName() == QLatin1String("applicationsMenuOffer") && w->isVisible())
                window = qobject_cast<QQuickWindow*>(w);
        }
        return window != nullptr;
    }));
    QQuickItem* add = qmltest::findItem(window->contentItem(), QStringLiteral("applicationsMenuOfferAdd"));
    QQuickItem* error = qmltest::findItem(window->contentItem(), QStringLiteral("applicationsMenuOfferError"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isVisible());
    QMetaObject::invokeMethod(add, "clicked");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(qmltest::textOf(error), offer.lastError());
    EXPECT_TRUE(qmltest::textOf(error).contains(QStringLiteral("Other users can change the folder “%1”").arg(dataHome)))
        << qmltest::textOf(error).toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(started, 0);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
}

// Either name marks an automated run (the project's own and the one older test drivers set, an
// empty value included); without them the offer is a person's to answer.
TEST(ApplicationsMenuOfferEnvironment, EitherNameMarksAnAutomatedRun)
{
    const QByteArray savedOwn = qgetenv("LIRRA_AUTOMATED_RUN");
    const bool hadOwn = qEnvironmentVariableIsSet("LIRRA_AUTOMATED_RUN");
    const QByteArray savedOld = qgetenv("XCTestBundlePath");
    const bool hadOld = qEnvironmentVariableIsSet("XCTestBundlePath");
    struct Case {
        const char* own;  // nullptr: unset
        const char* old;
        bool automated;
    };
    for (const Case& c : {Case{nullptr, nullptr, false}, Case{"1", nullptr, true}, Case{"", nullptr, true},
                          Case{nullptr, "", true}, Case{"1", "", true}}) {
        SCOPED_TRACE(std::string(c.own ? c.own : "(unset)") + " / " + (c.old ? c.old : "(unset)"));
        c.own ? qputenv("LIRRA_AUTOMATED_RUN", c.own) : qunsetenv("LIRRA_AUTOMATED_RUN");
        c.old ? qputenv("XCTestBundlePath", c.old) : qunsetenv("XCTestBundlePath");
        EXPECT_EQ(ApplicationsMenuOffer::systemEnvironment().automatedRun, c.automated);
    }
    hadOwn ? qputenv("LIRRA_AUTOMATED_RUN", savedOwn) : qunsetenv("LIRRA_AUTOMATED_RUN");
    hadOld ? qputenv("XCTestBundlePath", savedOld) : qunsetenv("XCTestBundlePath");
}
