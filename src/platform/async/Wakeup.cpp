/*
 * Resumes a coroutine at most once, posted to the application's event loop.
 */
#include "platform/async/Wakeup.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace async {

bool Wakeup::wake(int reason)
{
    if (m_woken)
        return false;
    m_woken = true;
    m_reason = reason;
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (!app) {
        m_handle.resume();
        return true;
    }
    // The posted lambda holds a shared_ptr to this Wakeup, keeping it alive until the resume runs.
    QMetaObject::invokeMethod(app, [self = shared_from_this()] { self->m_handle.resume(); },
                              Qt::QueuedConnection);
    return true;
}

}  // namespace async
