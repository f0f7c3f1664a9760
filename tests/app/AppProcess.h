#pragma once

// The built app, started by a test as a person starts it, on folders of the test's own: what its
// windows show (through its automation probe), closing them as a window manager does, and a
// session bus of its own.
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace apptest {

// The folders of one person's start: data, settings, cache and runtime folders, and a folder of
// applications the system would have.
struct Home {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString data() const { return path(QStringLiteral("data")); }
    QString appData() const { return data() + QStringLiteral("/com.taldrix.lirra-notes"); }
    QString lockFile() const { return appData() + QStringLiteral("/lirra-notes.lock"); }
    QString config() const { return path(QStringLiteral("config")); }
    QString systemData() const { return path(QStringLiteral("system")); }
    QString runtime() const { return path(QStringLiteral("runtime")); }
    Home()
    {
        for (const QString& folder : {data(), config(), path(QStringLiteral("cache")), runtime(), systemData() + QStringLiteral("/applications")})
            QDir().mkpath(folder);
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment environment(bool automated, const QString& busAddress) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LIRRA_TEST_KEEP_XDG", "LIRRA_AUTOMATED_RUN", "DBUS_SESSION_BUS_ADDRESS", "XDG_ACTIVATION_TOKEN",
                                 "DESKTOP_STARTUP_ID", "APPIMAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        // The test's folder of applications first; the system's own after it (the libraries
        // find their data there).
        env.insert(QStringLiteral("XDG_DATA_DIRS"), systemData() + QStringLiteral(":/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("LIRRA_AUTOMATION_SOCKET"), path(QStringLiteral("probe.sock")));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        if (automated)
            env.insert(QStringLiteral("LIRRA_AUTOMATED_RUN"), QStringLiteral("1"));
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }
};

// A session bus of the test's own (the app's bus name is the same in every test running side
// by side).
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(30000);
        while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
            m_daemon.waitForReadyRead(200);
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The app's answer to one probe request, or nothing when it does not answer.
inline std::optional<QJsonObject> probe(const QString& socket, const QByteArray& request)
{
    QLocalSocket connection;
    connection.connectToServer(socket);
    if (!connection.waitForConnected(2000))
        return std::nullopt;
    connection.write(request + '\n');
    connection.waitForBytesWritten(2000);
    QByteArray answer;
    QDeadlineTimer deadline(20000);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        if (!connection.waitForReadyRead(500) && connection.state() != QLocalSocket::ConnectedState)
            break;
        answer += connection.readAll();
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// One visible window of the app: its title and every text it draws.
struct Shown {
    QString title;
    QStringList texts;
};

inline QList<Shown> windowsShown(const QString& socket)
{
    QList<Shown> out;
    const auto answer = probe(socket, "texts");
    if (!answer)
        return out;
    for (const QJsonValue& w : answer->value(QStringLiteral("windows")).toArray()) {
        Shown shown{w.toObject().value(QStringLiteral("title")).toString(), {}};
        for (const QJsonValue& t : w.toObject().value(QStringLiteral("texts")).toArray())
            shown.texts << t.toString();
        out << shown;
    }
    return out;
}

// Asks each top-level window of process `pid` to close, as a window manager does when the person
// closes it (WM_DELETE_WINDOW); how many were asked.
inline int closeWindowsOf(qint64 pid)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t wmPid = atom("_NET_WM_PID");
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    int asked = 0;
    // The app's windows are the root's children, or (framed by the window manager) theirs.
    std::vector<xcb_window_t> pending{xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
    for (int depth = 0; depth < 3 && !pending.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : pending) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &std::free);
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                next.push_back(children[i]);
                std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
                    xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                    &std::free);
                if (!property || xcb_get_property_value_length(property.get()) != 4
                    || *static_cast<const quint32*>(xcb_get_property_value(property.get())) != quint32(pid))
                    continue;
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = children[i];
                event.type = protocols;
                event.data.data32[0] = deleteWindow;
                event.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
                ++asked;
            }
        }
        pending = std::move(next);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return asked;
}

// One start of the built app.
class App {
public:
    // `probe`: the name of its probe's socket in the home folder (a second start needs its own);
    // `launcher`: what starts it (the app's path is added at the end).
    App(const Home& home, bool automated, const QString& busAddress, const QString& probe = QStringLiteral("probe.sock"),
        const QStringList& launcher = {})
        : m_socket(home.path(probe))
    {
        QProcessEnvironment env = home.environment(automated, busAddress);
        env.insert(QStringLiteral("LIRRA_AUTOMATION_SOCKET"), m_socket);
        m_process.setProcessEnvironment(env);
        // What it says on standard error is what a test reads.
        m_process.setReadChannel(QProcess::StandardError);
        if (launcher.isEmpty())
            m_process.start(QStringLiteral(LIRRA_APP_BINARY), {});
        else
            m_process.start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(LIRRA_APP_BINARY)});
        m_process.waitForStarted(30000);
    }
    ~App()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // The windows it shows, once it shows one (nothing when it ends first, or none shows in
    // `timeoutMs`).
    QList<Shown> waitForWindows(int timeoutMs = 90000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && running()) {
            const QList<Shown> shown = windowsShown(m_socket);
            if (!shown.isEmpty())
                return shown;
            QThread::msleep(200);
        }
        return {};
    }
    // Ends it as the desktop does at logout (SIGTERM), or closes its windows; its exit code, or
    // nothing when it did not end.
    std::optional<int> terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return waitForEnd();
    }
    std::optional<int> closeWindows()
    {
        if (closeWindowsOf(pid()) == 0)
            return std::nullopt;
        return waitForEnd();
    }
    std::optional<int> waitForEnd(int timeoutMs = 60000)
    {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }
    // What it said on standard error so far.
    QString errorOutput()
    {
        if (m_process.state() == QProcess::Running) {
            for (int i = 0; i < 50 && m_process.waitForReadyRead(200); ++i) {
            }
        }
        return m_error += QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    QProcess& process() { return m_process; }

private:
    QString m_socket;
    QProcess m_process;
    QString m_error;
};

}  // namespace apptest
