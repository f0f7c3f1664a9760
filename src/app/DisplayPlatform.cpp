/*
 * Chooses, before the GUI application exists, which Qt platform plugin it will start, so that a
 * missing plugin or a silent display gives one readable error. prepare gathers Inputs from the
 * arguments and environment: the requested platform, the displays, the installed plugin keys read
 * from plugin metadata, and probes that connect to X and Wayland. choose decides from those Inputs
 * alone, trying an explicit request in its own order and otherwise X11 before Wayland. A platform
 * it picks is written to QT_QPA_PLATFORM and put back by a pre-routine once the GUI application
 * has read it; a Wayland display with no seat also gets an input method.
 */
#include "app/DisplayPlatform.h"

#include "app/WaylandWire.h"

#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <xcb/xcb.h>

#include <algorithm>

LIRRA_LOGGING_CATEGORY(lcDisplayPlatform, "DisplayPlatform")

namespace DisplayPlatform {

namespace {

constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";
constexpr const char* kInputMethodVariable = "QT_IM_MODULE";
// Qt's Wayland plugin connects to this display when WAYLAND_DISPLAY is not set.
constexpr const char* kDefaultWaylandDisplay = "wayland-0";
// Bounds the wait for the Wayland display to list its globals.
constexpr std::chrono::milliseconds kWaylandProbeTimeout{3000};

enum class Family { x11, wayland, other };

// Only 'xcb' is X11; any key starting with 'wayland' (wayland, wayland-egl) is Wayland; every
// other key is checked only for an installed plugin.
Family familyOf(const QString& key)
{
    if (key == QLatin1String("xcb"))
        return Family::x11;
    if (key.startsWith(QLatin1String("wayland")))
        return Family::wayland;
    return Family::other;
}

QString missingPlugin(const QString& key)
{
    switch (familyOf(key)) {
    case Family::x11:
        return QStringLiteral("Qt's X11 platform plugin (xcb) is not installed");
    case Family::wayland:
        return QStringLiteral("Qt's Wayland platform plugin is not installed (the package qt6-wayland)");
    case Family::other:
        break;
    }
    return QStringLiteral("Qt has no platform plugin '%1'").arg(key);
}

// How one platform fares: usable, or why not.
struct Attempt {
    bool usable = false;
    QString reason;
    // Known only after a Wayland probe; empty for X11, other platforms and a handed-over socket,
    // which inputMethodFor treats as having a seat.
    std::optional<bool> seat;
};

Attempt tryX11(const Inputs& inputs)
{
    // Checks run cheapest first, the variable, the plugin list, then a real connection, and the
    // first failure gives the reason.
    if (inputs.xDisplay.isEmpty())
        return {false, QStringLiteral("no X display (DISPLAY is not set)"), {}};
    if (!inputs.plugins.contains(QLatin1String("xcb")))
        return {false, missingPlugin(QStringLiteral("xcb")), {}};
    // No probe function counts as no answer.
    if (!inputs.xAnswers || !inputs.xAnswers(inputs.xDisplay))
        return {false, QStringLiteral("the X display %1 does not answer").arg(inputs.xDisplay), {}};
    return {true, {}, {}};
}

// `key`: the plugin asked for ("wayland", "wayland-egl"); `name`: the display it connects to.
Attempt tryWayland(const Inputs& inputs, const QString& key, const QString& name)
{
    if (!inputs.plugins.contains(key)) {
        QString reason = missingPlugin(key);
        if (!name.isEmpty())
            reason.insert(reason.indexOf(QLatin1String(" is not")), QStringLiteral(" for the Wayland display %1").arg(name));
        return {false, reason, {}};
    }
    // A connection handed over is used as it is: it serves one connection only.
    if (inputs.waylandSocket)
        return {true, {}, {}};
    // Without a probe the default WaylandDisplay is used, the same value probeWayland gives for a
    // socket that does not open, so it fails here.
    const WaylandDisplay display = inputs.wayland ? inputs.wayland(name) : WaylandDisplay{};
    if (!display.answers)
        return {false, QStringLiteral("the Wayland display %1 does not answer").arg(name), {}};
    return {true, {}, display.hasSeat};
}

QString inputMethodFor(const Inputs& inputs, const Attempt& attempt)
{
    // The seatless input method is chosen only when a probe positively found no seat and
    // QT_IM_MODULE was not set at all.
    if (inputs.inputMethodSet || attempt.seat.value_or(true))
        return {};
    return QString::fromLatin1(kSeatlessInputMethod);
}

Choice chooseAsked(const Inputs& inputs)
{
    QStringList reasons;
    // The request may list several platforms, e.g. 'wayland;xcb', each tried in order until one is
    // usable.
    const QStringList platforms = inputs.requested.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& platform : platforms) {
        // A platform's own arguments follow its name ("xcb:nograb").
        const QString key = platform.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        Attempt attempt;
        switch (familyOf(key)) {
        case Family::x11:
            attempt = tryX11(inputs);
            break;
        case Family::wayland:
            // With WAYLAND_DISPLAY unset the probe targets wayland-0, the display Qt's plugin
            // would use.
            attempt = tryWayland(inputs, key,
                                 inputs.waylandDisplay.isEmpty() ? QString::fromLatin1(kDefaultWaylandDisplay)
                                                                 : inputs.waylandDisplay);
            break;
        case Family::other:
            attempt = inputs.plugins.contains(key) ? Attempt{true, {}, {}} : Attempt{false, missingPlugin(key), {}};
            break;
        }
        // Qt goes through the list the same way, to the first platform that starts.
        if (attempt.usable)
            return {{}, inputMethodFor(inputs, attempt), {}};
        reasons << attempt.reason;
    }
    // Example: 'cannot open a window on the platform QT_QPA_PLATFORM asks for (wayland;xcb): ...'
    // with each platform's reason in list order.
    return {{}, {},
            QStringLiteral("cannot open a window on the platform %1 asks for (%2): %3")
                .arg(inputs.requestedBy, inputs.requested.trimmed(), reasons.join(QLatin1String("; ")))};
}

}  // namespace

Choice choose(const Inputs& inputs)
{
    if (!inputs.requested.trimmed().isEmpty())
        return chooseAsked(inputs);

    // X11 first, XWayland's too: there the app places its floating windows and keeps them on top.
    const Attempt x11 = tryX11(inputs);
    if (x11.usable)
        return {QStringLiteral("xcb"), {}, {}};
    // Wayland is not probed when neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set; the error then
    // names the missing variables.
    if (inputs.waylandDisplay.isEmpty() && !inputs.waylandSocket) {
        if (inputs.xDisplay.isEmpty()) {
            return {{}, {},
                    QStringLiteral("no display to open a window on: neither DISPLAY (X11) nor WAYLAND_DISPLAY "
                                   "(Wayland) is set")};
        }
        return {{}, {}, QStringLiteral("cannot open a window: %1; no Wayland display (WAYLAND_DISPLAY is not set)").arg(x11.reason)};
    }
    // Unlike an explicit request, no wayland-0 default here: only a named display or a handed-over
    // socket is tried.
    const Attempt wayland = tryWayland(inputs, QStringLiteral("wayland"), inputs.waylandDisplay);
    if (wayland.usable)
        return {QStringLiteral("wayland"), inputMethodFor(inputs, wayland), {}};
    // Both reasons are reported, X11's first.
    return {{}, {}, QStringLiteral("cannot open a window: %1; %2").arg(x11.reason, wayland.reason)};
}

// Collects lower-cased platform keys without duplicates from each readable library whose IID is
// Qt's platform-integration factory; a folder that does not exist adds nothing.
QStringList pluginKeys(const QStringList& folders)
{
    QStringList keys;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files | QDir::Readable)) {
            if (!QLibrary::isLibrary(file))
                continue;
            // The metadata is read from the file; the library is not loaded.
            const QJsonObject metaData = QPluginLoader(dir.filePath(file)).metaData();
            if (!metaData.value(QLatin1String("IID")).toString().startsWith(
                    QLatin1String("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                continue;
            const QJsonArray fileKeys = metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
            for (const QJsonValue& key : fileKeys) {
                const QString lower = key.toString().toLower();
                if (!lower.isEmpty() && !keys.contains(lower))
                    keys << lower;
            }
        }
    }
    return keys;
}

QStringList pluginFolders(const QStringList& arguments)
{
    // Where Qt's platform loader looks: the -platformpluginpath option or
    // QT_QPA_PLATFORM_PLUGIN_PATH, then the library paths (QT_PLUGIN_PATH and Qt's own).
    QStringList folders;
    // A null result means the option was absent.
    const QString option = optionValue(arguments, QLatin1StringView("platformpluginpath"));
    if (!option.isEmpty())
        folders << option;
    if (const QString path = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !path.isEmpty())
        folders << path;
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

// Matches the name with one dash or two and takes the following argument; the loop stops one short
// of the end, so a final name without value is ignored, and the joined form '-platform=xcb' is not
// matched. Absent gives a null string, which prepare tells apart from a value given empty.
QString optionValue(const QStringList& arguments, QLatin1StringView name)
{
    QString value;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QStringView bare = QStringView(argument).mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // The last one counts, as Qt reads them.
        if (argument.startsWith(QLatin1Char('-')) && bare == name)
            value = arguments.at(++i);
    }
    return value;
}

bool xDisplayAnswers(const QString& display)
{
    // A connection with its error flag set counts as no answer; any connection made is closed
    // again at once.
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return answers;
}

WaylandDisplay probeWayland(const QString& path, std::chrono::milliseconds timeout)
{
    // A socket that opens counts as answering even if the globals do not arrive within the
    // timeout; hasSeat then keeps its default.
    WaylandWire::Connection connection(path);
    if (!connection.isOpen())
        return {};
    WaylandDisplay display;
    display.answers = true;
    if (const auto globals = connection.globals(QDeadlineTimer(timeout))) {
        // Only a wl_seat global among those listed marks a seat.
        display.hasSeat = std::any_of(globals->cbegin(), globals->cend(),
                                      [](const WaylandWire::Global& global) { return global.interface == "wl_seat"; });
    }
    return display;
}

namespace {

// The environment's platform before the app set its own: given back once the GUI application
// has read it, so that programs the app starts (a browser, the updated copy) choose their own.
struct Given {
    bool wasSet = false;
    QByteArray value;
};
// A function-local static, so prepare and the pre-routine share one record.
Given& platformBefore()
{
    static Given given;
    return given;
}

// Restores exactly: the old value back, or the variable removed when it was unset before.
void givePlatformBack()
{
    const Given& before = platformBefore();
    if (before.wasSet)
        qputenv(kPlatformVariable, before.value);
    else
        qunsetenv(kPlatformVariable);
}

}  // namespace

QString prepare(const QStringList& arguments)
{
    Inputs inputs;
    // -platform on the command line wins over QT_QPA_PLATFORM, and errors name whichever asked.
    if (const QString option = optionValue(arguments, QLatin1StringView("platform")); !option.isNull()) {
        inputs.requested = option;
        inputs.requestedBy = QStringLiteral("-platform");
    } else {
        inputs.requested = qEnvironmentVariable(kPlatformVariable);
        inputs.requestedBy = QString::fromLatin1(kPlatformVariable);
    }
    const QString displayOption = optionValue(arguments, QLatin1StringView("display"));
    // -display likewise wins over DISPLAY.
    inputs.xDisplay = displayOption.isNull() ? qEnvironmentVariable("DISPLAY") : displayOption;
    inputs.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    // WAYLAND_SOCKET counts only when non-empty, while QT_IM_MODULE counts once set at all.
    inputs.waylandSocket = !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET");
    // Set, even empty, it is Qt's to read: empty asks for no input method.
    inputs.inputMethodSet = qEnvironmentVariableIsSet(kInputMethodVariable);
    inputs.plugins = pluginKeys(pluginFolders(arguments));
    inputs.xAnswers = xDisplayAnswers;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Captures XDG_RUNTIME_DIR now; a name that yields no socket path counts as not answering.
    inputs.wayland = [runtimeDir](const QString& name) {
        const QString path = WaylandWire::socketPath(name, runtimeDir);
        return path.isEmpty() ? WaylandDisplay{} : probeWayland(path, kWaylandProbeTimeout);
    };

    const Choice choice = choose(inputs);
    // An error returns before the environment is changed.
    if (!choice.error.isEmpty())
        return choice.error;
    if (!choice.platform.isEmpty()) {
        // Saved before overwriting, so givePlatformBack can restore the user's own value.
        platformBefore() = {qEnvironmentVariableIsSet(kPlatformVariable), qgetenv(kPlatformVariable)};
        qputenv(kPlatformVariable, choice.platform.toLocal8Bit());
        // Runs as the GUI application is made, once its platform has been created.
        qAddPreRoutine(givePlatformBack);
    }
    if (!choice.inputMethod.isEmpty()) {
        // Reached only for Wayland without a seat and with QT_IM_MODULE unset.
        qputenv(kInputMethodVariable, choice.inputMethod.toLocal8Bit());
        qCInfo(lcDisplayPlatform).noquote()
            << QStringLiteral("The Wayland compositor offers no input seat: the input method is Qt's %1 (QT_IM_MODULE "
                              "chooses another)").arg(choice.inputMethod);
    }
    return {};
}

}  // namespace DisplayPlatform
