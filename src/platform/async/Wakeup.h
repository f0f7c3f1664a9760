#pragma once

#include <coroutine>
#include <memory>

namespace async {

// Resumes one suspended coroutine exactly once, always on a later turn of the main event loop.
// Several sources (a timer, a cancellation, a channel send) may race to wake the same awaiter;
// only the first counts. Resuming from the event loop instead of inline keeps the woken
// coroutine from running inside the caller of cancel()/send(), and keeps a timer from being
// deleted inside its own signal.
//
// The coroutine frame stays valid until the posted resumption runs, because nothing else may
// resume it and QCoro never destroys a suspended frame.
class Wakeup : public std::enable_shared_from_this<Wakeup> {
public:
    explicit Wakeup(std::coroutine_handle<> handle) : m_handle(handle) {}

    static std::shared_ptr<Wakeup> create(std::coroutine_handle<> handle)
    {
        return std::make_shared<Wakeup>(handle);
    }

    // Returns false when an earlier wake already won.
    bool wake(int reason = 0);
    bool isWoken() const { return m_woken; }
    // The reason passed by the wake that won.
    int reason() const { return m_reason; }

private:
    std::coroutine_handle<> m_handle;
    bool m_woken = false;
    int m_reason = 0;
};

}  // namespace async
