#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Which of Qt's platforms the app's windows open on, chosen before anything else needs a
// display (and before the per-user lock is taken), so that the app is the same whatever Qt
// plugins happen to be installed:
//  - what the user asked for (Qt's -platform option, else QT_QPA_PLATFORM) is kept, as long as
//    one of the platforms it names can open a window;
//  - otherwise X11 wherever an X display answers (a Wayland desktop's XWayland too): there the
//    floating panel and the tray popover are placed where the app puts them and kept on top;
//  - otherwise native Wayland, where a Wayland display answers and Qt's Wayland plugin
//    (qt6-wayland) is installed;
//  - otherwise no window can open: one line says why and the app ends with status 1, instead
//    of Qt's abort.
// On Wayland a compositor that offers no input seat gets Qt's compose input method, unless
// QT_IM_MODULE asks for another: Qt 6.4's Wayland input method dereferences the seat it lacks.
namespace DisplayPlatform {

inline constexpr int kNoDisplayExitCode = 1;
// The input method used where a Wayland compositor has no seat.
inline constexpr const char* kSeatlessInputMethod = "compose";

// A Wayland display as a connection to it finds it.
struct WaylandDisplay {
    bool answers = false;
    // Whether the compositor announced a wl_seat; unknown when it did not finish answering.
    std::optional<bool> hasSeat;
};

// What the choice reads. The displays are asked only when the choice needs them.
struct Inputs {
    // The platforms asked for ("wayland", "xcb;wayland", "offscreen" ...), empty for none, and
    // where that was said ("-platform" or "QT_QPA_PLATFORM"), for the message.
    QString requested;
    QString requestedBy;
    // The X display (Qt's -display option, else DISPLAY) and the Wayland display
    // (WAYLAND_DISPLAY), empty where not set; a connection handed over in WAYLAND_SOCKET.
    QString xDisplay;
    QString waylandDisplay;
    bool waylandSocket = false;
    // QT_IM_MODULE is set (the user's input method is kept).
    bool inputMethodSet = false;
    // The keys of the installed platform plugins, in lower case ("xcb", "wayland", ...).
    QStringList plugins;
    std::function<bool(const QString& display)> xAnswers;
    std::function<WaylandDisplay(const QString& display)> wayland;
};

struct Choice {
    // The platform the app asks Qt for (QT_QPA_PLATFORM for this process); empty: Qt's own
    // reading of what was asked is kept.
    QString platform;
    // The input method to set (QT_IM_MODULE); empty: as it is.
    QString inputMethod;
    // Not empty: no window can open, and this one line says why.
    QString error;
};

Choice choose(const Inputs& inputs);

// The platform keys of the plugins in `folders` (each a folder of Qt's platform plugins), in
// lower case, read from the plugins' metadata without loading them.
QStringList pluginKeys(const QStringList& folders);
// The folders Qt looks for its platform plugins in, for these arguments and this environment.
QStringList pluginFolders(const QStringList& arguments);
// The value of one of Qt's options taking a separate value ("platform": -platform X or
// --platform X), null when the arguments do not hold it.
QString optionValue(const QStringList& arguments, QLatin1StringView name);

// Whether the X server of `display` accepts a connection.
bool xDisplayAnswers(const QString& display);
// Connects to the Wayland socket at `path` and lists the compositor's globals, within `timeout`.
WaylandDisplay probeWayland(const QString& path, std::chrono::milliseconds timeout);

// Reads the command line and the environment, chooses, and sets the choice in this process's
// environment for the GUI application to read (the platform is given back to the environment
// that the app's own children inherit once the application has read it). Returns the one line
// to print where no window can open, else an empty string.
QString prepare(const QStringList& arguments);

}  // namespace DisplayPlatform
