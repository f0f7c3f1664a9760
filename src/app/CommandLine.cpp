/*
 * Reads the command line before any GUI object exists, walking the arguments in order against the
 * app's own options and a table of Qt's options. The first help, version or refused argument ends
 * the walk at once. Qt's options are only recognised and stepped over together with their values,
 * never acted on here, so the GUI application later takes them from the same argument list.
 */
#include "app/CommandLine.h"

#include <array>

namespace CommandLine {

namespace {

// How one of Qt's own options takes its value.
enum class Value {
    none,      // -reverse
    separate,  // -platform offscreen
    // Either form is read for these; a separate option takes only the next argument, so
    // '-platform=offscreen' is refused while '-style=Fusion' passes.
    either,    // -style Fusion, -style=Fusion
};

struct QtOption {
    const char* name;  // without its leading dash
    Value value;
};

// The options QCoreApplication, QGuiApplication, QApplication and the X11 and Wayland platform
// plugins of Qt 6 take out of the arguments. Qt reads each with one dash or two.
constexpr std::array kQtOptions{
    QtOption{"platform", Value::separate},        QtOption{"platformpluginpath", Value::separate},
    QtOption{"platformtheme", Value::separate},   QtOption{"plugin", Value::separate},
    QtOption{"qwindowgeometry", Value::separate}, QtOption{"geometry", Value::separate},
    QtOption{"qwindowtitle", Value::separate},    QtOption{"title", Value::separate},
    QtOption{"qwindowicon", Value::separate},     QtOption{"icon", Value::separate},
    QtOption{"session", Value::separate},         QtOption{"display", Value::separate},
    QtOption{"name", Value::separate},            QtOption{"visual", Value::separate},
    QtOption{"style", Value::either},             QtOption{"stylesheet", Value::either},
    QtOption{"qmljsdebugger", Value::either},     QtOption{"reverse", Value::none},
    QtOption{"widgetcount", Value::none},         QtOption{"testability", Value::none},
    QtOption{"nograb", Value::none},              QtOption{"dograb", Value::none},
};

// Exact, case-sensitive search of the table; null for a name Qt does not take, which parse turns
// into a refusal.
const QtOption* qtOption(const QString& name)
{
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

QString seeHelp()
{
    return QStringLiteral(" (lirra-notes --help lists the options)");
}

Request refused(const QString& error)
{
    return Request{Action::refuse, false, error};
}

}  // namespace

Request parse(const QStringList& arguments)
{
    Request request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Help or version returns at once, keeping only a relaunch flag seen before it; later
        // arguments are not checked, so '--help --bogus' still shows help.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Request{Action::showHelp, request.relaunch, {}};
        if (argument == QLatin1String("--version"))
            return Request{Action::showVersion, request.relaunch, {}};
        if (argument == QLatin1String(kRelaunchOption)) {
            request.relaunch = true;
            continue;
        }
        // The size check refuses a lone '-'; '--' passes here but leaves an empty name that no
        // option matches.
        if (!argument.startsWith(u'-') || argument.size() < 2)
            return refused(QStringLiteral("unexpected argument '%1'").arg(argument) + seeHelp());
        // Qt's own options, with one dash or two, as Qt reads them.
        const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // Example: '--style=Fusion' gives bare 'style=Fusion', equals 5, and is looked up as
        // 'style'; '-platform=xcb' finds platform, which takes no joined value, so it is refused.
        const qsizetype equals = bare.indexOf(u'=');
        const QtOption* option = qtOption(equals < 0 ? bare : bare.left(equals));
        if (!option || (equals >= 0 && option->value != Value::either))
            return refused(QStringLiteral("unknown option '%1'").arg(argument) + seeHelp());
        // A joined value or a flag option uses no further argument.
        if (equals >= 0 || option->value == Value::none)
            continue;
        // A separate option must have a next argument, which is then skipped whatever it is, even
        // '--help': '-display --help' runs the app.
        if (i + 1 >= arguments.size())
            return refused(QStringLiteral("the option '%1' needs a value").arg(argument));
        ++i;
    }
    return request;
}

QString versionText(const QString& version)
{
    return QStringLiteral("Lirra Notes %1\n").arg(version);
}

QString helpText()
{
    return QStringLiteral(
        "Usage: lirra-notes [--help | --version]\n"
        "Records, transcribes and summarises meetings on this computer.\n"
        "\n"
        "  -h, --help   Show this help and exit.\n"
        "  --version    Show the name and version and exit.\n"
        "\n"
        "One copy runs per user: started again, lirra-notes shows the running copy's\n"
        "window and exits. Qt's own options (-platform, -display, -style, ...) are\n"
        "accepted too. Everything else is set in the app's settings window.\n");
}

}  // namespace CommandLine
