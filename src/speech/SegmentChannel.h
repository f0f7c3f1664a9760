#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

// A single-consumer, unbounded stream of values on the main thread: the producer yields and
// finally finishes it; the consumer awaits next(), which gives nothing once the stream has ended
// and every value was taken. Copies share one stream. A waiting consumer is resumed in a later
// turn of the event loop, never inside yield() or finish().
//
// Stands in until the project's async kit provides its channel.
template <typename T>
class SegmentChannel {
    struct State {
        std::deque<T> values;
        bool finished = false;
        std::coroutine_handle<> waiter;

        void wake()
        {
            if (!waiter)
                return;
            auto handle = std::exchange(waiter, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };

public:
    SegmentChannel() : m_state(std::make_shared<State>()) {}

    void yield(T value) const
    {
        if (m_state->finished)
            return;
        m_state->values.push_back(std::move(value));
        m_state->wake();
    }

    void finish() const
    {
        if (m_state->finished)
            return;
        m_state->finished = true;
        m_state->wake();
    }

    bool isFinished() const { return m_state->finished; }
    // Values yielded and not yet taken.
    std::size_t pending() const { return m_state->values.size(); }

    struct NextAwaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return !state->values.empty() || state->finished; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        std::optional<T> await_resume()
        {
            if (state->values.empty())
                return std::nullopt;
            T value = std::move(state->values.front());
            state->values.pop_front();
            return value;
        }
    };

    // co_await channel.next(): the next value, or nothing at the end. One consumer at a time.
    NextAwaiter next() const { return NextAwaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};
