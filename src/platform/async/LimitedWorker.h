#pragma once

#include "platform/async/AwaitFuture.h"
#include "platform/async/CancellationSource.h"
#include "platform/async/Race.h"
#include "platform/async/SleepAwaiter.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace async {

// Runs blocking calls of a service that may stall (a calendar service over the session bus) on
// a worker thread, one at a time, each awaited at most its time limit. A call that outlasts its
// limit is given up and its late result dropped; while it still runs, the next call is refused
// rather than started beside it, so a stalled service never collects a pile of waiting threads.
// Main thread; the object may go while a call is suspended.
class LimitedWorker {
public:
    template <typename R>
    struct Result {
        std::optional<R> value;  // nothing: timed out, or refused
        bool refused = false;    // the previous call was still running
    };

    // Whether a call (one given up included) still runs on its worker.
    bool isBusy() const { return m_busy->load(); }

    template <typename F>
    QCoro::Task<Result<std::invoke_result_t<F&>>> run(F work, std::chrono::milliseconds limit)
    {
        using R = std::invoke_result_t<F&>;
        std::shared_ptr<std::atomic<bool>> busy = m_busy;
        if (busy->exchange(true))
            co_return Result<R>{std::nullopt, true};
        QFuture<R> future = QtConcurrent::run([busy, work = std::move(work)]() mutable {
            struct Release {
                std::atomic<bool>& flag;
                ~Release() { flag.store(false); }
            } release{*busy};
            return work();
        });
        CancellationSource stopTimer;
        auto outcome = co_await race(awaitFuture(future), sleepFor(limit, stopTimer.token()));
        stopTimer.cancel();
        if (!outcome.firstWon())
            co_return Result<R>{};
        co_return Result<R>{std::move(outcome.first()), false};
    }

private:
    std::shared_ptr<std::atomic<bool>> m_busy = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace async
