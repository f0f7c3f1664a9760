/*
 * Builds a WhisperError: std::runtime_error keeps the message, and the error keeps its kind.
 */
#include "WhisperError.h"

WhisperError::WhisperError(Kind kind, const std::string& message)
    : std::runtime_error(message)
    , m_kind(kind)
{
}
