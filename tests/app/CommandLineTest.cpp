#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {
using CommandLine::Action;

struct Case {
    QStringList arguments;
    Action action;
    bool relaunch;
    const char* error;  // what the refusal's line starts with ("" for none)
};
}  // namespace

// What each command line does: the app's two options print and end, the desktop's start (no
// arguments) and Qt's own options run the app, anything else is refused in one line.
TEST(CommandLine, EachArgumentListRunsPrintsOrIsRefused)
{
    const Case cases[] = {
        {{}, Action::run, false, ""},
        {{"--version"}, Action::showVersion, false, ""},
        {{"--help"}, Action::showHelp, false, ""},
        {{"-h"}, Action::showHelp, false, ""},
        // The first of them decides.
        {{"--version", "--help"}, Action::showVersion, false, ""},
        {{"--help", "--bogus"}, Action::showHelp, false, ""},
        {{"--bogus", "--help"}, Action::refuse, false, "unknown option '--bogus'"},
        // Qt's own options, with one dash or two, their values apart or after '='.
        {{"-platform", "offscreen"}, Action::run, false, ""},
        {{"--platform", "xcb", "-display", ":1"}, Action::run, false, ""},
        {{"-style", "Fusion", "-reverse"}, Action::run, false, ""},
        {{"-style=Fusion", "--stylesheet=a.qss"}, Action::run, false, ""},
        {{"-qwindowtitle", "--version"}, Action::run, false, ""},  // a value, not the option
        {{"-session", "10abc", "-name", "notes", "--qmljsdebugger=port:1234"}, Action::run, false, ""},
        {{"-geometry", "800x600+0+0", "-title", "x", "-icon", "a.png", "-nograb"}, Action::run, false, ""},
        {{"-platform", "offscreen", "--version"}, Action::showVersion, false, ""},
        // A value only where Qt takes one, in the form it takes it.
        {{"-platform=offscreen"}, Action::refuse, false, "unknown option '-platform=offscreen'"},
        {{"-reverse=yes"}, Action::refuse, false, "unknown option '-reverse=yes'"},
        {{"-platform"}, Action::refuse, false, "the option '-platform' needs a value"},
        {{"-style"}, Action::refuse, false, "the option '-style' needs a value"},
        // Not options of the app or of Qt.
        {{"--versions"}, Action::refuse, false, "unknown option '--versions'"},
        {{"-version"}, Action::refuse, false, "unknown option '-version'"},
        {{"--Help"}, Action::refuse, false, "unknown option '--Help'"},
        {{"--"}, Action::refuse, false, "unknown option '--'"},
        {{"-"}, Action::refuse, false, "unexpected argument '-'"},
        {{"meeting.m4a"}, Action::refuse, false, "unexpected argument 'meeting.m4a'"},
        {{""}, Action::refuse, false, "unexpected argument ''"},
        // The updated copy's start.
        {{"--relaunch"}, Action::run, true, ""},
        {{"--relaunch", "-platform", "xcb"}, Action::run, true, ""},
    };
    for (const Case& c : cases) {
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        const std::string which = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(request.action, c.action) << which;
        EXPECT_EQ(request.relaunch, c.relaunch) << which;
        if (c.action == Action::refuse)
            EXPECT_TRUE(request.error.startsWith(QString::fromUtf8(c.error))) << which << ": " << request.error.toStdString();
        else
            EXPECT_TRUE(request.error.isEmpty()) << which << ": " << request.error.toStdString();
        EXPECT_FALSE(request.error.contains(QLatin1Char('\n'))) << which;
    }
}

TEST(CommandLine, TheVersionIsOneLineAndTheHelpListsTheOptions)
{
    EXPECT_EQ(CommandLine::versionText(QStringLiteral("1.4.2")), QStringLiteral("Lirra Notes 1.4.2\n"));
    const QString help = CommandLine::helpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: lirra-notes ")));
    for (const char* option : {"--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // The internal option of an updated copy's start is not offered.
    EXPECT_FALSE(help.contains(QLatin1String(CommandLine::kRelaunchOption)));
}
