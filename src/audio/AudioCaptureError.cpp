#include "AudioCaptureError.h"

AudioCaptureError::AudioCaptureError(Code code) : AudioError(descriptionOf(code)), m_code(code) {}

QString AudioCaptureError::descriptionOf(Code code)
{
    switch (code) {
    case Code::audioUnitUnavailable: return QStringLiteral("Audio input unit is unavailable.");
    case Code::converterCreationFailed: return QStringLiteral("Failed to create audio format converter.");
    case Code::invalidInputFormat: return QStringLiteral("Audio input format is invalid. Ensure a microphone is connected.");
    case Code::noInputDevice: return QStringLiteral("No microphone found. Connect an audio input device to record.");
    }
    return {};
}
