#pragma once

#include "platform/async/AwaitFuture.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace async {

namespace detail {
// Called on the worker thread before each piece of work, when set (see setWorkerObserver).
void observeWorker();
}  // namespace detail

// Runs `work` on a thread of the global pool and resumes on the main thread with its result,
// or rethrows its exception there (QtConcurrent itself would wrap a foreign one). For work too
// heavy for the main thread: parsing a large answer, building long texts. `work` owns its data;
// it must not touch objects the main thread uses meanwhile.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> onWorker(F work)
{
    using R = std::invoke_result_t<F&>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome out;
        try {
            detail::observeWorker();
            out.value.emplace(work());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    std::optional<Outcome> outcome = co_await awaitFuture(future);
    if (!outcome)
        throw std::runtime_error("the worker gave no result");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// For tests: `observer` runs on the worker thread before each piece of work onWorker starts;
// an empty one removes it. It must be safe to call from any thread.
void setWorkerObserver(std::function<void()> observer);

}  // namespace async
