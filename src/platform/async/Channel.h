#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/async/Wakeup.h"

#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace async {

// Unbounded single-consumer stream of values, for the segment streams between a speech
// back-end and the task that collects its segments.
//
//   producer: send(value) never blocks and never fails; after finish() it drops the value.
//             finish() ends the stream normally (again: nothing happens).
//   consumer: `while (auto v = co_await channel.next(token)) ...` gives the values in send
//             order, then nullopt once the stream is finished and drained. Values sent before
//             anyone waits are buffered without limit. A cancelled token ends a wait (or the
//             next call) with nullopt even when values are buffered; they stay buffered.
//
// Copies share one stream (hand one to the producer, one to the consumer). Only one coroutine
// may wait in next() at a time; a second concurrent waiter gets nullopt at once (a programming
// error). A stream that is never finished leaves its waiting consumer
// suspended for good. Main thread only, for sends as well.
template<typename T>
class Channel {
    struct State {
        std::deque<T> buffer;
        bool finished = false;
        std::shared_ptr<Wakeup> waiter;

        void wakeWaiter()
        {
            if (auto w = std::move(waiter))
                w->wake();
        }
    };

public:
    Channel() : m_state(std::make_shared<State>()) {}

    void send(T value) const
    {
        if (m_state->finished)
            return;
        m_state->buffer.push_back(std::move(value));
        m_state->wakeWaiter();
    }

    void finish() const
    {
        if (m_state->finished)
            return;
        m_state->finished = true;
        m_state->wakeWaiter();
    }

    bool isFinished() const { return m_state->finished; }
    // Values sent but not yet taken.
    std::size_t bufferedCount() const { return m_state->buffer.size(); }

    class NextAwaiter {
    public:
        NextAwaiter(std::shared_ptr<State> state, CancellationToken token)
            : m_state(std::move(state)), m_token(std::move(token))
        {
        }

        bool await_ready() const
        {
            return m_token.isCancelled() || !m_state->buffer.empty() || m_state->finished;
        }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            if (m_state->waiter)
                return false;  // resume at once; await_resume gives nullopt
            m_wakeup = Wakeup::create(handle);
            m_state->waiter = m_wakeup;
            std::shared_ptr<Wakeup> wakeup = m_wakeup;
            m_registration = m_token.onCancelled([wakeup] { wakeup->wake(); });
            return true;
        }

        std::optional<T> await_resume()
        {
            m_registration.reset();
            if (m_wakeup && m_state->waiter == m_wakeup)
                m_state->waiter.reset();  // resumed by cancellation: stop listening
            // A second waiter that was turned away must not steal the first one's value.
            const bool turnedAway = m_state->waiter && !m_wakeup;
            if (m_token.isCancelled() || turnedAway || m_state->buffer.empty())
                return std::nullopt;
            std::optional<T> value(std::move(m_state->buffer.front()));
            m_state->buffer.pop_front();
            return value;
        }

    private:
        std::shared_ptr<State> m_state;
        CancellationToken m_token;
        std::shared_ptr<Wakeup> m_wakeup;
        CancellationToken::Registration m_registration;
    };

    // co_await next(token) -> std::optional<T>; nullopt = finished and drained, or cancelled.
    NextAwaiter next(CancellationToken token = {}) const { return NextAwaiter(m_state, std::move(token)); }

private:
    std::shared_ptr<State> m_state;
};

}  // namespace async
