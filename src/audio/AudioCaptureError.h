#pragma once

#include "AudioError.h"

// The microphone service's own errors, each with its fixed description.
class AudioCaptureError : public AudioError {
public:
    enum class Code {
        audioUnitUnavailable,
        converterCreationFailed,
        invalidInputFormat,
        noInputDevice,          // the sound server has no input at all
        defaultInputIsMonitor,  // the default input is the computer's own sound, and no microphone exists
    };

    // `device`: the input the description names (the monitor of defaultInputIsMonitor).
    explicit AudioCaptureError(Code code, const QString& device = {});
    Code code() const { return m_code; }
    static QString descriptionOf(Code code, const QString& device = {});

private:
    Code m_code;
};
