#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWindow;

// The desktop's way of letting a window come to the front when the user starts the app: the
// launcher gives the started process a token (Wayland's XDG_ACTIVATION_TOKEN, X11's startup
// notification id in DESKTOP_STARTUP_ID), and a window manager that prevents focus stealing
// lets a window forward only with it. A second start hands its tokens to the running copy in
// org.freedesktop.Application's platform data, and the running copy uses them for its window.
namespace DesktopActivation {

inline constexpr const char* kActivationTokenKey = "activation-token";
inline constexpr const char* kStartupIdKey = "desktop-startup-id";

// The platform data of this start: the tokens its environment holds (none are empty).
QVariantMap platformDataFromEnvironment();
// Takes the tokens out of the environment once they were handed on: they belong to one launch.
void clearEnvironment();

struct Request {
    QString activationToken;
    QString startupId;
};
Request requestFrom(const QVariantMap& platformData);

// The X server time a startup notification id carries ("…_TIME<time>"), when it has one.
std::optional<quint32> startupTime(const QString& startupId);
// The X11 startup notification message that ends the launch of `startupId`.
QByteArray removeMessage(const QString& startupId);
// A message as the protocol sends it: pieces of 20 bytes, the message ended by a NUL byte and
// the last piece filled with NUL bytes.
QList<QByteArray> messagePieces(const QByteArray& message);

// Brings the app to the front for `request`: `show` shows and raises the window the app shows
// now (the main window) and returns it. On Wayland the token is where Qt's activation reads it
// first, and a start that brought none gets a fresh one from the compositor (which may only
// mark the window urgent with it); on X11 the window is activated with the launch's time, and
// the launch is ended (the launcher's busy pointer goes).
void bringToFront(const Request& request, const std::function<QWindow*()>& show);

}  // namespace DesktopActivation
