// GLib's headers first: Qt's keyword macros ("signals") would break their structs.
#include <gio/gio.h>

#include "app/BusHandOver.h"
#include "app/InstanceService.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Asking the bus about a name is quick; the running copy answers Activate from its event loop,
// which a loaded machine may keep busy for a while.
constexpr int kBusQueryTimeoutMs = 5000;
constexpr int kActivateTimeoutMs = 25000;

QString takeMessage(GError* error)
{
    if (!error)
        return QStringLiteral("unknown error");
    g_dbus_error_strip_remote_error(error);
    QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

bool isNoOwner(const GError* error)
{
    if (!error || !g_dbus_error_is_remote_error(error))
        return false;
    gchar* name = g_dbus_error_get_remote_error(error);
    const bool noOwner = name && (g_strcmp0(name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0 ||
                                  g_strcmp0(name, "org.freedesktop.DBus.Error.ServiceUnknown") == 0);
    g_free(name);
    return noOwner;
}

// The platform data as a{sv}: the desktop's tokens are strings.
GVariant* toDictionary(const QVariantMap& data)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        g_variant_builder_add(&builder, "{sv}", key.constData(), g_variant_new_string(value.constData()));
    }
    return g_variant_builder_end(&builder);
}

// One call to the bus daemon itself, its reply of `type` or nothing with the error in `error`.
GVariant* askBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* type, GError** error)
{
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                                       kBusQueryTimeoutMs, nullptr, error);
}

}  // namespace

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

QString BusHandOver::sessionBusAddress()
{
    const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    // The user's bus of a systemd session, where no address is exported.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString socket = QDir(runtime).filePath(QStringLiteral("bus"));
        if (QFileInfo(socket).exists())
            return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

BusHandOver::Result BusHandOver::activate(qint64 holderPid, const QVariantMap& platformData)
{
    if (m_address.isEmpty())
        return {Outcome::noBus, QStringLiteral("there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)")};
    if (!m_connectTried) {
        m_connectTried = true;
        GError* error = nullptr;
        const QByteArray address = m_address.toUtf8();
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (bus) {
            m_connection = std::make_unique<Connection>();
            m_connection->bus = bus;
        } else {
            m_connectError = takeMessage(error);
        }
    }
    if (!m_connection)
        return {Outcome::noBus, QStringLiteral("the session bus does not answer (%1)").arg(m_connectError)};
    GDBusConnection* bus = m_connection->bus;
    const QByteArray name = m_serviceName.toUtf8();

    // The name's owner now, by its unique name: the call below goes to that connection only.
    GError* error = nullptr;
    GVariant* reply = askBus(bus, "GetNameOwner", g_variant_new("(s)", name.constData()), "(s)", &error);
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

    reply = askBus(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", ownerName.constData()), "(u)", &error);
    if (!reply)
        return {Outcome::notOnBus, QStringLiteral("its bus name has no process (%1)").arg(takeMessage(error))};
    guint32 ownerPid = 0;
    g_variant_get(reply, "(u)", &ownerPid);
    g_variant_unref(reply);
    if (qint64(ownerPid) != holderPid)
        return {Outcome::notOnBus, QStringLiteral("the bus name %1 belongs to process %2 instead")
                                       .arg(m_serviceName)
                                       .arg(ownerPid)};

    const QByteArray path = InstanceService::objectPathFor(m_serviceName).toUtf8();
    reply = g_dbus_connection_call_sync(bus, ownerName.constData(), path.constData(), "org.freedesktop.Application",
                                        "Activate", g_variant_new("(@a{sv})", toDictionary(platformData)), nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, kActivateTimeoutMs, nullptr, &error);
    if (!reply)
        return {Outcome::failed, QStringLiteral("it did not take the request (%1)").arg(takeMessage(error))};
    g_variant_unref(reply);
    return {Outcome::activated, {}};
}
