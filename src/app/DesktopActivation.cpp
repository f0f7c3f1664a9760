#include "app/DesktopActivation.h"

#include "app/WaylandWire.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace DesktopActivation {

namespace {

constexpr const char* kTokenVariable = "XDG_ACTIVATION_TOKEN";
constexpr const char* kStartupIdVariable = "DESKTOP_STARTUP_ID";
constexpr int kPieceSize = 20;
// How long the compositor is given to answer for a fresh activation token.
constexpr std::chrono::milliseconds kTokenTimeout{2000};

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return value;
}

// What a window manager that prevents focus stealing needs on X11: an activation request
// carrying the time of the user's launch (Qt's own carries the last event the app saw, older
// than the launch), and the end of the launch's startup notification.
void completeOnX11(QWindow* window, const QString& startupId)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window || startupId.isEmpty())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
    if (!tree)
        return;
    const xcb_window_t root = tree->root;
    free(tree);

    if (const auto time = startupTime(startupId)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1;  // from an application
        event.data.data32[1] = *time;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const QList<QByteArray> pieces = messagePieces(removeMessage(startupId));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = id;
        event.type = i == 0 ? begin : more;
        std::memcpy(event.data.data8, pieces[i].constData(), kPieceSize);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

}  // namespace

QVariantMap platformDataFromEnvironment()
{
    QVariantMap data;
    if (const QString token = qEnvironmentVariable(kTokenVariable); !token.isEmpty())
        data.insert(QLatin1String(kActivationTokenKey), token);
    if (const QString id = qEnvironmentVariable(kStartupIdVariable); !id.isEmpty())
        data.insert(QLatin1String(kStartupIdKey), id);
    return data;
}

void clearEnvironment()
{
    qunsetenv(kTokenVariable);
    qunsetenv(kStartupIdVariable);
}

Request requestFrom(const QVariantMap& platformData)
{
    Request request;
    const QVariant token = platformData.value(QLatin1String(kActivationTokenKey));
    if (token.typeId() == QMetaType::QString)
        request.activationToken = token.toString();
    const QVariant id = platformData.value(QLatin1String(kStartupIdKey));
    if (id.typeId() == QMetaType::QString)
        request.startupId = id.toString();
    return request;
}

std::optional<quint32> startupTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    const QString digits = startupId.mid(at + 5);
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const quint32 time = digits.toUInt(&ok);
    if (!ok || time == 0)
        return std::nullopt;
    return time;
}

QByteArray removeMessage(const QString& startupId)
{
    // Values are escaped as the protocol reads them: a backslash before a space, quote or backslash.
    QByteArray escaped;
    for (const char c : startupId.toUtf8()) {
        if (c == ' ' || c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "remove: ID=" + escaped;
}

QList<QByteArray> messagePieces(const QByteArray& message)
{
    QByteArray whole = message;
    whole += '\0';
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < whole.size(); at += kPieceSize) {
        QByteArray piece = whole.mid(at, kPieceSize);
        piece.append(kPieceSize - piece.size(), '\0');
        pieces.append(piece);
    }
    return pieces;
}

namespace {

QString freshActivationToken()
{
    const QString path = WaylandWire::socketPath(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (path.isEmpty())
        return {};
    return WaylandWire::activationToken(path, QGuiApplication::desktopFileName(), kTokenTimeout);
}

}  // namespace

void bringToFront(const Request& request, const std::function<QWindow*()>& show)
{
    const QString platform = QGuiApplication::platformName();
    const bool wayland = platform.startsWith(QLatin1String("wayland"));
    // A start without a token (from a terminal) asks for the window with a token of the running
    // copy's own: Qt asks for one only while one of its windows has the keyboard. The compositor
    // decides what it allows with it (sway marks the window urgent).
    QString token = request.activationToken;
    if (wayland && token.isEmpty())
        token = freshActivationToken();
    // Qt's Wayland activation takes the token from the environment (and removes it there).
    if (wayland && !token.isEmpty())
        qputenv(kTokenVariable, token.toUtf8());
    QWindow* window = show();
    // Used or not, the token belongs to this launch only: nothing the app starts later inherits it.
    if (wayland)
        qunsetenv(kTokenVariable);
    // A launcher on Wayland may give an app on X11 (XWayland) its token as the startup id.
    if (platform == QLatin1String("xcb"))
        completeOnX11(window, request.startupId.isEmpty() ? request.activationToken : request.startupId);
}

}  // namespace DesktopActivation
