#include "WhisperTokenSampler.h"

#include "WhisperKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kNegInf = -std::numeric_limits<float>::infinity();

void suppressRange(std::span<float> logits, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(logits.size()));
    for (int i = from; i < to; ++i)
        logits[size_t(i)] = kNegInf;
}

// log Σ exp over a range; −inf for an empty or fully suppressed range. Float with the fast
// exponential: it runs three times per token over the whole vocabulary.
double logSumExp(std::span<const float> values)
{
    constexpr int kLanes = 16;
    const size_t n = values.size();
    float lanes[kLanes];
    for (float& l : lanes)
        l = kNegInf;
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            lanes[l] = lanes[l] > values[i + l] ? lanes[l] : values[i + l];
    float maxv = kNegInf;
    for (float l : lanes)
        maxv = std::max(maxv, l);
    for (size_t j = i; j < n; ++j)
        maxv = std::max(maxv, values[j]);
    if (!(maxv > kNegInf))
        return kNegInf;
    float sums[kLanes] = {};
    for (i = 0; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l)
            sums[l] += WhisperKernels::fastExp(values[i + l] - maxv);
    double sum = 0.0;
    for (float l : sums)
        sum += l;
    for (; i < n; ++i)
        sum += WhisperKernels::fastExp(values[i] - maxv);
    return double(maxv) + std::log(sum);
}
}  // namespace

WhisperTokenSampler::WhisperTokenSampler(const WhisperVocabulary& vocabulary, Options options)
    : m_vocabulary(vocabulary)
    , m_options(options)
{
    if (options.suppressNonSpeech)
        m_suppressed = vocabulary.nonSpeechTokens();
    // Control tokens never belong in the transcript: sot, languages, tasks, lm, prev, no-speech
    // and no-timestamps (end of text and the timestamps stay).
    for (int t = vocabulary.sot(); t <= vocabulary.noTimestamps(); ++t)
        m_suppressed.push_back(t);
    m_blank = vocabulary.blankTokens();
}

void WhisperTokenSampler::applyRules(std::span<float> logits, std::span<const int> sampled) const
{
    const WhisperVocabulary& v = m_vocabulary;
    const int tsBegin = v.timestampBegin();
    const int eot = v.eot();

    if (m_options.suppressBlank && sampled.empty()) {
        for (int t : m_blank)
            logits[size_t(t)] = kNegInf;
    }
    for (int t : m_suppressed)
        logits[size_t(t)] = kNegInf;

    // Timestamps come in pairs, except directly before the end of text.
    const size_t n = sampled.size();
    const bool lastWasTimestamp = n >= 1 && sampled[n - 1] >= tsBegin;
    const bool penultimateWasTimestamp = n < 2 || sampled[n - 2] >= tsBegin;
    if (lastWasTimestamp) {
        if (penultimateWasTimestamp)
            suppressRange(logits, tsBegin, int(logits.size()));  // must be text (or end)
        else
            suppressRange(logits, 0, eot);  // must close with a timestamp (or end)
    }
    // Timestamps never decrease; a closed segment must have a nonzero length.
    int lastTimestamp = -1;
    for (int t : sampled) {
        if (t >= tsBegin)
            lastTimestamp = t;
    }
    if (lastTimestamp >= 0) {
        const int limit = (lastWasTimestamp && !penultimateWasTimestamp) ? lastTimestamp : lastTimestamp + 1;
        suppressRange(logits, tsBegin, limit);
    }
    if (n == 0) {
        suppressRange(logits, 0, tsBegin);  // the window begins with a timestamp
        if (m_options.maxInitialTimestampIndex >= 0)
            suppressRange(logits, tsBegin + m_options.maxInitialTimestampIndex + 1, int(logits.size()));
    }

    const double total = logSumExp(logits);
    // If all timestamps together beat every single text token, take a timestamp.
    const double timestampLogProb = logSumExp(logits.subspan(size_t(tsBegin))) - total;
    float maxText = kNegInf;
    for (int i = 0; i < tsBegin; ++i)
        maxText = std::max(maxText, logits[size_t(i)]);
    if (timestampLogProb > double(maxText) - total)
        suppressRange(logits, 0, tsBegin);
}

WhisperTokenSampler::Choice WhisperTokenSampler::next(std::span<float> logits, std::span<const int> sampled) const
{
    applyRules(logits, sampled);
    int best = 0;
    for (int i = 1; i < int(logits.size()); ++i) {
        if (logits[size_t(i)] > logits[size_t(best)])
            best = i;
    }
    const double finalTotal = logSumExp(logits);
    return Choice{best, float(double(logits[size_t(best)]) - finalTotal)};
}

WhisperTokenSampler::Choice WhisperTokenSampler::next(std::span<float> logits, std::span<const int> sampled,
                                                      float temperature, std::mt19937_64& rng) const
{
    if (!(temperature > 0.0f))
        return next(logits, sampled);
    applyRules(logits, sampled);
    float maxv = kNegInf;
    for (float l : logits)
        maxv = std::max(maxv, l);
    // The draw in double, in index order: the same logits and seed give the same token on any
    // machine size.
    const double invT = 1.0 / double(temperature);
    double total = 0.0;
    for (float l : logits)
        total += l > kNegInf ? std::exp((double(l) - maxv) * invT) : 0.0;
    const double u = double(rng() >> 11) * 0x1.0p-53 * total;
    int chosen = -1;
    double cumulative = 0.0;
    for (int i = 0; i < int(logits.size()); ++i) {
        const float l = logits[size_t(i)];
        if (!(l > kNegInf))
            continue;
        chosen = i;  // the last allowed token takes what rounding leaves over
        cumulative += std::exp((double(l) - maxv) * invT);
        if (u < cumulative)
            break;
    }
    if (chosen < 0)
        chosen = 0;
    const double finalTotal = logSumExp(logits);
    return Choice{chosen, float(double(logits[size_t(chosen)]) - finalTotal)};
}
