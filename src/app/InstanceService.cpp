/*
 * Serves org.freedesktop.Application for the running copy and turns incoming calls into one
 * deferred showing of the window. publish puts the object on the bus and then queues for the bus
 * name; withdraw and the destructor give the name back. Activate and Open go through request,
 * which keeps the newest tokens, holds back the replies of waiting callers and queues deliver
 * once. deliver decides whether anyone still wants the window, answers the held calls and runs the
 * activation callback.
 */
#include "app/InstanceService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusError>
#include <QDBusReply>
#include <QLoggingCategory>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

InstanceService::InstanceService(QDBusConnection bus, const QString& serviceName, Activation activate, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_serviceName(serviceName), m_path(objectPathFor(serviceName)),
      m_activate(std::move(activate))
{
}

InstanceService::~InstanceService()
{
    // Calls still held are answered on the way out, so their callers are not left without a reply.
    for (const QDBusMessage& call : std::exchange(m_pendingCalls, {}))
        m_bus.send(call.createReply());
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
        // The object is registered only once; a later publish only asks for the name again.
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
    // This is set whatever the reply's value is, so withdraw also gives up a request that is only
    // queued.
    m_nameRequested = true;
    if (reply.value() == QDBusConnectionInterface::ServiceQueued)
        qCInfo(lcAppShell).noquote() << "The bus name" << m_serviceName
                                     << "is another connection's now (this start's own guard, or a copy on other data); "
                                        "this copy takes it when that one lets go";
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
    // A failed lookup counts as not owning the name.
    return owner.isValid() && owner.value() == m_bus.baseService();
}

void InstanceService::Activate(const QVariantMap& platformData)
{
    request(platformData);
}

void InstanceService::Open(const QStringList& uris, const QVariantMap& platformData)
{
    Q_UNUSED(uris);
    request(platformData);
}

QVariantMap InstanceService::acceptedPlatformData(const QVariantMap& platformData)
{
    QVariantMap accepted;
    // Only string values are taken, so a token sent as bytes or a number is dropped. Size is
    // checked in characters first, then in UTF-8 bytes: 3000 characters of three bytes each (9000
    // bytes) is dropped.
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const QVariant value = platformData.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString();
        if (!text.isEmpty() && text.size() <= kMaxTokenBytes && text.toUtf8().size() <= kMaxTokenBytes)
            accepted.insert(QLatin1String(key), text);
    }
    return accepted;
}

void InstanceService::request(const QVariantMap& platformData)
{
    m_pendingData = acceptedPlatformData(platformData);
    // Who waits for this call's answer: a caller that sends and does not wait (the desktop may)
    // always counts; one that waits is answered when the window is about to show, after this
    // copy has looked whether it is still there.
    const bool waits = calledFromDBus() && message().isReplyRequired() && !message().service().isEmpty();
    if (!waits) {
        m_pendingForSomeone = true;
    } else {
        setDelayedReply(true);
        m_pendingCalls.append(message());
        // Beyond kLookedUpCallers the oldest call is answered at once. With a ninth waiting call,
        // the first one is replied to and eight remain to be looked up.
        if (m_pendingCalls.size() > kLookedUpCallers)
            m_bus.send(m_pendingCalls.takeFirst().createReply());
    }
    // A showing that is already queued takes this call's tokens and callers with it.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &InstanceService::deliver, Qt::QueuedConnection);
}

void InstanceService::deliver()
{
    m_pending = false;
    const QVariantMap data = std::exchange(m_pendingData, {});
    bool wanted = std::exchange(m_pendingForSomeone, false);
    const QList<QDBusMessage> calls = std::exchange(m_pendingCalls, {});
    // Callers are looked up only when no non-waiting call already wants the window and the bus is
    // up. Without a bus, any held call counts as wanting it.
    if (!wanted && m_bus.isConnected()) {
        for (const QDBusMessage& call : calls) {
            const QDBusReply<bool> there = m_bus.interface()->isServiceRegistered(call.service());
            // An answer that does not come counts as the caller being there.
            if (!there.isValid() || there.value()) {
                wanted = true;
                break;
            }
        }
    } else {
        wanted = wanted || !calls.isEmpty();
    }
    // Every held call is answered whether or not the window shows.
    for (const QDBusMessage& call : calls)
        m_bus.send(call.createReply());
    if (!wanted) {
        qCInfo(lcAppShell) << "A start that asked for the window gave up before this copy could show it: nothing shows";
        return;
    }
    m_activate(data);
}

void InstanceService::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData)
{
    Q_UNUSED(parameter);
    Q_UNUSED(platformData);
    // A direct call gets no error; a bus call is refused as NotSupported, naming the action.
    if (calledFromDBus())
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("Lirra Notes has no action “%1”").arg(actionName));
}
