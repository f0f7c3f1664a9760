#pragma once

#include "WhisperError.h"

#include <new>
#include <optional>
#include <utility>

// A value or the WhisperError that prevented it. The engine's futures carry this instead of
// an exception: QtConcurrent would wrap a foreign exception, and an awaiting coroutine on the
// main thread reads a plain value more safely.
template <typename T>
class WhisperResult {
public:
    WhisperResult() : m_error(WhisperError(WhisperError::Kind::Cancelled, "Whisper task did not run")) {}
    explicit WhisperResult(T value) : m_value(std::move(value)) {}
    explicit WhisperResult(WhisperError error) : m_error(std::move(error)) {}

    // Runs f and keeps its value, or its failure as a WhisperError.
    template <typename F>
    static WhisperResult capture(F&& f)
    {
        try {
            return WhisperResult(f());
        } catch (const WhisperError& e) {
            return WhisperResult(e);
        } catch (const std::bad_alloc&) {
            return WhisperResult(WhisperError(WhisperError::Kind::OutOfMemory, "Whisper ran out of memory"));
        } catch (const std::exception& e) {
            return WhisperResult(WhisperError(WhisperError::Kind::InvalidInput, std::string("Whisper failed: ") + e.what()));
        }
    }

    bool ok() const { return m_value.has_value(); }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    // Present exactly when ok() is false.
    const std::optional<WhisperError>& error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::optional<WhisperError> m_error;
};
