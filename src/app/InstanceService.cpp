#include "app/InstanceService.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

InstanceService::InstanceService(QDBusConnection bus, const QString& serviceName, Activation activate, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_serviceName(serviceName), m_path(objectPathFor(serviceName)),
      m_activate(std::move(activate))
{
}

InstanceService::~InstanceService()
{
    withdraw();
    if (m_registered)
        m_bus.unregisterObject(m_path);
}

QString InstanceService::objectPathFor(const QString& serviceName)
{
    QString path = serviceName;
    path.replace(u'.', u'/').replace(u'-', u'_');
    return u'/' + path;
}

bool InstanceService::publish()
{
    if (!m_bus.isConnected()) {
        qCWarning(lcAppShell).noquote() << "No session bus: a second start cannot reach this copy ("
                                        << m_bus.lastError().message() << ")";
        return false;
    }
    if (!m_registered) {
        m_registered = m_bus.registerObject(m_path, this, QDBusConnection::ExportScriptableSlots);
        if (!m_registered) {
            qCWarning(lcAppShell).noquote() << "Cannot put the app's object on the session bus at" << m_path;
            return false;
        }
    }
    QDBusConnectionInterface* bus = m_bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(m_serviceName, QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcAppShell).noquote() << "Cannot ask for the bus name" << m_serviceName << ":"
                                        << reply.error().message();
        return false;
    }
    m_nameRequested = true;
    if (reply.value() == QDBusConnectionInterface::ServiceQueued)
        qCInfo(lcAppShell).noquote() << "The bus name" << m_serviceName
                                     << "belongs to another process (a copy on other data); this copy waits for it";
    return true;
}

void InstanceService::withdraw()
{
    if (!m_nameRequested)
        return;
    m_nameRequested = false;
    if (m_bus.isConnected())
        m_bus.interface()->unregisterService(m_serviceName);
}

bool InstanceService::ownsName() const
{
    if (!m_bus.isConnected())
        return false;
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(m_serviceName);
    return owner.isValid() && owner.value() == m_bus.baseService();
}

void InstanceService::Activate(const QVariantMap& platformData)
{
    m_activate(platformData);
}

void InstanceService::Open(const QStringList& uris, const QVariantMap& platformData)
{
    Q_UNUSED(uris);
    m_activate(platformData);
}

void InstanceService::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData)
{
    Q_UNUSED(parameter);
    Q_UNUSED(platformData);
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("Lirra Notes has no action “%1”").arg(actionName));
}
