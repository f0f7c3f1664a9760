/*
 * Shows a window with the address whenever the given opener emits openFailed. show fills the texts
 * and emits changed, then builds the QML window on first use and keeps it for later addresses. It
 * also remembers the window that had focus. copy puts the address on the clipboard and marks it
 * copied. close hides the window and hands activation back to the remembered window if that one is
 * still visible. This object owns the window and deletes it when it is destroyed.
 */
#include "app/LinkMessage.h"

#include "app/WindowPlacement.h"
#include "design/FocusVisibility.h"
#include "platform/foundation/LinkOpener.h"
#include "platform/foundation/Logging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

LIRRA_LOGGING_CATEGORY(lcLinkMessage, "LinkMessage")

LinkMessage::LinkMessage(QQmlEngine& engine, LinkOpener& opener, QObject* parent) : QObject(parent), m_engine(engine)
{
    connect(&opener, &LinkOpener::openFailed, this, &LinkMessage::show);
}

LinkMessage::~LinkMessage()
{
    // show gave the window C++ ownership, so the QML engine does not collect it and it is deleted
    // here. When the window was never built, the QPointer yields null and the delete does nothing.
    delete m_window.data();
}

QString LinkMessage::titleFor(const QUrl& url)
{
    return url.scheme() == QLatin1String("mailto") ? tr("Could not start an email") : tr("Could not open the web page");
}

QString LinkMessage::messageFor(const QUrl& url)
{
    return url.scheme() == QLatin1String("mailto")
        ? tr("No program on this computer writes email. Copy the address and write to it from your email, here or on another device.")
        : tr("No program on this computer opens web pages. Copy the address and open it in a browser, here or on another device.");
}

QQuickWindow* LinkMessage::window() const
{
    return m_window.data();
}

void LinkMessage::show(const QUrl& url)
{
    m_title = titleFor(url);
    m_message = messageFor(url);
    m_address = LinkOpener::copyableText(url);
    // A new address resets the copied state, so the view never shows a fresh address as already
    // copied.
    m_copied = false;
    emit changed();
    // The focused window is read before this window is built or shown, because showing and
    // activating it moves the focus to it.
    QWindow* focused = QGuiApplication::focusWindow();
    if (!m_window) {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Lirra/App/LinkMessageWindow.qml")));
        QObject* object = component.createWithInitialProperties({{QStringLiteral("linkMessage"), QVariant::fromValue(this)}});
        m_window = qobject_cast<QQuickWindow*>(object);
        if (!m_window) {
            qCWarning(lcLinkMessage) << "Cannot build the link message:" << component.errorString();
            delete object;
            return;
        }
        QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
        WindowPlacement::centre(m_window);
    }
    if (focused && focused != m_window)
        m_returnTo = focused;
    // Each showing starts on "Copy", its ring shown: what Return does is in sight.
    QMetaObject::invokeMethod(m_window, "focusCopy");
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    FocusVisibility::revealWhenActive(m_window);
}

void LinkMessage::copy()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_address);
    m_copied = true;
    emit changed();
}

void LinkMessage::close()
{
    if (m_window)
        m_window->hide();
    QWindow* back = m_returnTo;
    m_returnTo = nullptr;
    if (!back || !back->isVisible())
        return;
    back->requestActivate();
    FocusVisibility::revealWhenActive(qobject_cast<QQuickWindow*>(back));
}
