// GLib's headers first: Qt's keyword macros ("signals") would break their structs.
#include <gio/gio.h>

#include "app/BusHandOver.h"
#include "app/InstanceService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

// Asking the bus daemon about a name is quick: this is its ceiling, within the time given.
constexpr qint64 kBusQueryTimeoutMs = 5000;

// Consumes the error: it returns the message with the remote D-Bus error-name prefix stripped,
// then frees it. A null error gives generic text. Callers must not touch the error afterwards.
QString takeMessage(GError* error)
{
    if (!error)
        return QStringLiteral("unknown error");
    g_dbus_error_strip_remote_error(error);
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

bool isRemote(const GError* error, std::initializer_list<const char*> names)
{
    // True only for an error that carries a remote D-Bus error name equal to one of `names`; local
    // GIO errors are never a match.
    if (!error || !g_dbus_error_is_remote_error(error))
        return false;
    gchar* name = g_dbus_error_get_remote_error(error);
    bool found = false;
    for (const char* n : names)
        found = found || g_strcmp0(name, n) == 0;
    g_free(name);
    return found;
}

bool isNoOwner(const GError* error)
{
    // Both names mean that no connection owns the name, which activate reports as notOnBus rather
    // than noBus.
    return isRemote(error, {"org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.ServiceUnknown"});
}

bool isTimeout(const GError* error)
{
    // A local time-out, a cancellation, and the bus's own no-reply and time-out errors all count
    // as no answer.
    return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                     isRemote(error, {"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
                                      "org.freedesktop.DBus.Error.TimedOut"}));
}

// The platform data as a{sv}: the desktop's tokens are strings.
GVariant* toDictionary(const QVariantMap& data)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        // Every value goes through toString, so a value with no string form is sent as an empty
        // string.
        const QByteArray value = it.value().toString().toUtf8();
        g_variant_builder_add(&builder, "{sv}", key.constData(), g_variant_new_string(value.constData()));
    }
    return g_variant_builder_end(&builder);
}

// A GDBus time limit from what is left, between `floor` and `ceiling` (0 or less would mean
// GDBus's own 25-s default, or none).
int timeoutMs(const QDeadlineTimer& deadline, qint64 floor, qint64 ceiling)
{
    // With floor 1000 and ceiling 5000: 300 ms left gives 1000, 12000 ms left gives 5000, and an
    // expired or negative remaining time gives the floor.
    return int(qBound<qint64>(floor, deadline.remainingTime(), ceiling));
}

// The bus daemon answers its own calls at once: each gets this much however little time is left.
constexpr qint64 kBusQueryFloorMs = 1000;

// One call to the bus daemon itself, its reply of `type` or nothing with the error in `error`.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* type,
                 const QDeadlineTimer& deadline, GError** error)
{
    // GDBus checks the reply against `type`, so a reply of another shape comes back as an error,
    // not a value.
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                                       timeoutMs(deadline, kBusQueryFloorMs, kBusQueryTimeoutMs), nullptr, error);
}

// Cancels `cancellable` when `within` has passed, unless stopped before: for GDBus's blocking
// connect, which takes no time limit of its own.
class CancelAfter {
public:
    // The thread starts at once and waits up to `within`; it cancels only if the destructor has
    // not set m_stopped first. m_thread is declared last, so the mutex, condition and flag exist
    // before the thread uses them.
    CancelAfter(GCancellable* cancellable, std::chrono::milliseconds within)
        : m_thread([this, cancellable, within] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, within, [this] { return m_stopped; }))
                  g_cancellable_cancel(cancellable);
          })
    {
    }
    // Sets the flag under the lock, wakes the thread and joins it. After destruction the
    // cancellable is never touched again.
    ~CancelAfter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stopped = false;
    std::thread m_thread;
};

}  // namespace

// Holds the one reference to the connection; it closes the connection synchronously before
// dropping it.
struct BusHandOver::Connection {
    GDBusConnection* bus = nullptr;
    ~Connection()
    {
        if (!bus)
            return;
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
};

BusHandOver::BusHandOver(const QString& address, const QString& serviceName)
    : m_address(address), m_serviceName(serviceName)
{
}

BusHandOver::~BusHandOver() = default;

// An exported address wins, and the kNoBusAddress marker written by settleSessionBusAddress reads
// as no bus. Otherwise $XDG_RUNTIME_DIR/bus is used if it is a socket: with /run/user/1000 that
// gives "unix:path=/run/user/1000/bus".
QString BusHandOver::sessionBusAddress()
{
    const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named == QLatin1String(kNoBusAddress) ? QString() : named;
    // The user's bus of a systemd session, where no address is exported.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString socket = QDir(runtime).filePath(QStringLiteral("bus"));
        struct stat st {};
        if (::stat(QFile::encodeName(socket).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

// Runs only when the variable is empty. It exports what was found, or the marker, so later readers
// of the variable get the same answer.
void BusHandOver::settleSessionBusAddress()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString found = sessionBusAddress();
    qputenv("DBUS_SESSION_BUS_ADDRESS", found.isEmpty() ? QByteArray(kNoBusAddress) : found.toUtf8());
}

// One attempt per object. After a failure, later calls return false at once and m_connectError
// keeps the reason. close() does not clear m_connectTried, so connect fails after a close.
bool BusHandOver::connect(std::chrono::milliseconds within)
{
    if (m_connection)
        return true;
    if (m_connectTried)
        return false;
    m_connectTried = true;
    if (m_address.isEmpty()) {
        m_connectError = QStringLiteral("there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return false;
    }
    GError* error = nullptr;
    const QByteArray address = m_address.toUtf8();
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    {
        // At least kBusQueryFloorMs, so a nearly spent budget still gets a second. The inner scope
        // joins the watcher thread before the cancellable is unreferenced below.
        const CancelAfter limit(cancellable, std::max(within, std::chrono::milliseconds(kBusQueryFloorMs)));
        bus = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
    }
    g_object_unref(cancellable);
    if (!bus) {
        m_connectError = QStringLiteral("the session bus does not answer (%1)").arg(takeMessage(error));
        return false;
    }
    // The connection is this start's alone: nothing of it may end the process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    m_connection = std::make_unique<Connection>();
    m_connection->bus = bus;
    return true;
}

BusHandOver::Result BusHandOver::activate(qint64 holderPid, const QVariantMap& platformData, std::chrono::milliseconds within)
{
    // The deadline starts before connecting, so time spent connecting counts against `within`.
    const QDeadlineTimer deadline(within);
    if (!connect(within))
        return {Outcome::noBus, m_connectError};
    GDBusConnection* bus = m_connection->bus;
    const QByteArray name = m_serviceName.toUtf8();

    // The name's owner now, by its unique name: the call below goes to that connection only.
    GError* error = nullptr;
    GVariant* reply = askBus(bus, "GetNameOwner", g_variant_new("(s)", name.constData()), "(s)", deadline, &error);
    if (!reply) {
        if (isNoOwner(error)) {
            g_error_free(error);
            return {Outcome::notOnBus, QStringLiteral("it is not on the session bus")};
        }
        return {Outcome::noBus, QStringLiteral("the session bus does not answer (%1)").arg(takeMessage(error))};
    }
    gchar* owner = nullptr;
    g_variant_get(reply, "(s)", &owner);
    g_variant_unref(reply);
    const QByteArray ownerName(owner);
    g_free(owner);

    // A failure here is reported as notOnBus: the owner can leave between the two queries.
    reply = askBus(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", ownerName.constData()), "(u)", deadline, &error);
    if (!reply)
        return {Outcome::notOnBus, QStringLiteral("its bus name has no process (%1)").arg(takeMessage(error))};
    guint32 ownerPid = 0;
    g_variant_get(reply, "(u)", &ownerPid);
    g_variant_unref(reply);
    // A holderPid of 0 skips the check. A mismatch returns the owner's process id, so the caller
    // can tell which process holds the name.
    if (holderPid != 0 && qint64(ownerPid) != holderPid)
        return {Outcome::notOnBus,
                QStringLiteral("the bus name %1 belongs to process %2 instead").arg(m_serviceName).arg(ownerPid),
                qint64(ownerPid)};
    // Stops here rather than sending Activate with no time left, which timeoutMs would turn into a
    // 1 ms limit.
    if (deadline.hasExpired())
        return {Outcome::noAnswer, QStringLiteral("it does not answer"), qint64(ownerPid)};

    const QByteArray path = InstanceService::objectPathFor(m_serviceName).toUtf8();
    // The whole of what is left, and no more: a copy that hangs keeps this start no longer.
    reply = g_dbus_connection_call_sync(bus, ownerName.constData(), path.constData(), "org.freedesktop.Application",
                                        "Activate", g_variant_new("(@a{sv})", toDictionary(platformData)), nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs(deadline, 1, std::numeric_limits<int>::max()),
                                        nullptr, &error);
    // NO_AUTO_START above keeps the bus from launching a copy to take the call, and a null reply
    // type accepts any reply.
    if (!reply) {
        if (isTimeout(error)) {
            // The time-out error is freed here because its message is not used; other errors are
            // consumed by takeMessage.
            g_error_free(error);
            return {Outcome::noAnswer, QStringLiteral("it does not answer"), qint64(ownerPid)};
        }
        return {Outcome::refused, QStringLiteral("it did not take the request (%1)").arg(takeMessage(error)), qint64(ownerPid)};
    }
    g_variant_unref(reply);
    return {Outcome::activated, {}, qint64(ownerPid)};
}

BusHandOver::Claim BusHandOver::claimName(std::chrono::milliseconds within, QString* detail)
{
    const QDeadlineTimer deadline(within);
    // A name already held returns at once, with no bus traffic; `detail` is optional and is
    // written only on failure.
    if (m_ownsName)
        return Claim::owned;
    if (!connect(within)) {
        if (detail)
            *detail = m_connectError;
        return Claim::noBus;
    }
    const QByteArray name = m_serviceName.toUtf8();
    GError* error = nullptr;
    // DBUS_NAME_FLAG_DO_NOT_QUEUE: owned now, or not at all.
    GVariant* reply = askBus(m_connection->bus, "RequestName", g_variant_new("(su)", name.constData(), 4u), "(u)",
                             deadline, &error);
    if (!reply) {
        if (detail)
            *detail = QStringLiteral("the session bus does not answer (%1)").arg(takeMessage(error));
        else
            g_clear_error(&error);
        return Claim::noBus;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1: the primary owner now; 4: already the owner. 3: another owns it.
    m_ownsName = answer == 1 || answer == 4;
    return m_ownsName ? Claim::owned : Claim::ownedElsewhere;
}

void BusHandOver::releaseName()
{
    if (!m_ownsName || !m_connection)
        return;
    // The flag is cleared before the call, so a failed release is not retried. The call gets its
    // own fixed budget, and its error is dropped.
    m_ownsName = false;
    const QByteArray name = m_serviceName.toUtf8();
    GError* error = nullptr;
    GVariant* reply = askBus(m_connection->bus, "ReleaseName", g_variant_new("(s)", name.constData()), "(u)",
                             QDeadlineTimer(kBusQueryTimeoutMs), &error);
    if (reply)
        g_variant_unref(reply);
    else
        g_clear_error(&error);
}

void BusHandOver::close()
{
    // Dropping the connection closes it, and the bus daemon releases every name the connection
    // held; connect() will not reconnect afterwards.
    m_ownsName = false;
    m_connection.reset();
}
