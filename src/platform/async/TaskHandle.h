#pragma once

#include "platform/async/QueuedCall.h"
#include "platform/async/TaskCore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QCoro/QCoroTask>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>

namespace async {

// Handle of a coroutine started detached on the main thread with its own cancellation:
//
//     TaskHandle<> loop = TaskHandle<>::start([self = QPointer(this)](CancellationToken token)
//                                                 -> QCoro::Task<> { ... });
//     loop.cancel();
//     co_await loop.waitFinished();
//
// The body starts on the next turn of the event loop (never inside start()), so the caller
// can store the handle before any of the body runs; a task cancelled before it started still
// runs its body, with a cancelled token.
//
// Handles are shared: copies refer to the same task. Destroying or replacing a handle does NOT
// cancel the task: it runs on to its end (the app relies on that when it replaces a collection
// task's handle without cancelling it). Whoever wants cancellation on destruction calls cancel()
// in its destructor. The body must guard its own `this` (QPointer) after every co_await; the
// kit itself never touches the owner.
//
// An exception that escapes the body is logged and ends the task as Failed, never the app;
// CancelledError ends it as Cancelled. A default-constructed handle holds no task: cancel()
// does nothing and waitFinished() resolves at once.
template<typename T = void>
class TaskHandle {
    struct StateWithValue : TaskCore {
        std::optional<T> result;
    };
    struct StateVoid : TaskCore {};
    using State = std::conditional_t<std::is_void_v<T>, StateVoid, StateWithValue>;

public:
    using Outcome = TaskCore::Outcome;

    TaskHandle() = default;

    template<typename F>
        requires std::invocable<F&, CancellationToken>
    static TaskHandle start(F body)
    {
        auto state = std::make_shared<State>();
        QCoreApplication* app = QCoreApplication::instance();
        Q_ASSERT_X(app, "TaskHandle::start", "needs the application's event loop");
        if (!app) {
            run(state, std::move(body));
            return TaskHandle(state);
        }
        QMetaObject::invokeMethod(
            app, [state, body = std::move(body)]() mutable { run(state, std::move(body)); },
            Qt::QueuedConnection);
        return TaskHandle(state);
    }

    bool isValid() const { return m_state != nullptr; }
    void cancel() const
    {
        if (m_state)
            m_state->cancel();
    }
    bool isCancelled() const { return m_state && m_state->isCancelled(); }
    bool isFinished() const { return !m_state || m_state->isFinished(); }
    Outcome outcome() const { return m_state ? m_state->outcome() : Outcome::Completed; }

    // The body's value once it completed normally; nothing while running, cancelled or failed.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    const std::optional<U>& result() const
    {
        static const std::optional<U> none;
        return m_state ? m_state->result : none;
    }

    class WaitAwaiter {
    public:
        explicit WaitAwaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const { return !m_state || m_state->isFinished(); }
        void await_suspend(std::coroutine_handle<> handle) { m_state->addWaiter(Wakeup::create(handle)); }
        void await_resume() const {}

    private:
        std::shared_ptr<State> m_state;
    };

    // Resolves when the task has ended (at once when it already has). Any number of coroutines
    // may wait; each resumes on a later event-loop turn.
    WaitAwaiter waitFinished() const { return WaitAwaiter(m_state); }

    // `callback` runs once, on an event-loop turn after the end, while `context` lives.
    void onFinished(QObject* context, std::function<void()> callback) const
    {
        if (m_state)
            m_state->onFinished(context, std::move(callback));
        else
            queuedCall(context, std::move(callback));
    }

private:
    explicit TaskHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // `body` is a parameter, so it lives in this frame until the end: a capturing coroutine
    // lambda's captures stay valid for the whole run of the body.
    template<typename F>
    static QCoro::Task<void> run(std::shared_ptr<State> state, F body)
    {
        std::exception_ptr error;
        try {
            CancellationToken token = state->token();
            auto inner = body(token);
            if constexpr (std::is_void_v<T>) {
                co_await inner;
            } else {
                auto value = co_await inner;
                state->result.emplace(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            state->finishWithException(error);
        else
            state->finish(Outcome::Completed);
    }

    std::shared_ptr<State> m_state;
};

// startTask(body): TaskHandle<T>::start with T taken from the body's QCoro::Task<T>.
template<typename F>
    requires std::invocable<F&, CancellationToken>
auto startTask(F body)
{
    using Value = typename std::invoke_result_t<F&, CancellationToken>::value_type;
    return TaskHandle<Value>::start(std::move(body));
}

}  // namespace async
