/*
 * Ends a task once. Finishing wakes every suspended waiter through its Wakeup and posts each
 * finished callback to its context's thread. Waiters or callbacks added after the end are woken or
 * posted at once, and an escaped exception is sorted into Cancelled or Failed.
 */
#include "platform/async/TaskCore.h"

#include "platform/async/CancelledError.h"
#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

namespace {
LIRRA_LOGGING_CATEGORY(lcAsync, "Async")
}

namespace async {

void TaskCore::finish(Outcome outcome)
{
    // A second finish is ignored, so the first outcome stays.
    if (isFinished())
        return;
    m_outcome = outcome;
    // Moving the lists out leaves both members empty after the end.
    auto waiters = std::move(m_waiters);
    for (const auto& waiter : waiters)
        waiter->wake();
    auto callbacks = std::move(m_finishedCallbacks);
    for (auto& callback : callbacks)
        post(std::move(callback));
}

void TaskCore::finishWithException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        // Cancellation thrown as CancelledError ends the task without a log line.
        finish(Outcome::Cancelled);
        return;
    } catch (const std::exception& e) {
        qCWarning(lcAsync, "Task ended with an exception: %s", e.what());
    } catch (...) {
        qCWarning(lcAsync, "Task ended with an unknown exception");
    }
    finish(Outcome::Failed);
}

void TaskCore::addWaiter(std::shared_ptr<Wakeup> waiter)
{
    if (isFinished())
        waiter->wake();
    else
        m_waiters.push_back(std::move(waiter));
}

void TaskCore::onFinished(QObject* context, std::function<void()> callback)
{
    FinishedCallback entry{context, std::move(callback)};
    if (isFinished())
        post(std::move(entry));
    else
        m_finishedCallbacks.push_back(std::move(entry));
}

void TaskCore::post(FinishedCallback callback)
{
    // A context destroyed since registration leaves the QPointer null, and the callback is
    // dropped.
    if (!callback.context)
        return;
    QMetaObject::invokeMethod(callback.context.data(), std::move(callback.callback), Qt::QueuedConnection);
}

}  // namespace async
