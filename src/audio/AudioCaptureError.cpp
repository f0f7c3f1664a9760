/*
 * Builds the fixed message for each AudioCaptureError code and passes it to AudioError at
 * construction; the code is kept so callers can tell the cases apart.
 */
#include "AudioCaptureError.h"

AudioCaptureError::AudioCaptureError(Code code, const QString& device) : AudioError(descriptionOf(code, device)), m_code(code) {}

QString AudioCaptureError::descriptionOf(Code code, const QString& device)
{
    switch (code) {
    case Code::audioUnitUnavailable: return QStringLiteral("Audio input unit is unavailable.");
    case Code::converterCreationFailed: return QStringLiteral("Failed to create audio format converter.");
    case Code::invalidInputFormat: return QStringLiteral("Audio input format is invalid. Ensure a microphone is connected.");
    case Code::noInputDevice: return QStringLiteral("No microphone found. Connect an audio input device to record.");
    case Code::defaultInputIsMonitor:
        // Names the monitor input in curly quotes, or the word Monitor when no device name was
        // given.
        return QStringLiteral("The default input is the computer's own sound (\u201c%1\u201d), not a microphone, and no "
                              "microphone is available. Connect one, or choose a microphone as the input in your "
                              "system's sound settings (Sound, Input).")
            .arg(device.isEmpty() ? QStringLiteral("Monitor") : device);
    }
    // Reached only for a value outside the Code enumerators; the error then carries an empty
    // description.
    return {};
}
