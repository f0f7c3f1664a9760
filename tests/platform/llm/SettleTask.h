#pragma once

#include "TestSupport.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a coroutine to its end on the event loop and keeps its value or its exception, so a test
// can check what a failing task threw (QCoro::waitFor would never return).
template <typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    // The exception as E, or nothing when the task ended otherwise.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, Settled<T>* out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
Settled<T> settle(QCoro::Task<T> task, int timeoutMs = 20000)
{
    Settled<T> out;
    auto runner = settleInto(std::move(task), &out);
    waitUntil([&] { return out.done; }, timeoutMs);
    return out;
}

// The same for a task without a value: true when it ended, with or without an exception.
inline QCoro::Task<> finishInto(QCoro::Task<> task, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

inline bool finish(QCoro::Task<> task, int timeoutMs = 20000)
{
    bool done = false;
    auto runner = finishInto(std::move(task), &done);
    return waitUntil([&] { return done; }, timeoutMs);
}
