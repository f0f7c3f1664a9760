/*
 * Answers line-based queries, on a local socket, about what the visible Quick windows show. The
 * constructor listens only when the environment variable is set. onConnection wires each socket so
 * that every complete line goes to the static answer(). answer() picks texts, focus or controls,
 * and each of these walks shownWindows() and AccessibilityAudit's data into a JSON object. Items
 * are identified by their address, so an id or tabStop in a focus answer can be matched against an
 * entry in a controls answer.
 */
#include "app/AutomationProbe.h"

#include "views/common/AccessibilityAudit.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

namespace {
// Only top-level windows that are QQuickWindows and visible count, so other window kinds and
// hidden windows never appear in an answer.
QList<QQuickWindow*> shownWindows()
{
    QList<QQuickWindow*> out;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            out << quick;
    }
    return out;
}

// The object's address in hex: an object at 0x1f40 gives "0x1f40". Null gives an empty string, so
// a missing focus item or Tab stop reads as "".
QString idOf(const QObject* object)
{
    return object ? QStringLiteral("0x%1").arg(quintptr(object), 0, 16) : QString();
}

QJsonObject rectJson(const QRectF& r)
{
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

QString accessibleName(QObject* object)
{
    // Empty when the object is null or has no accessible interface.
    QAccessibleInterface* a = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

QJsonObject texts()
{
    QJsonArray windows;
    for (QQuickWindow* w : shownWindows()) {
        QJsonArray list;
        for (const AccessibilityAudit::ShownText& t : AccessibilityAudit::shownTexts(w))
            list.append(t.text);
        windows.append(QJsonObject{{QStringLiteral("title"), w->title()}, {QStringLiteral("texts"), list}});
    }
    return {{QStringLiteral("windows"), windows}};
}

QJsonObject focus()
{
    QWindow* focused = QGuiApplication::focusWindow();
    auto* quick = qobject_cast<QQuickWindow*>(focused);
    // When the focus window is not a Quick window, or there is none, the item is null and every
    // item field below is empty; the rect is in scene coordinates.
    QQuickItem* item = quick ? quick->activeFocusItem() : nullptr;
    return {{QStringLiteral("window"), focused ? focused->title() : QString()},
            {QStringLiteral("id"), idOf(item)},
            {QStringLiteral("objectName"), item ? item->objectName() : QString()},
            {QStringLiteral("name"), accessibleName(item)},
            {QStringLiteral("tabStop"), idOf(AccessibilityAudit::tabStopFor(item))},
            {QStringLiteral("rect"), item ? rectJson(item->mapRectToScene(item->boundingRect())) : QJsonObject()}};
}

QJsonObject controls()
{
    QJsonArray windows;
    for (QQuickWindow* w : shownWindows()) {
        QJsonArray list;
        for (const AccessibilityAudit::Node& n : AccessibilityAudit::tree(w)) {
            auto* item = qobject_cast<QQuickItem*>(n.object.data());
            // Nodes whose object is gone or is not a QQuickItem are skipped, as are non-controls
            // and disabled items.
            if (!AccessibilityAudit::isControl(n) || !item || !item->isEnabled())
                continue;
            list.append(QJsonObject{{QStringLiteral("role"), n.role},
                                    {QStringLiteral("name"), n.name},
                                    {QStringLiteral("objectName"), item->objectName()},
                                    {QStringLiteral("id"), idOf(item)},
                                    {QStringLiteral("tabStop"), idOf(AccessibilityAudit::tabStopFor(item))},
                                    {QStringLiteral("rect"), rectJson(n.rect)}});
        }
        windows.append(QJsonObject{{QStringLiteral("title"), w->title()}, {QStringLiteral("controls"), list}});
    }
    return {{QStringLiteral("windows"), windows}};
}
}  // namespace

AutomationProbe::AutomationProbe(QObject* parent) : QObject(parent)
{
    // An unset or empty variable leaves m_server null, so isListening() is false.
    const QString path = qEnvironmentVariable(kSocketVariable);
    if (path.isEmpty())
        return;
    m_server = new QLocalServer(this);
    // Restricts connections to the user running the app.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket file left at the path by an earlier run; otherwise listen fails because the
    // address is in use.
    QLocalServer::removeServer(path);
    // On failure the server object stays but does not listen, and isListening() reports false.
    if (!m_server->listen(path)) {
        qCWarning(lcAppShell) << "The automation probe cannot listen on" << path << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &AutomationProbe::onConnection);
}

bool AutomationProbe::isListening() const
{
    return m_server && m_server->isListening();
}

QByteArray AutomationProbe::answer(const QByteArray& request)
{
    // Trimming lets a trailing newline or carriage return still match a request word.
    const QByteArray what = request.trimmed();
    QJsonObject out;
    if (what == "texts")
        out = texts();
    else if (what == "focus")
        out = focus();
    else if (what == "controls")
        out = controls();
    else
        out = {{QStringLiteral("error"), QStringLiteral("unknown request")}};
    // The newline keeps each answer on exactly one line, matching the one-request-per-line
    // protocol.
    return QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n';
}

void AutomationProbe::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only complete lines are answered; a partial line waits for the next readyRead. The
        // socket is the context object, so the lambda is dropped when the socket is deleted.
        connect(socket, &QLocalSocket::readyRead, socket, [socket] {
            while (socket->canReadLine())
                socket->write(answer(socket->readLine()));
        });
    }
}
