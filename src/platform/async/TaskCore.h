#pragma once

#include "platform/async/CancellationSource.h"
#include "platform/async/Wakeup.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace async {

// The part of a started task's state that does not depend on its result type: cancellation,
// the end state, and everyone waiting for the end. Shared by the handles and the running
// coroutine, so either may go first. Main thread only.
class TaskCore {
public:
    enum class Outcome { Running, Completed, Cancelled, Failed };

    TaskCore() = default;
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    CancellationToken token() const { return m_source.token(); }
    void cancel() { m_source.cancel(); }
    bool isCancelled() const { return m_source.isCancelled(); }
    bool isFinished() const { return m_outcome != Outcome::Running; }
    Outcome outcome() const { return m_outcome; }

    // Called once by the running coroutine when it ends.
    void finish(Outcome outcome);
    // Logs an exception that escaped the task's body; CancelledError ends it as cancelled.
    void finishWithException(std::exception_ptr error);

    void addWaiter(std::shared_ptr<Wakeup> waiter);
    // `callback` runs on a later event-loop turn after the end (also when it has already
    // ended), and only while `context` is alive.
    void onFinished(QObject* context, std::function<void()> callback);

private:
    struct FinishedCallback {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    static void post(FinishedCallback callback);

    CancellationSource m_source;
    Outcome m_outcome = Outcome::Running;
    std::vector<std::shared_ptr<Wakeup>> m_waiters;
    std::vector<FinishedCallback> m_finishedCallbacks;
};

}  // namespace async
