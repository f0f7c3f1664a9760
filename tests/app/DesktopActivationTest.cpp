// The desktop's activation tokens: handed from a second start to the running copy, and used
// there so that a window manager lets the window come to the front.
#include "TestSupport.h"
#include "app/DesktopActivation.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// Each case sets both variables, reads them back as platform data, turns that data into a request
// and then clears the environment, so the variables pass from one start to the running copy only
// through the map.
TEST(DesktopActivation, TheStartHandsOnTheTokensOfItsEnvironment)
{
    // The real values are saved here and put back after the loop, because every case overwrites or
    // unsets both variables.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
    const struct {
        const char* token;  // nullptr: unset
        const char* id;
        QVariantMap expected;
    } cases[] = {
        {nullptr, nullptr, {}},
        {"", "", {}},
        {"wl-1", nullptr, {{"activation-token", "wl-1"}}},
        {nullptr, "x-2_TIME99", {{"desktop-startup-id", "x-2_TIME99"}}},
        {"both", "both", {{"activation-token", "both"}, {"desktop-startup-id", "both"}}},
    };
    for (const auto& c : cases) {
        // The empty-string case shows that a variable set to nothing yields no entry, exactly as
        // an unset one does.
        c.token ? qputenv("XDG_ACTIVATION_TOKEN", c.token) : qunsetenv("XDG_ACTIVATION_TOKEN");
        c.id ? qputenv("DESKTOP_STARTUP_ID", c.id) : qunsetenv("DESKTOP_STARTUP_ID");
        const QVariantMap data = DesktopActivation::platformDataFromEnvironment();
        EXPECT_EQ(data, c.expected) << (c.token ? c.token : "-") << " " << (c.id ? c.id : "-");
        const DesktopActivation::Request request = DesktopActivation::requestFrom(data);
        EXPECT_EQ(request.activationToken, c.expected.value("activation-token").toString());
        EXPECT_EQ(request.startupId, c.expected.value("desktop-startup-id").toString());
        // Clearing is checked in every case, so each case starts only from what it sets itself.
        DesktopActivation::clearEnvironment();
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        EXPECT_FALSE(qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"));
    }
    // Platform data of another shape is no token.
    EXPECT_TRUE(DesktopActivation::requestFrom({{"activation-token", 7}}).activationToken.isEmpty());
    qputenv("XDG_ACTIVATION_TOKEN", token);
    qputenv("DESKTOP_STARTUP_ID", id);
}

TEST(DesktopActivation, TheLaunchTimeIsReadFromTheStartupId)
{
    const struct {
        const char* id;
        std::optional<quint32> time;
    } cases[] = {
        {"gnome-shell-1234-host-lirra-notes-1_TIME56789", 56789u},
        {"x_TIME1", 1u},
        {"a_TIME2_TIME3", 3u},
        {"_TIME4294967295", 4294967295u},
        {"x_TIME4294967296", std::nullopt},  // not an X server time
        {"x_TIME0", std::nullopt},
        {"x_TIME", std::nullopt},
        {"x_TIME12a", std::nullopt},
        {"x_TIME-5", std::nullopt},
        {"x_time12", std::nullopt},
        {"0e8a3c42-wayland-token", std::nullopt},
        {"", std::nullopt},
    };
    // Only the number after the last "_TIME" counts ("a_TIME2_TIME3" gives 3). It must be all
    // digits, non-zero and fit in 32 bits: 4294967295 is the largest quint32, so 4294967296 gives
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopActivation::startupTime(QString::fromUtf8(c.id)), c.time) << c.id;
}

TEST(DesktopActivation, TheEndOfTheLaunchIsSentInPiecesOfTwentyBytes)
{
    // A space, a quote and a backslash are each escaped with a backslash after the "remove: ID="
    // prefix.
    EXPECT_EQ(DesktopActivation::removeMessage(QStringLiteral("a b\"c\\d_TIME5")),
              QByteArray("remove: ID=a\\ b\\\"c\\\\d_TIME5"));
    const QByteArray message = DesktopActivation::removeMessage(QStringLiteral("launcher-42_TIME1000"));
    const QList<QByteArray> pieces = DesktopActivation::messagePieces(message);
    // "remove: ID=" is 11 bytes and the id is 20, so 31 bytes. With the NUL that makes 32, which
    // is padded to two pieces of 20.
    ASSERT_EQ(pieces.size(), 2);  // 31 bytes and the NUL
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        EXPECT_EQ(piece.size(), 20);
        joined += piece;
    }
    // The 40 bytes are the message followed by nine zero bytes, and the first of those zeros is
    // the terminator.
    EXPECT_EQ(joined, message + QByteArray(40 - message.size(), '\0'));
    // A message that fills its pieces exactly still ends with a NUL, in a piece of its own.
    EXPECT_EQ(DesktopActivation::messagePieces(QByteArray(20, 'x')).size(), 2);
    // 19 bytes plus the NUL fill exactly one piece.
    EXPECT_EQ(DesktopActivation::messagePieces(QByteArray(19, 'x')).size(), 1);
}

namespace {
// Returns XCB_ATOM_NONE when the server gives no reply. The reply is released with free, as xcb
// requires.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}
}  // namespace

// On X11 (Xvfb under a window manager), bringing the app to the front for a launch asks the
// window manager to activate the window with the launch's time and ends the launch, as another
// client on the display sees it.
TEST(DesktopActivation, OnX11TheWindowIsActivatedWithTheLaunchTimeAndTheLaunchEnds)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (tests/app/run-under-window-manager.sh)";
    // A second connection of its own stands for another client on the display, so it sees only
    // what the app sends to the root window.
    xcb_connection_t* watcher = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(watcher));
    const auto closeWatcher = qScopeGuard([watcher] { xcb_disconnect(watcher); });
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher)).data->root;
    // Under the EWMH and startup-notification conventions, activation requests reach the root with
    // the substructure masks and startup messages with the property-change mask. Selecting both
    // lets the watcher receive each kind.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watcher, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t activeWindow = internAtom(watcher, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t infoBegin = internAtom(watcher, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t info = internAtom(watcher, "_NET_STARTUP_INFO");
    // The event mask and atoms must reach the server before the app sends anything, or early
    // messages would be missed.
    xcb_flush(watcher);

    QWindow window;
    window.resize(320, 200);
    const QString id = QStringLiteral("launcher 7_TIME4242");
    // The request carries no Wayland token, only a startup id. Its space tests the escaping, and
    // its time 4242 singles out this activation.
    DesktopActivation::bringToFront({{}, id}, [&window]() -> QWindow* {
        window.show();
        return &window;
    });

    std::optional<std::array<uint32_t, 2>> activation;
    xcb_window_t activated = XCB_WINDOW_NONE;
    QByteArray startupMessage;
    bool startupEnded = false;
    waitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
            // The high bit marks events sent by another client, which all of these are, so it is
            // masked off.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // Qt's own request carries the app's last event time; this one the launch's.
                if (message->type == activeWindow && message->data.data32[1] == 4242) {
                    activation = std::array<uint32_t, 2>{message->data.data32[0], message->data.data32[1]};
                    activated = message->window;
                } else if (message->type == infoBegin || (message->type == info && !startupMessage.isEmpty())) {
                    if (message->type == infoBegin)
                        startupMessage.clear();
                    const QByteArray piece(reinterpret_cast<const char*>(message->data.data8), 20);
                    // The first NUL ends the text, and any bytes after it in the piece are
                    // padding.
                    const qsizetype end = piece.indexOf('\0');
                    startupMessage += end < 0 ? piece : piece.left(end);
                    startupEnded = startupEnded || end >= 0;
                }
            }
            std::free(event);
        }
        // Polling continues until both the activation and the end of the launch have been seen, or
        // the time limit passes.
        return activation && startupEnded;
    }, 20000);
    ASSERT_TRUE(activation) << "no activation with the launch's time";
    EXPECT_EQ((*activation)[0], 1u);  // from an application
    // The request must name the app's own native window, not just any window.
    EXPECT_EQ(activated, xcb_window_t(window.winId()));
    EXPECT_TRUE(startupEnded);
    EXPECT_EQ(startupMessage, QByteArray("remove: ID=launcher\\ 7_TIME4242"));
}
