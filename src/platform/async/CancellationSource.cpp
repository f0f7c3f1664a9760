#include "platform/async/CancellationSource.h"

namespace async {

CancellationSource::CancellationSource() : m_state(std::make_shared<CancellationToken::State>()) {}

CancellationSource::CancellationSource(const CancellationToken& parent) : CancellationSource()
{
    // Weak on purpose: the parent must not keep an abandoned child alive.
    std::weak_ptr<CancellationToken::State> weak = m_state;
    m_state->parentLink = parent.onCancelled([weak] {
        if (auto state = weak.lock())
            state->cancel();
    });
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    // A callback may destroy this source (and its state's last owner) while cancel() runs.
    const std::shared_ptr<CancellationToken::State> keepAlive = m_state;
    keepAlive->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled.load();
}

}  // namespace async
