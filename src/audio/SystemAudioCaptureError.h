#pragma once

#include "AudioError.h"

// The system-audio service's errors, each with its fixed description.
class SystemAudioCaptureError : public AudioError {
public:
    enum class Code { captureFailure, noDisplayFound, permissionDenied };

    // captureFailure carries a message; the other cases ignore it.
    explicit SystemAudioCaptureError(Code code, const QString& message = {});
    Code code() const { return m_code; }
    static QString descriptionOf(Code code, const QString& message = {});

private:
    Code m_code;
};
