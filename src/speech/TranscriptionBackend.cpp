#include "TranscriptionBackend.h"

namespace TranscriptionBackends {

// "appleIntelligence" is the stored spelling of the system recogniser (PocketSphinx here) from
// the first releases; stored transcripts and settings hold it, so it keeps that spelling.
QString toString(TranscriptionBackend b)
{
    return b == TranscriptionBackend::whisper ? QStringLiteral("whisper") : QStringLiteral("appleIntelligence");
}

std::optional<TranscriptionBackend> fromString(const QString& s)
{
    if (s == QLatin1String("appleIntelligence"))
        return TranscriptionBackend::systemRecognizer;
    if (s == QLatin1String("whisper"))
        return TranscriptionBackend::whisper;
    return std::nullopt;
}

}  // namespace TranscriptionBackends
