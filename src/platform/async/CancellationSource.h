#pragma once

#include "platform/async/CancellationToken.h"

namespace async {

// Write side of a cancellation request: hands out tokens and cancels them all at once.
// Copies share the same request. Main thread only.
class CancellationSource {
public:
    CancellationSource();
    // A child source is cancelled together with `parent` (and can also be cancelled alone), so
    // a helper wait can be stopped on its own without losing the caller's cancellation.
    explicit CancellationSource(const CancellationToken& parent);

    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<CancellationToken::State> m_state;
};

}  // namespace async
