/*
 * Builds each system-audio error's user-facing text once, at construction, and hands it to
 * AudioError, so code that catches the base class still gets the fixed description.
 */
#include "SystemAudioCaptureError.h"

SystemAudioCaptureError::SystemAudioCaptureError(Code code, const QString& message)
    : AudioError(descriptionOf(code, message)), m_code(code)
{
}

QString SystemAudioCaptureError::descriptionOf(Code code, const QString& message)
{
    switch (code) {
    case Code::captureFailure: return QStringLiteral("System audio capture failed: ") + message;
    case Code::noDisplayFound: return QStringLiteral("No display found for audio capture.");
    case Code::permissionDenied:
        return QStringLiteral("Access to the computer's own audio is required to capture system audio. Please check "
                              "that your sound server (PulseAudio or PipeWire) offers a monitor of your output device.");
    }
    // Reached only for a Code value outside the three enumerators, such as one cast from an
    // integer; the description is then empty.
    return {};
}
