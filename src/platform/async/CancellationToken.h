#pragma once

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace async {

class CancellationSource;

// Read side of a cancellation request, cheap to copy and pass into a coroutine by value.
// A default-constructed token can never be cancelled.
//
// Threads: cancel() and the callbacks belong to the main thread; isCancelled() may also be
// polled from a worker thread (e.g. a QtConcurrent job started by the coroutine).
class CancellationToken {
public:
    // Unregisters its callback when destroyed, so an awaiter that resumed for another reason
    // leaves nothing behind that could call into its finished frame.
    class Registration {
    public:
        Registration() = default;
        ~Registration();
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        void reset();

    private:
        friend class CancellationToken;
        Registration(std::weak_ptr<void> state, std::uint64_t id);
        std::weak_ptr<void> m_state;
        std::uint64_t m_id = 0;
    };

    CancellationToken() = default;

    bool isCancelled() const;
    bool canBeCancelled() const { return m_state != nullptr; }

    // Throws CancelledError when cancellation was requested.
    void throwIfCancelled() const;

    // Calls `callback` once, synchronously inside CancellationSource::cancel(); at once when the
    // token is already cancelled. Keep the Registration alive as long as the callback may run.
    [[nodiscard]] Registration onCancelled(std::function<void()> callback) const;

    // Same, but only while `context` is alive.
    [[nodiscard]] Registration onCancelled(QObject* context, std::function<void()> callback) const;

private:
    friend class CancellationSource;
    struct State {
        std::atomic<bool> cancelled{false};
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::function<void()>> callbacks;
        // Keeps a child source linked to its parent token.
        Registration parentLink;
        void cancel();
    };
    explicit CancellationToken(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

}  // namespace async
