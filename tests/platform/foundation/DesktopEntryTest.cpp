#include "platform/foundation/CalendarApplication.h"
#include "platform/foundation/DesktopEntry.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Applications folders of their own: `user` before `system`, as the XDG data folders are.
struct Folders : ::testing::Test {
    QTemporaryDir root;
    QString user() const { return root.filePath(QStringLiteral("user/applications")); }
    QString system() const { return root.filePath(QStringLiteral("system/applications")); }
    QStringList both() const { return {user(), system()}; }

    // A program that writes the arguments it was started with, one a line, to `<path>.args`.
    QString program(const QString& name)
    {
        const QString path = root.filePath(QStringLiteral("bin/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void entry(const QString& folder, const QString& id, const QString& body)
    {
        const QString path = folder + u'/' + id;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString type = body.startsWith(QLatin1String("Type=")) ? QString() : QStringLiteral("Type=Application\n");
        f.write(("[Desktop Entry]\n" + type + body).toUtf8());
    }
};

}  // namespace

// The Exec rules: escapes, quotes, "%%", and the field codes that stand for files or the
// entry itself, which a start with nothing to open leaves out; broken values give nothing.
TEST(DesktopEntryExec, ArgumentsAsTheRulesRead)
{
    struct Case {
        const char* exec;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"gnome-calendar", QStringList{"gnome-calendar"}},
        {"gnome-calendar %U", QStringList{"gnome-calendar"}},
        {"evolution --component=calendar %u", QStringList{"evolution", "--component=calendar"}},
        {"app %f %F %i %c %k", QStringList{"app"}},
        {"\"/opt/My Calendar/cal\" --x", QStringList{"/opt/My Calendar/cal", "--x"}},
        {"/opt/cal \"a;b\" \"$(rm x)\"", QStringList{"/opt/cal", "a;b", "$(rm x)"}},
        {"/opt/cal 100%%", QStringList{"/opt/cal", "100%"}},
        {"/opt/cal --open=%u", QStringList{"/opt/cal", "--open="}},
        {"\"/opt/say \\\\\"hi\\\\\"\"", QStringList{"/opt/say \"hi\""}},
        {"\"/unterminated", std::nullopt},
        {"/stray\\q", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopentry::execArguments(QString::fromUtf8(c.exec)), c.arguments) << c.exec;
}

TEST(DesktopEntryValues, GroupsListsAndLocalisedKeys)
{
    const QString text = QStringLiteral(
        "[Desktop Entry]\nName[de]=Kalender\nName=Calendar\nCategories=GNOME;Utility; Calendar ;\n"
        "[Desktop Action new]\nName=New Event\nExec=other\n");
    EXPECT_EQ(desktopentry::rawValue(text, QLatin1String("Name")), "Calendar");
    EXPECT_TRUE(desktopentry::rawValue(text, QLatin1String("Exec")).isNull());
    EXPECT_EQ(desktopentry::listValue(text, QLatin1String("Categories")), (QStringList{"GNOME", "Utility", "Calendar"}));
    EXPECT_TRUE(desktopentry::listValue(text, QLatin1String("MimeType")).isEmpty());
}

// The calendar application by its entry: one in the Calendar category first, then one for
// calendar files, then one for calendar links; hidden entries, entries not shown in menus
// and entries whose program is missing do not count; a user's entry hides the system's of the
// same name.
TEST_F(Folders, CalendarApplicationByItsDesktopEntry)
{
    EXPECT_FALSE(CalendarApplication::find(both()).isValid());
    EXPECT_FALSE(CalendarApplication::find(both()).start());

    const QString links = program("links");
    entry(system(), "links.desktop", "Name=Links\nExec=" + links + " %u\nMimeType=x-scheme-handler/webcal;\n");
    EXPECT_EQ(CalendarApplication::find(both()).name, "Links");

    const QString files = program("files");
    entry(system(), "files.desktop", "Name=Files\nExec=" + files + " %f\nMimeType=text/plain;text/calendar;\n");
    EXPECT_EQ(CalendarApplication::find(both()).name, "Files");

    entry(system(), "gone.desktop", "Name=Gone\nExec=/nonexistent/cal\nCategories=Calendar;\n");
    entry(system(), "tryexec.desktop",
          "Name=TryExec\nTryExec=/nonexistent/cal\nExec=" + files + "\nCategories=Calendar;\n");
    entry(system(), "hidden.desktop", "Name=Hidden\nHidden=true\nExec=" + files + "\nCategories=Calendar;\n");
    entry(system(), "nodisplay.desktop", "Name=NoDisplay\nNoDisplay=true\nExec=" + files + "\nCategories=Calendar;\n");
    entry(system(), "link.desktop", "Type=Link\nName=Link\nExec=" + files + "\nCategories=Calendar;\n");
    EXPECT_EQ(CalendarApplication::find(both()).name, "Files");

    const QString agenda = program("agenda");
    entry(system(), "org/agenda.desktop",
          "Name=Agenda\nExec=\"" + agenda + "\" --calendar %U\nCategories=Office;Calendar;\n");
    CalendarApplication found = CalendarApplication::find(both());
    EXPECT_EQ(found.name, "Agenda");
    EXPECT_EQ(found.program, agenda);
    EXPECT_EQ(found.arguments, QStringList{"--calendar"});

    // The user's entry of the same ID ("org-agenda.desktop") hides it.
    entry(user(), "org-agenda.desktop", "Name=Agenda\nHidden=true\n");
    EXPECT_EQ(CalendarApplication::find(both()).name, "Files");
}

// Started as its own process, never through a shell: what a shell would read is passed as it
// stands.
TEST_F(Folders, CalendarApplicationStartsWithoutAShell)
{
    const QString agenda = program("agenda");
    entry(system(), "agenda.desktop",
          "Name=Agenda\nExec=" + agenda + " \"a;b\" \"$(touch " + root.filePath("ran") + ")\" %U\nCategories=Calendar;\n");
    const CalendarApplication found = CalendarApplication::find(both());
    ASSERT_TRUE(found.isValid());
    ASSERT_TRUE(found.start());
    QFile args(agenda + ".args");
    ASSERT_TRUE(waitUntil([&] { return args.exists(); }, 10000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), "a;b\n$(touch " + root.filePath("ran") + ")\n");
    EXPECT_FALSE(QFile::exists(root.filePath("ran")));
}

// An entry file is read only when it is a regular file, at most its first 256 KiB, and without
// waiting: a named pipe, a folder or a device at its name reads as no entry at once. By path a
// link is followed to a regular file only; in an open folder a link is not followed at all.
TEST_F(Folders, OnlyARegularFileIsReadAsAnEntryAndNothingWaits)
{
    const QString folder = user();
    entry(folder, QStringLiteral("plain.desktop"), QStringLiteral("Exec=plain\n"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);
    QDir().mkpath(folder + QStringLiteral("/folder.desktop"));
    {
        QFile huge(folder + QStringLiteral("/huge.desktop"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[Desktop Entry]\nExec=huge\n");
        ASSERT_TRUE(huge.resize(qint64(1) << 30));
    }
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/plain.desktop"), folder + QStringLiteral("/to-plain.desktop")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/pipe.desktop"), folder + QStringLiteral("/to-pipe.desktop")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/to-device.desktop")));

    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        const char* name;
        const char* byPath;    // Exec read through the path
        const char* inFolder;  // through the open folder
    } cases[] = {
        {"plain.desktop", "plain", "plain"},
        {"pipe.desktop", "", ""},
        {"folder.desktop", "", ""},
        {"huge.desktop", "huge", "huge"},
        {"to-plain.desktop", "plain", ""},
        {"to-pipe.desktop", "", ""},
        {"to-device.desktop", "", ""},
        {"missing.desktop", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString byPath = desktopentry::readEntryFile(folder + u'/' + QLatin1String(c.name));
        const QString inFolder = desktopentry::readEntryFileAt(fd, QLatin1String(c.name));
        EXPECT_EQ(desktopentry::rawValue(byPath, QLatin1String("Exec")), QLatin1String(c.byPath));
        EXPECT_EQ(desktopentry::rawValue(inFolder, QLatin1String("Exec")), QLatin1String(c.inFolder));
        EXPECT_LE(byPath.size(), 256 * 1024);
    }
    ::close(fd);
}
