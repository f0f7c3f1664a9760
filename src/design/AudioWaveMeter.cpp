/*
 * Turns an input level into bar heights. The static functions do the arithmetic; the QML object
 * stores the level and the Shape, recomputes after every setter that changes them, and emits
 * barHeightsChanged only when the heights differ.
 */
#include "AudioWaveMeter.h"

#include <algorithm>

double AudioWaveMeter::heightFraction(float level, double multiplier, double phaseOffset, double minHeightFraction)
{
    // Written as comparisons, in this order, so that NaN falls through to the rest height.
    float clamped = level;
    if (level <= 0)
        clamped = 0;
    else if (level > 1)
        clamped = 1;
    double share = 0;
    // With the default shape, bar two (multiplier 1.0, offset 0.15) at level 0.5 gives share
    // min(0.65, 1) = 0.65 and fraction 0.15 + 0.65 × 0.85 = 0.7025, which is 11.24 px of 16; at or
    // below 0.01 the fraction is 0.15.
    if (level > kRestThreshold)
        share = std::min(multiplier * double(clamped) + phaseOffset, 1.0);
    return minHeightFraction + share * (1 - minHeightFraction);
}

QList<double> AudioWaveMeter::barHeights(float level, const Shape& shape)
{
    // Clamped at zero, so a negative barCount gives an empty list instead of a negative reserve.
    const qsizetype count = std::max<qsizetype>(0, std::min({qsizetype(shape.barCount), shape.multipliers.size(), shape.phaseOffsets.size()}));
    QList<double> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out << shape.maxHeight * heightFraction(level, shape.multipliers[i], shape.phaseOffsets[i], shape.minHeightFraction);
    return out;
}

AudioWaveMeter::AudioWaveMeter(QObject* parent) : QObject(parent)
{
    // Fills m_heights from the default shape at level 0, which gives four bars of 2.4 px each.
    recompute();
}

void AudioWaveMeter::setAudioLevel(float level)
{
    // A NaN level never compares equal: only announce real changes.
    if (level == m_level || (level != level && m_level != m_level))
        return;
    m_level = level;
    emit audioLevelChanged();
    recompute();
}

void AudioWaveMeter::setBarCount(int n)
{
    if (n == m_shape.barCount)
        return;
    m_shape.barCount = n;
    emit geometryChanged();
    recompute();
}

void AudioWaveMeter::setMaxHeight(qreal h)
{
    if (h == m_shape.maxHeight)
        return;
    m_shape.maxHeight = h;
    emit geometryChanged();
    recompute();
}

void AudioWaveMeter::setMinHeightFraction(qreal f)
{
    if (f == m_shape.minHeightFraction)
        return;
    m_shape.minHeightFraction = f;
    emit geometryChanged();
    recompute();
}

void AudioWaveMeter::setMultipliers(const QList<qreal>& m)
{
    if (m == m_shape.multipliers)
        return;
    m_shape.multipliers = m;
    emit geometryChanged();
    recompute();
}

void AudioWaveMeter::setPhaseOffsets(const QList<qreal>& o)
{
    if (o == m_shape.phaseOffsets)
        return;
    m_shape.phaseOffsets = o;
    emit geometryChanged();
    recompute();
}

void AudioWaveMeter::recompute()
{
    const QList<qreal> heights = barHeights(m_level, m_shape);
    // A geometry change can leave the heights equal, for example extra multipliers beyond
    // barCount; then no barHeightsChanged is sent.
    if (heights == m_heights)
        return;
    m_heights = heights;
    emit barHeightsChanged();
}
