// The platform the app's windows open on, chosen before anything needs a display; the one line
// where none can open; the app's own small Wayland client (the compositor's globals, a fresh
// activation token), against a stand-in compositor on a socket.
#include "TestSupport.h"
#include "app/DisplayPlatform.h"
#include "app/WaylandWire.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using DisplayPlatform::Choice;
using DisplayPlatform::Inputs;
using DisplayPlatform::WaylandDisplay;

namespace {

// What the displays of one case answer, and which were asked.
struct Displays {
    bool xAnswers = false;
    WaylandDisplay wayland;
    QStringList asked;
};

Inputs inputsFor(Displays& displays, const QString& x, const QString& wayland, const QStringList& plugins,
                 const QString& requested = {})
{
    Inputs inputs;
    inputs.requested = requested;
    inputs.requestedBy = QStringLiteral("QT_QPA_PLATFORM");
    inputs.xDisplay = x;
    inputs.waylandDisplay = wayland;
    inputs.plugins = plugins;
    inputs.xAnswers = [&displays](const QString& display) {
        displays.asked << QStringLiteral("x ") + display;
        return displays.xAnswers;
    };
    inputs.wayland = [&displays](const QString& display) {
        displays.asked << QStringLiteral("wayland ") + display;
        return displays.wayland;
    };
    return inputs;
}

const QStringList kX11Only{QStringLiteral("xcb"), QStringLiteral("offscreen")};
const QStringList kBoth{QStringLiteral("xcb"), QStringLiteral("wayland"), QStringLiteral("wayland-egl"),
                        QStringLiteral("offscreen")};
const WaylandDisplay kSeated{true, true};
const WaylandDisplay kSeatless{true, false};
const WaylandDisplay kSilent{false, std::nullopt};

}  // namespace

// The same platform with or without Qt's Wayland plugin: X11 wherever an X display answers
// (a Wayland desktop's XWayland too), Wayland only where there is none.
TEST(DisplayPlatform, TheChoiceDoesNotFollowWhichPluginsAreInstalled)
{
    const struct {
        const char* where;
        QString x;
        bool xAnswers;
        QString wayland;
        WaylandDisplay waylandState;
        QStringList plugins;
        QString platform;
        QString inputMethod;
        QStringList asked;
    } cases[] = {
        {"a Wayland desktop with XWayland, no Wayland plugin", ":0", true, "wayland-0", kSeated, kX11Only, "xcb", "", {"x :0"}},
        {"a Wayland desktop with XWayland, the Wayland plugin installed", ":0", true, "wayland-0", kSeated, kBoth, "xcb", "",
         {"x :0"}},
        {"an X11 desktop", ":1", true, "", kSilent, kBoth, "xcb", "", {"x :1"}},
        {"a Wayland-only session with the plugin", "", false, "wayland-1", kSeated, kBoth, "wayland", "", {"wayland wayland-1"}},
        {"an X display that does not answer beside a Wayland one", ":7", false, "wayland-1", kSeated, kBoth, "wayland", "",
         {"x :7", "wayland wayland-1"}},
        {"a compositor without an input seat", "", false, "wayland-1", kSeatless, kBoth, "wayland", "compose",
         {"wayland wayland-1"}},
        {"a compositor that did not say", "", false, "wayland-1", WaylandDisplay{true, std::nullopt}, kBoth, "wayland", "",
         {"wayland wayland-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Displays displays{c.xAnswers, c.waylandState, {}};
        const Choice choice = DisplayPlatform::choose(inputsFor(displays, c.x, c.wayland, c.plugins));
        EXPECT_EQ(choice.platform, c.platform);
        EXPECT_EQ(choice.inputMethod, c.inputMethod);
        EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        EXPECT_EQ(displays.asked, c.asked);
    }

    // The user's own input method is kept where the compositor has no seat.
    Displays seatless{false, kSeatless, {}};
    Inputs inputs = inputsFor(seatless, {}, QStringLiteral("wayland-1"), kBoth);
    inputs.inputMethodSet = true;
    EXPECT_EQ(DisplayPlatform::choose(inputs).inputMethod, QString());
    // A connection the compositor handed over is used as it is, never probed.
    Displays handed{false, kSilent, {}};
    inputs = inputsFor(handed, {}, {}, kBoth);
    inputs.waylandSocket = true;
    EXPECT_EQ(DisplayPlatform::choose(inputs).platform, QStringLiteral("wayland"));
    EXPECT_TRUE(handed.asked.isEmpty());
}

// Where no window can open: one line that says why, naming the display and what is missing.
TEST(DisplayPlatform, WithNoPlatformToOpenAWindowOnOneLineSaysWhy)
{
    const struct {
        const char* where;
        QString requested;
        QString x;
        bool xAnswers;
        QString wayland;
        WaylandDisplay waylandState;
        QStringList plugins;
        QStringList says;
    } cases[] = {
        {"no display at all", "", "", false, "", kSilent, kBoth, {"neither DISPLAY", "nor WAYLAND_DISPLAY"}},
        {"a Wayland-only session without the plugin", "", "", false, "wayland-1", kSeated, kX11Only,
         {"DISPLAY is not set", "Wayland display wayland-1", "qt6-wayland"}},
        {"an X display that does not answer", "", ":5", false, "", kSilent, kBoth,
         {"the X display :5 does not answer", "WAYLAND_DISPLAY is not set"}},
        {"neither display answers", "", ":5", false, "wayland-1", kSilent, kBoth,
         {"the X display :5 does not answer", "the Wayland display wayland-1 does not answer"}},
        {"Wayland asked for without the plugin", "wayland", ":0", true, "wayland-0", kSeated, kX11Only,
         {"QT_QPA_PLATFORM", "(wayland)", "qt6-wayland"}},
        {"X11 asked for without a display", "xcb", "", false, "wayland-0", kSeated, kBoth,
         {"QT_QPA_PLATFORM", "(xcb)", "DISPLAY is not set"}},
        {"a platform Qt has no plugin for", "eglfs", ":0", true, "", kSilent, kBoth, {"no platform plugin 'eglfs'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Displays displays{c.xAnswers, c.waylandState, {}};
        const Choice choice = DisplayPlatform::choose(inputsFor(displays, c.x, c.wayland, c.plugins, c.requested));
        EXPECT_TRUE(choice.platform.isEmpty());
        EXPECT_FALSE(choice.error.isEmpty());
        EXPECT_FALSE(choice.error.contains(QLatin1Char('\n')));
        for (const QString& part : c.says)
            EXPECT_TRUE(choice.error.contains(part)) << choice.error.toStdString() << " / " << part.toStdString();
    }
}

// What the user asked for is kept as long as one of the platforms it names can open a window;
// Qt then goes through the list itself.
TEST(DisplayPlatform, APlatformTheUserAskedForIsKept)
{
    const struct {
        const char* requested;
        bool xAnswers;
        WaylandDisplay wayland;
        QStringList plugins;
        QString inputMethod;
    } cases[] = {
        {"wayland", false, kSeated, kBoth, ""},
        {"xcb", true, kSeated, kBoth, ""},
        {"wayland;xcb", true, kSeated, kX11Only, ""},
        {"Wayland-EGL", false, kSeatless, kBoth, "compose"},
        {"offscreen", false, kSilent, kBoth, ""},
        {"xcb:nograb", true, kSilent, kBoth, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        Displays displays{c.xAnswers, c.wayland, {}};
        const Choice choice = DisplayPlatform::choose(
            inputsFor(displays, QStringLiteral(":0"), QStringLiteral("wayland-0"), c.plugins, QString::fromLatin1(c.requested)));
        EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        EXPECT_TRUE(choice.platform.isEmpty()) << "Qt reads the user's own choice";
        EXPECT_EQ(choice.inputMethod, c.inputMethod);
    }
    // The option on the command line is named as the user gave it.
    Displays none;
    Inputs inputs = inputsFor(none, {}, {}, kX11Only, QStringLiteral("wayland"));
    inputs.requestedBy = QStringLiteral("-platform");
    EXPECT_TRUE(DisplayPlatform::choose(inputs).error.contains(QStringLiteral("the platform -platform asks for")));
}

TEST(DisplayPlatform, TheCommandLineAndThePluginsAreReadAsQtReadsThem)
{
    const QStringList arguments{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--platform"),
                                QStringLiteral("wayland"), QStringLiteral("-display"), QStringLiteral(":3"),
                                QStringLiteral("-platform"), QStringLiteral("xcb")};
    EXPECT_EQ(DisplayPlatform::optionValue(arguments, QLatin1StringView("platform")), QStringLiteral("xcb"));
    EXPECT_EQ(DisplayPlatform::optionValue(arguments, QLatin1StringView("display")), QStringLiteral(":3"));
    EXPECT_TRUE(DisplayPlatform::optionValue(arguments, QLatin1StringView("platformpluginpath")).isNull());
    EXPECT_TRUE(DisplayPlatform::optionValue({QStringLiteral("-platform")}, QLatin1StringView("platform")).isNull());

    // Qt's own platform plugins, read from their metadata; a folder of other files has none.
    const QStringList installed =
        DisplayPlatform::pluginKeys({QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")});
    EXPECT_TRUE(installed.contains(QStringLiteral("xcb"))) << installed.join(' ').toStdString();
    EXPECT_TRUE(installed.contains(QStringLiteral("offscreen")));
    QTemporaryDir empty;
    QFile notAPlugin(empty.filePath(QStringLiteral("libqfake.so")));
    ASSERT_TRUE(notAPlugin.open(QIODevice::WriteOnly));
    notAPlugin.write("not a library");
    notAPlugin.close();
    EXPECT_TRUE(DisplayPlatform::pluginKeys({empty.path(), empty.filePath(QStringLiteral("none"))}).isEmpty());

    // The option's folder first, then the variable's, then Qt's own.
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", "/from/variable");
    const QStringList folders =
        DisplayPlatform::pluginFolders({QStringLiteral("-platformpluginpath"), QStringLiteral("/from/option")});
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    ASSERT_GE(folders.size(), 3);
    EXPECT_EQ(folders.at(0), QStringLiteral("/from/option"));
    EXPECT_EQ(folders.at(1), QStringLiteral("/from/variable"));
    EXPECT_EQ(folders.last(), QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));

    // The X server this test runs on answers; a display nobody serves does not.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        EXPECT_TRUE(DisplayPlatform::xDisplayAnswers(qEnvironmentVariable("DISPLAY")));
    EXPECT_FALSE(DisplayPlatform::xDisplayAnswers(QStringLiteral(":4093")));
}

// Wayland's wire format, as the app writes requests and reads events.
TEST(WaylandWire, MessagesAreWordsInTheHostsOrderAndStringsArePadded)
{
    const auto words = [](std::initializer_list<quint32> list) {
        QByteArray bytes;
        for (quint32 word : list)
            bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
        return bytes;
    };
    // wl_display.get_registry(new id 2)
    EXPECT_EQ(WaylandWire::message(1, 1, {2u}), words({1, (12u << 16) | 1, 2}));
    // A string of 3 characters: its length 4 with the NUL, in one word.
    EXPECT_EQ(WaylandWire::message(5, 1, {QByteArray("abc")}), words({5, (16u << 16) | 1, 4}) + QByteArray("abc\0", 4));
    // Of 4 characters: 5 bytes padded to 8.
    EXPECT_EQ(WaylandWire::message(5, 1, {QByteArray("abcd")}), words({5, (20u << 16) | 1, 5}) + QByteArray("abcd\0\0\0\0", 8));

    // A global event, cut anywhere, is read once it is whole.
    const QByteArray global = WaylandWire::message(2, 0, {7u, QByteArray("wl_seat"), 8u});
    for (qsizetype cut = 0; cut < global.size(); ++cut) {
        qsizetype at = 0;
        WaylandWire::Event event;
        EXPECT_EQ(WaylandWire::nextEvent(global.first(cut), at, event), WaylandWire::Read::incomplete) << cut;
        EXPECT_EQ(at, 0);
    }
    const QByteArray two = global + WaylandWire::message(3, 0, {99u});
    qsizetype at = 0;
    WaylandWire::Event event;
    ASSERT_EQ(WaylandWire::nextEvent(two, at, event), WaylandWire::Read::event);
    EXPECT_EQ(event.object, 2u);
    EXPECT_EQ(event.opcode, 0);
    WaylandWire::Arguments arguments(event.arguments);
    EXPECT_EQ(arguments.number(), 7u);
    EXPECT_EQ(arguments.string(), QByteArray("wl_seat"));
    EXPECT_EQ(arguments.number(), 8u);
    EXPECT_EQ(arguments.number(), std::nullopt);
    ASSERT_EQ(WaylandWire::nextEvent(two, at, event), WaylandWire::Read::event);
    EXPECT_EQ(event.object, 3u);
    EXPECT_EQ(at, two.size());

    // A size smaller than the header or not whole words is no message; a string must end with
    // its NUL within its length, and a null string is none.
    at = 0;
    EXPECT_EQ(WaylandWire::nextEvent(words({2, (4u << 16)}), at, event), WaylandWire::Read::malformed);
    at = 0;
    EXPECT_EQ(WaylandWire::nextEvent(words({2, (10u << 16)}) + QByteArray(4, 'x'), at, event), WaylandWire::Read::malformed);
    EXPECT_EQ(WaylandWire::Arguments(words({4}) + QByteArray("abcd")).string(), std::nullopt);
    EXPECT_EQ(WaylandWire::Arguments(words({0})).string(), std::nullopt);
    EXPECT_EQ(WaylandWire::Arguments(words({9}) + QByteArray("ab\0\0", 4)).string(), std::nullopt);

    EXPECT_EQ(WaylandWire::socketPath(QStringLiteral("wayland-1"), QStringLiteral("/run/user/1000")),
              QStringLiteral("/run/user/1000/wayland-1"));
    EXPECT_EQ(WaylandWire::socketPath({}, QStringLiteral("/run/user/1000")), QStringLiteral("/run/user/1000/wayland-0"));
    EXPECT_EQ(WaylandWire::socketPath(QStringLiteral("/tmp/w/wayland-9"), {}), QStringLiteral("/tmp/w/wayland-9"));
    EXPECT_TRUE(WaylandWire::socketPath(QStringLiteral("wayland-1"), {}).isEmpty());
}

namespace {

// A compositor in miniature on a socket of its own: it answers each connection's requests with
// what `answer` gives for the bytes received so far (empty: wait for more), in pieces.
class StandInCompositor {
public:
    using Answer = std::function<QByteArray(const QByteArray& received)>;

    StandInCompositor(Answer answer, int connections = 1) : m_answer(std::move(answer))
    {
        m_path = m_dir.filePath(QStringLiteral("wayland-test"));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        m_thread = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i)
                serve();
        });
    }
    ~StandInCompositor()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    QString path() const { return m_path; }
    int served() const { return m_served; }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        ++m_served;
        QByteArray received;
        qsizetype answered = 0;
        char buffer[1024];
        while (true) {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received.append(buffer, count);
            const QByteArray answer = m_answer(received);
            if (answer.size() > answered) {
                // In two pieces: a reader must put a message together.
                const QByteArray rest = answer.mid(answered);
                ::send(client, rest.constData(), size_t(rest.size() / 2), MSG_NOSIGNAL);
                ::send(client, rest.constData() + rest.size() / 2, size_t(rest.size() - rest.size() / 2), MSG_NOSIGNAL);
                answered = answer.size();
            }
        }
        ::close(client);
    }

    QTemporaryDir m_dir;
    QString m_path;
    Answer m_answer;
    int m_listener = -1;
    std::atomic<int> m_served{0};
    std::thread m_thread;
};

QByteArray globals(const QList<QByteArray>& interfaces)
{
    QByteArray bytes;
    quint32 name = 1;
    for (const QByteArray& interface : interfaces)
        bytes += WaylandWire::message(WaylandWire::kRegistry, 0, {name++, interface, 1u});
    return bytes + WaylandWire::message(WaylandWire::kSyncCallback, 0, {42u});
}

}  // namespace

// Before Qt connects, the app asks whether the compositor has an input seat.
TEST(WaylandWire, TheProbeTellsWhetherTheCompositorHasASeat)
{
    const QByteArray hello = WaylandWire::message(1, 1, {2u}) + WaylandWire::message(1, 0, {3u});
    const auto reply = [&hello](const QList<QByteArray>& interfaces) {
        return [hello, interfaces](const QByteArray& received) { return received.startsWith(hello) ? globals(interfaces) : QByteArray(); };
    };
    {
        StandInCompositor seated(reply({"wl_compositor", "wl_seat", "xdg_wm_base"}));
        const WaylandDisplay display = DisplayPlatform::probeWayland(seated.path(), std::chrono::seconds(30));
        EXPECT_TRUE(display.answers);
        EXPECT_EQ(display.hasSeat, true);
    }
    {
        StandInCompositor seatless(reply({"wl_compositor", "zwp_text_input_manager_v1", "xdg_wm_base"}));
        const WaylandDisplay display = DisplayPlatform::probeWayland(seatless.path(), std::chrono::seconds(30));
        EXPECT_TRUE(display.answers);
        EXPECT_EQ(display.hasSeat, false);
    }
    {
        // A compositor that stops at a protocol error tells nothing about its seat.
        StandInCompositor failing([](const QByteArray&) {
            return WaylandWire::message(1, 0, {2u, 1u, QByteArray("invalid object")});
        });
        const WaylandDisplay display = DisplayPlatform::probeWayland(failing.path(), std::chrono::seconds(30));
        EXPECT_TRUE(display.answers);
        EXPECT_EQ(display.hasSeat, std::nullopt);
    }
    QTemporaryDir dir;
    EXPECT_FALSE(DisplayPlatform::probeWayland(dir.filePath(QStringLiteral("wayland-none")), std::chrono::seconds(30)).answers);
}

// A running copy asks the compositor for a token of its own where a second start brought none.
TEST(WaylandWire, AFreshActivationTokenIsAskedForWithoutASeat)
{
    QByteArray seen;
    {
        StandInCompositor compositor([&seen](const QByteArray& received) {
            seen = received;
            QByteArray answer = globals({"wl_seat", "xdg_activation_v1"});
            // Once the token is committed (xdg_activation_token_v1@5.commit), its done event.
            if (received.endsWith(WaylandWire::message(5, 3)))
                answer += WaylandWire::message(5, 0, {QByteArray("fresh-token-1")});
            return answer;
        });
        EXPECT_EQ(WaylandWire::activationToken(compositor.path(), QStringLiteral("com.taldrix.lirra-notes"),
                                               std::chrono::seconds(30)),
                  QStringLiteral("fresh-token-1"));
    }
    // It bound xdg_activation_v1 (the second global) and asked for a token for the app, with
    // neither a serial nor a surface.
    QList<QPair<quint32, quint16>> requests;
    qsizetype at = 0;
    WaylandWire::Event request;
    while (WaylandWire::nextEvent(seen, at, request) == WaylandWire::Read::event)
        requests.append({request.object, request.opcode});
    EXPECT_EQ(at, seen.size());
    const QList<QPair<quint32, quint16>> expected{{1, 1}, {1, 0}, {2, 0}, {4, 1}, {5, 1}, {5, 3}};
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(seen.contains(WaylandWire::message(2, 0, {2u, QByteArray("xdg_activation_v1"), 1u, 4u})));
    EXPECT_TRUE(seen.contains(WaylandWire::message(5, 1, {QByteArray("com.taldrix.lirra-notes")})));

    // No activation protocol: no token, and nothing asked.
    StandInCompositor without([](const QByteArray&) { return globals({"wl_seat"}); });
    EXPECT_TRUE(WaylandWire::activationToken(without.path(), QStringLiteral("a"), std::chrono::seconds(30)).isEmpty());
}

// The app itself with nowhere to open a window: one line naming what is missing, status 1, no
// abort, before the lock is taken (nothing is made in the data folder).
TEST(DisplayPlatform, TheAppWithNoDisplaySaysSoInOneLineAndTouchesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("runtime"))));
    const struct {
        const char* where;
        QList<QPair<const char*, QString>> environment;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"no display", {}, {}, "neither DISPLAY"},
        {"an X display nobody serves", {{"DISPLAY", QStringLiteral(":4093")}}, {}, ":4093"},
        {"a Wayland display nobody serves, Wayland asked for",
         {{"QT_QPA_PLATFORM", QStringLiteral("wayland")}, {"WAYLAND_DISPLAY", QStringLiteral("wayland-none")}},
         {},
         "the Wayland display wayland-none does not answer"},
        {"X11 asked for on the command line with no X display", {}, {QStringLiteral("-platform"), QStringLiteral("xcb")},
         "-platform"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "LIRRA_TEST_KEEP_XDG"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        for (const auto& [name, value] : c.environment)
            env.insert(QString::fromLatin1(name), value);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(LIRRA_APP_BINARY), c.arguments);
        ASSERT_TRUE(app.waitForFinished(120000));
        const QString error = QString::fromLocal8Bit(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << error.toStdString();
        EXPECT_EQ(app.exitCode(), DisplayPlatform::kNoDisplayExitCode) << error.toStdString();
        EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("lirra-notes: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
        // No lock, no database, no settings.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config"))));
    }
}
