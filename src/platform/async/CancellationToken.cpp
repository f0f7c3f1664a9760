/*
 * Implements the shared state behind tokens and sources: an id-keyed map of callbacks, each run at
 * most once on cancel. A Registration holds the state only weakly and erases its entry when reset
 * or destroyed, so it never keeps a request alive.
 */
#include "platform/async/CancellationToken.h"

#include "platform/async/CancelledError.h"

#include <QObject>

#include <vector>

namespace async {

void CancellationToken::State::cancel()
{
    // The exchange makes cancel idempotent: a second call sees true and returns.
    if (cancelled.exchange(true))
        return;
    // Drops this state's callback from the parent's map, since it can no longer do anything
    // useful.
    parentLink.reset();
    // A callback may drop other registrations (or this state's last owner), so look each one
    // up again instead of walking the live map.
    std::vector<std::uint64_t> ids;
    ids.reserve(callbacks.size());
    for (const auto& entry : callbacks)
        ids.push_back(entry.first);
    for (std::uint64_t id : ids) {
        auto it = callbacks.find(id);
        if (it == callbacks.end())
            continue;
        // The callback is moved out and erased before it runs. A callback that resets its own
        // Registration then finds nothing, and no entry can run twice.
        std::function<void()> callback = std::move(it->second);
        callbacks.erase(it);
        if (callback)
            callback();
    }
}

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancellationToken::Registration CancellationToken::onCancelled(std::function<void()> callback) const
{
    if (!m_state)
        return {};
    // When the token is already cancelled, the callback runs now and the Registration returned is
    // empty.
    if (m_state->cancelled.load()) {
        callback();
        return {};
    }
    // Ids start at 1 and only grow, so 0 never names a live entry. Empty and moved-from
    // Registrations use 0.
    const std::uint64_t id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(callback));
    return Registration(m_state, id);
}

CancellationToken::Registration CancellationToken::onCancelled(QObject* context,
                                                               std::function<void()> callback) const
{
    // The QPointer goes null once the context is destroyed, so the callback is then skipped.
    QPointer<QObject> guard(context);
    return onCancelled([guard, callback = std::move(callback)] {
        if (guard)
            callback();
    });
}

CancellationToken::Registration::Registration(std::weak_ptr<void> state, std::uint64_t id)
    : m_state(std::move(state)), m_id(id)
{
}

CancellationToken::Registration::~Registration()
{
    reset();
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void CancellationToken::Registration::reset()
{
    // The only state ever stored here is a State from onCancelled, so the cast back from void is
    // exact.
    if (auto locked = m_state.lock())
        static_cast<CancellationToken::State*>(locked.get())->callbacks.erase(m_id);
    m_state.reset();
    m_id = 0;
}

}  // namespace async
