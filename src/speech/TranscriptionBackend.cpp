#include "TranscriptionBackend.h"

namespace TranscriptionBackends {

QString toString(TranscriptionBackend b)
{
    return b == TranscriptionBackend::whisper ? QStringLiteral("whisper") : QStringLiteral("appleIntelligence");
}

std::optional<TranscriptionBackend> fromString(const QString& s)
{
    if (s == QLatin1String("appleIntelligence"))
        return TranscriptionBackend::appleIntelligence;
    if (s == QLatin1String("whisper"))
        return TranscriptionBackend::whisper;
    return std::nullopt;
}

}  // namespace TranscriptionBackends
