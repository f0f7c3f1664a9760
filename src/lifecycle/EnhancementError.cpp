/*
 * Builds the user-facing sentence for each enhancement failure kind; only summaryFailed appends
 * the caller's detail.
 */
#include "EnhancementError.h"

QString EnhancementError::message(Kind kind, const QString& detail)
{
    switch (kind) {
    case Kind::summaryFailed:
        return QStringLiteral("Summary generation failed: ") + detail;
    case Kind::invalidResponse:
        return QStringLiteral("Failed to parse AI response.");
    case Kind::modelUnavailable:
        return QStringLiteral("The local language model is not available. Please make sure its server is running and has the model (see Settings, Local language model).");
    case Kind::timeout:
        return QStringLiteral("AI enhancement timed out. Please try again.");
    }
    // Reached only for a value outside the enumerators, giving an empty message.
    return {};
}
