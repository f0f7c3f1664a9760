/*
 * Formats a readable summary such as "48000 Hz, 2 ch, Float32", adding ", interleaved" when that
 * is set.
 */
#include "AudioFormat.h"

QString AudioFormat::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3%4")
        .arg(sampleRate)
        .arg(channelCount)
        .arg(sampleType == SampleType::Float32 ? QStringLiteral("Float32") : QStringLiteral("Int16"))
        .arg(interleaved ? QStringLiteral(", interleaved") : QString());
}
