#include "DialogKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickWindow>

DialogKeys::DialogKeys(QObject* attachee) : QObject(attachee), m_attachee(attachee)
{
    watch();
}

DialogKeys* DialogKeys::qmlAttachedProperties(QObject* object)
{
    return new DialogKeys(object);
}

void DialogKeys::watch()
{
    QQuickItem* target = qobject_cast<QQuickItem*>(m_attachee);
    if (auto* window = qobject_cast<QQuickWindow*>(m_attachee))
        target = window->contentItem();
    if (!target) {
        // A popup draws everything it holds (header, content, footer) in one item of its own,
        // which it creates with itself as the QObject parent.
        for (QObject* child : m_attachee->children()) {
            if (child->inherits("QQuickPopupItem")) {
                target = qobject_cast<QQuickItem*>(child);
                break;
            }
        }
    }
    if (target == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = target;
    if (m_watched)
        m_watched->installEventFilter(this);
}

void DialogKeys::setDefaultButton(QQuickItem* button)
{
    if (m_defaultButton == button)
        return;
    m_defaultButton = button;
    emit defaultButtonChanged();
}

bool DialogKeys::isPressableButton(const QQuickItem* item)
{
    return item && item->inherits("QQuickAbstractButton") && item->isVisible() && item->isEnabled();
}

void DialogKeys::press(QQuickItem* button)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(button, &up);
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool DialogKeys::handleKey(QKeyEvent* key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        if (!isSignalConnected(QMetaMethod::fromSignal(&DialogKeys::escapePressed)))
            return false;
        if (!key->isAutoRepeat())
            emit escapePressed();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The key reaches this item only when nothing inside took it, so the focused item is in
    // the dialog (or is the dialog itself).
    QQuickItem* focused = m_watched && m_watched->window() ? m_watched->window()->activeFocusItem() : nullptr;
    QQuickItem* target = isPressableButton(focused) ? focused
                       : isPressableButton(m_defaultButton) ? m_defaultButton.data()
                                                            : nullptr;
    if (!target)
        return false;
    // Held down, the key presses once, as a held Space does.
    if (!key->isAutoRepeat())
        press(target);
    return true;
}
