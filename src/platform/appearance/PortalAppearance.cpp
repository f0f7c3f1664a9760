#include "PortalAppearance.h"

#include "platform/foundation/Logging.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

LIRRA_LOGGING_CATEGORY(lcAppearance, "Appearance")

namespace {
// A portal that is slow to start must not leave the app waiting: light until it answers.
constexpr int kReadTimeoutMs = 3000;
}  // namespace

PortalAppearance::PortalAppearance(QObject* parent)
    : PortalAppearance(QDBusConnection::sessionBus(), QString::fromLatin1(kService), parent)
{
}

PortalAppearance::PortalAppearance(const QDBusConnection& bus, const QString& service, QObject* parent)
    : SystemAppearance(parent), m_bus(bus), m_service(service)
{
    start();
}

void PortalAppearance::start()
{
    if (!m_bus.isConnected()) {
        // Said of the desktop, not of the app: the user's theme choice may be Light or Dark.
        qCInfo(lcAppearance, "No session bus: the desktop's appearance is unknown, the System theme shows light");
        settle();
        return;
    }
    // The slot is matched by its type names: QDBusVariant must be known by name before the
    // first use of it anywhere in the process, or the connection silently fails.
    qRegisterMetaType<QDBusVariant>();
    // Subscribe before reading, so a change made between the two is not lost.
    if (!m_bus.connect(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                       QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcAppearance, "Could not follow the desktop portal's setting changes: %s", qUtf8Printable(m_bus.lastError().message()));
    read(QStringLiteral("ReadOne"));
}

void PortalAppearance::read(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), method);
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* w) { onReadFinished(w, method); });
}

void PortalAppearance::onReadFinished(QDBusPendingCallWatcher* watcher, const QString& method)
{
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (method == QLatin1StringView("ReadOne") && reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(QStringLiteral("Read"));
            return;
        }
        qCInfo(lcAppearance, "No desktop portal answer (%s): the desktop's appearance is unknown, the System theme shows light",
               qUtf8Printable(reply.errorName()));
        settle();
        return;
    }
    // A change signalled while the read was under way is newer than the read's answer.
    if (!m_changedSinceRead && !reply.arguments().isEmpty())
        apply(schemeFromPortalValue(reply.arguments().constFirst()));
    settle();
}

void PortalAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != QLatin1StringView(kNamespace) || key != QLatin1StringView(kKey))
        return;
    m_changedSinceRead = true;
    apply(schemeFromPortalValue(value.variant()));
}

ColorScheme PortalAppearance::schemeFromPortalValue(const QVariant& value)
{
    QVariant v = value;
    // Read answers v(v(u)); D-Bus variants may arrive as QDBusVariant or as a QDBusArgument.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument arg = v.value<QDBusArgument>();
            if (arg.currentType() != QDBusArgument::VariantType)
                break;
            v = arg.asVariant();
        } else {
            break;
        }
    }
    bool ok = false;
    const uint n = v.toUInt(&ok);
    return ok && n == 1 ? ColorScheme::dark : ColorScheme::light;
}

void PortalAppearance::apply(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged();
}

void PortalAppearance::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settledChanged();
}
