/*
 * Holds the test observer that onWorker's worker threads call before each piece of work, guarded
 * by a mutex.
 */
#include "OnWorker.h"

#include <memory>
#include <mutex>

namespace async {

namespace {
std::mutex observerMutex;
std::shared_ptr<const std::function<void()>> observer;
}  // namespace

void setWorkerObserver(std::function<void()> next)
{
    const std::lock_guard lock(observerMutex);
    observer = next ? std::make_shared<const std::function<void()>>(std::move(next)) : nullptr;
}

void detail::observeWorker()
{
    std::shared_ptr<const std::function<void()>> current;
    {
        const std::lock_guard lock(observerMutex);
        // Copied under the lock, then called unlocked, so a concurrent replace cannot free it
        // mid-call.
        current = observer;
    }
    if (current)
        (*current)();
}

}  // namespace async
