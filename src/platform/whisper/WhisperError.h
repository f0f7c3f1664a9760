#pragma once

#include <stdexcept>
#include <string>

// The one error type of the Whisper engine. The message is complete and readable on its own
// (it is shown to the user through the speech back-end), the kind lets callers tell a
// cancellation or time-out from a real failure.
class WhisperError : public std::runtime_error {
public:
    enum class Kind {
        InvalidModel,   // the model file is malformed, truncated or of an unsupported kind
        UnknownModel,   // no pinned entry for the model name
        Io,             // a file could not be read, written or renamed
        Download,       // the download failed (network, HTTP status, refused URL)
        Verification,   // size or SHA-256 differs from the pinned values
        TimedOut,       // the time limit passed
        Cancelled,      // the caller asked to stop
        InvalidInput,   // bad samples or options
        OutOfMemory,    // an allocation failed
        Unavailable,    // a library the engine needs cannot be opened (not installed)
    };

    WhisperError(Kind kind, const std::string& message);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
