#include "EnhancementError.h"

QString EnhancementError::message(Kind kind, const QString& detail)
{
    switch (kind) {
    case Kind::summaryFailed:
        return QStringLiteral("Summary generation failed: ") + detail;
    case Kind::invalidResponse:
        return QStringLiteral("Failed to parse AI response.");
    case Kind::modelUnavailable:
        return QStringLiteral("On-device AI model is not available. Please ensure Apple Intelligence is enabled in System Settings.");
    case Kind::timeout:
        return QStringLiteral("AI enhancement timed out. Please try again.");
    }
    return {};
}
