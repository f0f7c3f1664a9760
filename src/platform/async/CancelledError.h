#pragma once

#include <stdexcept>

namespace async {

// Thrown by CancellationToken::throwIfCancelled() so a coroutine can leave at once from any
// depth; a task that ends with it counts as cancelled, not failed.
class CancelledError : public std::runtime_error {
public:
    CancelledError();
};

}  // namespace async
