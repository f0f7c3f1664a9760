#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace async {

// Runs `fn` on a later turn of the event loop of `context`'s thread (the main thread for every
// object of the app), also when called on that same thread; nothing happens when `context` is
// destroyed first. This is the "later turn of the main loop" hand-over: the caller finishes
// what it is doing before `fn` sees the state.
template<typename F>
void queuedCall(QObject* context, F&& fn)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::forward<F>(fn), Qt::QueuedConnection);
}

}  // namespace async
