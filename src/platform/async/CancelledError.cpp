/*
 * Gives every CancelledError the fixed what() text "cancelled".
 */
#include "platform/async/CancelledError.h"

namespace async {

CancelledError::CancelledError() : std::runtime_error("cancelled") {}

}  // namespace async
