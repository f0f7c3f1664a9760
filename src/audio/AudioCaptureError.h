#pragma once

#include "AudioError.h"

// The microphone service's own errors, each with its fixed description.
class AudioCaptureError : public AudioError {
public:
    enum class Code { audioUnitUnavailable, converterCreationFailed, invalidInputFormat, noInputDevice };

    explicit AudioCaptureError(Code code);
    Code code() const { return m_code; }
    static QString descriptionOf(Code code);

private:
    Code m_code;
};
