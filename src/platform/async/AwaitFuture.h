#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>

#include <optional>

namespace async {

// co_await awaitFuture(QtConcurrent::run(...)) -> std::optional<T>: the result, or nullopt when
// the future was cancelled or gave no result. An exception stored in the future is rethrown.
// QCoro 0.8 reads result() of a cancelled QFuture<T> and crashes, so this waits on the
// QFuture<void> view and checks before reading. Like every QCoro await of a future, it resumes
// on the main thread.
template<typename T>
QCoro::Task<std::optional<T>> awaitFuture(QFuture<T> future)
{
    QFuture<void> done(future);
    co_await done;
    if (future.isCanceled() || future.resultCount() == 0)
        co_return std::nullopt;
    co_return future.result();
}

}  // namespace async
