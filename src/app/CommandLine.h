#pragma once

#include <QString>
#include <QStringList>

// What the command line asks, read before the GUI application exists: `--version` and `--help`
// need no display. The app's own options are those two; Qt's own options (the platform, the X
// display, the style, a session manager's -session …) pass through to the GUI application,
// which takes them; anything else is refused. The desktop entry passes no arguments.
namespace CommandLine {

enum class Action { run, showVersion, showHelp, refuse };

struct Request {
    Action action = Action::run;
    // Started again by the app itself after an update: wait for the copy before it to end.
    bool relaunch = false;
    // The one line that says why the command line is refused (action refuse).
    QString error;
};

// The option an updated copy passes to the copy it starts in its place (not listed in --help).
inline constexpr const char* kRelaunchOption = "--relaunch";

// Reads the arguments after the program's name. The first of --help, --version or a refused
// argument decides; otherwise the app runs.
Request parse(const QStringList& arguments);

// What --version prints: the name and version, one line.
QString versionText(const QString& version);
// What --help prints.
QString helpText();

// The exit status of a refused command line.
inline constexpr int kRefusedExitCode = 2;

}  // namespace CommandLine
