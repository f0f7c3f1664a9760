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
        return QStringLiteral("Screen recording permission is required to capture system audio. Please grant it in "
                              "System Settings > Privacy & Security > Screen Recording.");
    }
    return {};
}
