#include "ClassicalDiarizer.h"
#include "MeetingGmm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <numbers>
#include <numeric>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kDim = FrameAnalyzer::kFeatureDim;
constexpr std::size_t kFingerprintBlock = 256;
constexpr float kSampleLimit = 1.0f;  // full scale: louder samples are clipping or garbage

std::uint64_t blockHash(std::span<const float> samples, std::size_t offset)
{
    const std::size_t end = std::min(samples.size(), offset + kFingerprintBlock);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = offset; i < end; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

float frameTime(std::size_t frame)
{
    // A frame stands for the 10 ms around the middle of its 32 ms window.
    const int centreOffset = (FrameAnalyzer::kFrameLength - FrameAnalyzer::kHop) / 2;
    return float(double(frame * FrameAnalyzer::kHop + centreOffset) / FrameAnalyzer::kSampleRate);
}

float percentile(std::vector<float> values, double q)
{
    if (values.empty())
        return -120;
    const std::size_t k = std::min(values.size() - 1, std::size_t(q * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

// Eight running sums, so that the compiler can keep them in one vector register: a single sum
// is a chain of dependent additions it may not reorder.
float dotProduct(const float* a, const float* b, std::size_t n)
{
    float sums[8] = {};
    std::size_t d = 0;
    for (; d + 8 <= n; d += 8)
        for (std::size_t j = 0; j < 8; ++j)
            sums[j] += a[d + j] * b[d + j];
    float dot = 0;
    for (; d < n; ++d)
        dot += a[d] * b[d];
    for (float v : sums)
        dot += v;
    return dot;
}

// The best speaker per speech frame given each frame's log-likelihoods under every speaker, with a
// cost per speaker change; a change across a long pause is free, since that is where turns usually
// change. score(t, out) fills out[0..k) for the t-th speech frame.
template <class Score>
std::vector<std::uint8_t> viterbi(const std::vector<std::size_t>& frames, std::size_t k, double switchPenalty, std::size_t freeGap, Score&& score)
{
    std::vector<double> total(k, 0.0), next(k), here(k);
    std::vector<std::uint8_t> back(frames.size() * k);
    for (std::size_t t = 0; t < frames.size(); ++t) {
        score(t, here.data());
        const bool freeSwitch = t == 0 || frames[t] - frames[t - 1] > freeGap;
        const double penalty = freeSwitch ? 0.0 : switchPenalty;
        std::size_t bestPrev = 0;
        for (std::size_t s = 1; s < k; ++s)
            if (total[s] > total[bestPrev])
                bestPrev = s;
        for (std::size_t s = 0; s < k; ++s) {
            double stay = total[s];
            std::size_t from = s;
            if (bestPrev != s && total[bestPrev] - penalty > stay) {
                stay = total[bestPrev] - penalty;
                from = bestPrev;
            }
            next[s] = stay + here[s];
            back[t * k + s] = std::uint8_t(from);
        }
        // Keep the scores near zero so that hours of audio lose no precision.
        const double top = *std::max_element(next.begin(), next.end());
        for (std::size_t s = 0; s < k; ++s)
            total[s] = next[s] - top;
    }
    std::vector<std::uint8_t> states(frames.size());
    std::size_t state = std::size_t(std::max_element(total.begin(), total.end()) - total.begin());
    for (std::size_t t = frames.size(); t-- > 0;) {
        states[t] = std::uint8_t(state);
        state = back[t * k + state];
    }
    return states;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> ClassicalDiarizer::turnSegments(const std::vector<char>& speech, std::size_t leastPause,
                                                                                 std::size_t longest, std::size_t leastSpeech)
{
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    longest = std::max<std::size_t>(1, longest);
    leastSpeech = std::max<std::size_t>(1, leastSpeech);
    for (std::size_t i = 0; i < speech.size();) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        std::size_t last = i;
        for (std::size_t j = i + 1; j < speech.size() && j - last <= leastPause; ++j)
            if (speech[j])
                last = j;
        const std::size_t length = last + 1 - i, pieces = (length + longest - 1) / longest;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t begin = i + length * k / pieces, end = i + length * (k + 1) / pieces;
            const auto spoken = std::size_t(std::count_if(speech.begin() + std::ptrdiff_t(begin), speech.begin() + std::ptrdiff_t(end), [](char v) { return v != 0; }));
            if (spoken >= leastSpeech)
                segments.emplace_back(begin, end);
        }
        i = last + 1;
    }
    return segments;
}

int ClassicalDiarizer::dissolveScantSpeakers(std::vector<int>& labels, double leastFrames,
                                             const std::function<void(std::vector<int>& labels, int speaker)>& labelAgain)
{
    std::vector<bool> tried;
    int dissolved = 0;
    for (;;) {
        std::vector<std::size_t> count;
        for (int label : labels)
            if (label >= 0) {
                if (std::size_t(label) >= count.size())
                    count.resize(std::size_t(label) + 1, 0);
                ++count[std::size_t(label)];
            }
        tried.resize(std::max(tried.size(), count.size()), false);
        const auto speakers = std::count_if(count.begin(), count.end(), [](std::size_t c) { return c > 0; });
        int scantest = -1;
        for (std::size_t s = 0; s < count.size(); ++s)
            if (count[s] > 0 && !tried[s] && double(count[s]) < leastFrames && (scantest < 0 || count[s] < count[std::size_t(scantest)]))
                scantest = int(s);
        if (speakers < 2 || scantest < 0)
            return dissolved;
        tried[std::size_t(scantest)] = true;
        labelAgain(labels, scantest);
        dissolved += std::find(labels.begin(), labels.end(), scantest) == labels.end();
    }
}

std::shared_ptr<ClassicalDiarizer> ClassicalDiarizer::create(const Configuration& configuration, const Parameters& parameters)
{
    std::error_code ec;
    if (configuration.modelFolder.empty() || !std::filesystem::is_directory(configuration.modelFolder, ec))
        throw DiarizationEngineError("The speaker diarization model folder “" + configuration.modelFolder + "” does not exist.");
    return std::make_shared<ClassicalDiarizer>(parameters);
}

ClassicalDiarizer::ClassicalDiarizer(const Parameters& parameters)
    : m_parameters(parameters)
{
    m_frames.keepFineFeatures(parameters.fineCepstraLeastSpeechFrames > 0 ? parameters.fineCepstraMostFrames : 0);
}

std::size_t ClassicalDiarizer::cachedSampleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_seenSamples;
}

void ClassicalDiarizer::resetCache()
{
    m_analyzer.reset();
    m_seenSamples = 0;
    m_fingerprint.clear();
    m_prefixKnown = false;
    m_frameCount = 0;
    m_frames.clear();
    std::vector<float>().swap(m_tail);
    std::vector<GaussianStats>().swap(m_windows);
    std::vector<GaussianStats>().swap(m_phoneWindows);
    std::vector<GaussianStats>().swap(m_fineWindows);
}

bool ClassicalDiarizer::samePrefix(std::span<const float> samples) const
{
    if (!m_prefixKnown || samples.size() < m_seenSamples)
        return m_seenSamples == 0;
    for (const auto& [offset, hash] : m_fingerprint)
        if (blockHash(samples, offset) != hash)
            return false;
    return true;
}

void ClassicalDiarizer::rememberPrefix(std::span<const float> samples)
{
    // Blocks at the start, the end and two places between: a new meeting, or a buffer that was
    // emptied and refilled, differs in at least one of them.
    m_prefixKnown = true;
    m_fingerprint.clear();
    const std::size_t last = samples.size() > kFingerprintBlock ? samples.size() - kFingerprintBlock : 0;
    for (std::size_t offset : {std::size_t(0), last / 3, 2 * last / 3, last}) {
        if (!m_fingerprint.empty() && m_fingerprint.back().first == offset)
            continue;
        m_fingerprint.emplace_back(offset, blockHash(samples, offset));
    }
}

void ClassicalDiarizer::appendSamples(std::span<const float> samples)
{
    // Only the samples after the last whole frame's hop are kept between calls: a frame needs
    // kFrameLength samples from its start, and frames start every kHop samples.
    const std::size_t hop = FrameAnalyzer::kHop, length = FrameAnalyzer::kFrameLength;
    m_seenSamples += samples.size();
    m_tail.insert(m_tail.end(), samples.begin(), samples.end());
    std::size_t position = 0;
    float frame[FrameAnalyzer::kFrameLength];
    for (; m_tail.size() - position >= length; position += hop) {
        const float* src = m_tail.data() + position;
        for (std::size_t k = 0; k < length; ++k) {
            const float v = src[k];
            frame[k] = std::isfinite(v) ? std::clamp(v, -kSampleLimit, kSampleLimit) : 0.0f;
        }
        const FrameAnalyzer::Result r = m_analyzer.analyze(frame);
        m_frames.push(r);
    }
    m_tail.erase(m_tail.begin(), m_tail.begin() + std::ptrdiff_t(position));
    if (m_tail.capacity() > 4 * length + samples.size())
        m_tail.shrink_to_fit();
    m_frameCount = m_frames.size();

    // A second's statistics take the frames that lie in a run of loud frames long enough to be
    // speech, so that a click or a glitch never becomes part of a speaker's voice. The run test
    // looks a little past the second's end, so a second is summed once those frames exist.
    const std::size_t w = std::size_t(m_parameters.windowFrames);
    const std::size_t minRun = std::size_t(std::max(1, m_parameters.minSpeechFrames));
    const auto loud = [this](std::size_t i) { return m_frames.level(i) > m_parameters.statsFloorDb; };
    const bool fine = m_frames.hasFineFeatures();
    if (!fine && !m_fineWindows.empty())
        std::vector<GaussianStats>().swap(m_fineWindows);
    while ((m_windows.size() + 1) * w + minRun <= m_frameCount) {
        GaussianStats stats(kDim), phoneStats(kDim), fineStats(fine ? FrameStore::kFineDim : 0);
        const std::size_t first = m_windows.size() * w;
        std::size_t i = first;
        // Start at the beginning of the run that reaches into this second.
        while (i > 0 && i > first - std::min(first, minRun) && loud(i - 1))
            --i;
        while (i < first + w) {
            if (!loud(i)) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < m_frameCount && loud(j) && j < first + w + minRun)
                ++j;
            if (j - i >= minRun)
                for (std::size_t k = std::max(i, first); k < std::min(j, first + w); ++k) {
                    stats.add(m_frames.features(k));
                    phoneStats.add(m_frames.phoneFeatures(k));
                    if (fine)
                        fineStats.add(m_frames.fineFeatures(k));
                }
            i = j;
        }
        m_windows.push_back(std::move(stats));
        m_phoneWindows.push_back(std::move(phoneStats));
        if (fine)
            m_fineWindows.push_back(std::move(fineStats));
    }
}

std::vector<char> ClassicalDiarizer::speechMask() const
{
    const Parameters& p = m_parameters;
    const std::size_t n = m_frameCount;
    const float loud = percentile(m_frames.levels(), 0.95);

    // Smoothed levels, then their running minimum over a window either side (a monotonic queue
    // keeps it linear): the noise floor where the frame lies. A fixed share of the quietest
    // frames would fall under a steady noise and call all of it speech.
    const std::size_t smooth = std::size_t(std::max(0, p.smoothFrames));
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + m_frames.level(i);
    std::vector<float> smoothed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = i >= smooth ? i - smooth : 0, hi = std::min(n, i + smooth + 1);
        smoothed[i] = float((prefix[hi] - prefix[lo]) / double(hi - lo));
    }
    std::vector<double>().swap(prefix);
    const std::size_t window = std::size_t(std::max(1, p.noiseWindowFrames));
    std::vector<char> speech(n, 0);
    std::vector<float> floorAt(n);
    std::deque<std::size_t> queue;
    std::size_t added = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (; added < std::min(n, i + window + 1); ++added) {
            while (!queue.empty() && smoothed[queue.back()] >= smoothed[added])
                queue.pop_back();
            queue.push_back(added);
        }
        while (queue.front() + window < i)
            queue.pop_front();
        floorAt[i] = smoothed[queue.front()];
        const float threshold = std::max({p.absoluteFloorDb, floorAt[i] + p.noiseMarginDb, loud - p.loudMarginDb});
        speech[i] = m_frames.level(i) > threshold;
    }

    // Close short pauses, then drop short bursts.
    std::size_t lastSpeech = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < n; ++i) {
        if (!speech[i])
            continue;
        if (lastSpeech != std::numeric_limits<std::size_t>::max() && i - lastSpeech > 1 && i - lastSpeech - 1 < std::size_t(p.fillGapFrames))
            std::fill(speech.begin() + std::ptrdiff_t(lastSpeech + 1), speech.begin() + std::ptrdiff_t(i), 1);
        lastSpeech = i;
    }
    for (std::size_t i = 0; i < n;) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && speech[j])
            ++j;
        if (j - i < std::size_t(p.minSpeechFrames))
            std::fill(speech.begin() + std::ptrdiff_t(i), speech.begin() + std::ptrdiff_t(j), 0);
        i = j;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (speech[i] && m_frames.level(i) > floorAt[i] + p.clearMarginDb)
            speech[i] = kClearSpeech;
    return speech;
}

std::vector<int> ClassicalDiarizer::labelFrames(const std::vector<char>& speech, std::vector<GaussianStats> clusters, int passes, std::size_t stride) const
{
    const Parameters& p = m_parameters;
    std::vector<std::size_t> frames;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < speech.size(); ++i)
        if (speech[i] && seen++ % stride == 0)
            frames.push_back(i);
    std::vector<int> labels(speech.size(), -1);
    if (frames.empty() || clusters.empty())
        return labels;

    for (int pass = 0; pass < std::max(1, passes); ++pass) {
        // Clusters left without frames by the previous pass are dropped.
        clusters.erase(std::remove_if(clusters.begin(), clusters.end(), [this](const GaussianStats& s) { return s.count() < m_dim + 1; }), clusters.end());
        if (clusters.empty())
            return labels;
        const std::size_t k = clusters.size();
        std::vector<GaussianScorer> scorers;
        for (const auto& c : clusters)
            scorers.emplace_back(c);

        // A frame taken every `stride` frames stands for all of them: a change costs as much
        // against it as against the frames it stands for.
        const auto states = viterbi(frames, k, p.switchPenalty / double(stride), std::size_t(p.freeSwitchGapFrames), [&](std::size_t t, double* out) {
            const float* x = features(frames[t]);
            for (std::size_t c = 0; c < k; ++c)
                out[c] = scorers[c].logLikelihood(x);
        });
        for (std::size_t t = 0; t < frames.size(); ++t)
            labels[frames[t]] = int(states[t]);

        if (pass + 1 < passes) {
            for (auto& c : clusters)
                c.clear();
            for (std::size_t f : frames)
                clusters[std::size_t(labels[f])].add(features(f));
        }
    }
    return labels;
}

namespace {

// Each speaker's frame statistics, the frames labelled and the changes of speaker that cost (as in
// the Viterbi: a change after a long pause is free).
struct LabelledFrames {
    std::vector<GaussianStats> byLabel;
    double frames = 0;
    double changes = 0;
    std::vector<double> changesBetween;  // labels x labels: the costly changes from one label to another
};

LabelledFrames labelledFrames(const std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame, std::size_t freeSwitchGap)
{
    LabelledFrames out;
    std::vector<std::pair<int, int>> changes;
    int last = -1;
    std::size_t lastFrame = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int label = labels[i];
        if (label < 0)
            continue;
        if (std::size_t(label) >= out.byLabel.size())
            out.byLabel.resize(std::size_t(label) + 1, GaussianStats(dim));
        out.byLabel[std::size_t(label)].add(frame(i));
        ++out.frames;
        if (last >= 0 && label != last && i - lastFrame <= freeSwitchGap) {
            ++out.changes;
            changes.emplace_back(last, label);
        }
        last = label;
        lastFrame = i;
    }
    const std::size_t n = out.byLabel.size();
    out.changesBetween.assign(n * n, 0.0);
    for (const auto& [from, to] : changes)
        out.changesBetween[std::size_t(from) * n + std::size_t(to)] += 1;
    return out;
}

// The frames under one covariance shared by every speaker. oneRidge: the speakers' scatter pooled
// as it is, with one ridge for the pool, rather than each speaker's covariance with its own.
double commonCovarianceScoreOf(const std::vector<GaussianStats>& byLabel, double frames, double changes, int dim,
                               const ClassicalDiarizer::LabellingCosts& costs, bool oneRidge)
{
    if (frames <= 0)
        return 0;
    std::vector<double> within(std::size_t(dim) * std::size_t(dim), 0.0);
    int speakers = 0;
    for (const GaussianStats& g : byLabel) {
        if (g.count() <= 0)
            continue;
        ++speakers;
        const std::vector<double> c = oneRidge ? g.scatter() : g.covariance();
        for (std::size_t j = 0; j < within.size(); ++j)
            within[j] += g.count() / frames * c[j];
    }
    if (oneRidge)
        GaussianStats::addRidge(within, dim, frames);
    double logDet = 0;
    if (!choleskyInPlace(within, dim, &logDet))
        return -std::numeric_limits<double>::infinity();
    return -costs.switchPenalty * changes - 0.5 * frames * (logDet + dim * (1 + std::log(2 * std::numbers::pi)))
           - costs.bicPenalty * 0.5 * dim * std::log(frames) * speakers;
}

double sharedCovarianceScoreOf(const std::vector<GaussianStats>& byLabel, double frames, double changes, int dim,
                               const ClassicalDiarizer::LabellingCosts& costs)
{
    return commonCovarianceScoreOf(byLabel, frames, changes, dim, costs, false);
}

// Each speaker's frames under the Gaussian fitted to them: minus half their count times the log
// determinant of its covariance (as in the BIC merges) and the dimensions' constant.
double ownGaussiansScoreOf(const std::vector<GaussianStats>& byLabel, double frames, double changes, int dim,
                           const ClassicalDiarizer::LabellingCosts& costs)
{
    const double parametersPerModel = dim + dim * (dim + 1) / 2.0;
    double score = -costs.switchPenalty * changes;
    for (const GaussianStats& g : byLabel) {
        if (g.count() <= 0)
            continue;
        std::vector<double> c = g.covariance();
        double logDet = 0;
        if (!choleskyInPlace(c, dim, &logDet))
            return -std::numeric_limits<double>::infinity();
        score -= 0.5 * g.count() * (logDet + dim * (1 + std::log(2 * std::numbers::pi))) + costs.bicPenalty * 0.5 * parametersPerModel * std::log(frames);
    }
    return score;
}

using ScoreOfStatistics = double (*)(const std::vector<GaussianStats>&, double, double, int, const ClassicalDiarizer::LabellingCosts&);

// The labels in use, in order of first use.
std::vector<int> speakersOf(const std::vector<int>& labels)
{
    std::vector<int> speakers;
    std::vector<char> seen;
    for (int label : labels) {
        if (label < 0)
            continue;
        if (std::size_t(label) >= seen.size())
            seen.resize(std::size_t(label) + 1, 0);
        if (!seen[std::size_t(label)])
            speakers.push_back(label);
        seen[std::size_t(label)] = 1;
    }
    return speakers;
}

}  // namespace

double ClassicalDiarizer::labellingScore(const std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                         const LabellingCosts& costs)
{
    const LabelledFrames l = labelledFrames(labels, dim, frame, costs.freeSwitchGap);
    return ownGaussiansScoreOf(l.byLabel, l.frames, l.changes, dim, costs);
}

double ClassicalDiarizer::sharedCovarianceScore(const std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                                const LabellingCosts& costs)
{
    const LabelledFrames l = labelledFrames(labels, dim, frame, costs.freeSwitchGap);
    return sharedCovarianceScoreOf(l.byLabel, l.frames, l.changes, dim, costs);
}

double ClassicalDiarizer::pooledCovarianceScore(const std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                                const LabellingCosts& costs)
{
    const LabelledFrames l = labelledFrames(labels, dim, frame, costs.freeSwitchGap);
    return commonCovarianceScoreOf(l.byLabel, l.frames, l.changes, dim, costs, true);
}

std::vector<char> ClassicalDiarizer::tightestSplitOfTurns(const std::vector<GaussianStats>& turns, double leastFrames, std::size_t mostTurns)
{
    const std::size_t n = turns.size();
    if (n < 2 || n > std::min<std::size_t>(mostTurns, 24))
        return {};
    const int dim = turns.front().dim();
    double tightest = std::numeric_limits<double>::infinity();
    std::vector<char> best;
    // The last turn stays in group 0, so that each cut is tried once rather than with its groups
    // swapped as well.
    for (std::size_t mask = 1; mask < (std::size_t(1) << (n - 1)); ++mask) {
        GaussianStats a(dim), b(dim);
        for (std::size_t t = 0; t < n; ++t)
            ((mask >> t) & 1 ? b : a).merge(turns[t]);
        if (a.count() < leastFrames || b.count() < leastFrames)
            continue;
        const std::vector<double> ca = a.covariance(), cb = b.covariance();
        std::vector<double> shared(ca.size());
        const double frames = a.count() + b.count();
        for (std::size_t j = 0; j < shared.size(); ++j)
            shared[j] = (a.count() * ca[j] + b.count() * cb[j]) / frames;
        double logDet = 0;
        if (!choleskyInPlace(shared, dim, &logDet) || !(logDet < tightest))
            continue;
        tightest = logDet;
        best.assign(n, 0);
        for (std::size_t t = 0; t < n; ++t)
            best[t] = char((mask >> t) & 1);
    }
    return best;
}

namespace {

// One join at a time, the two speakers whose joining raises the score most. Each pair's joining is
// scored from the speakers' statistics, which hold all the score needs: one pass over the frames
// per join rather than one per pair, which a long meeting's many frames could not afford.
std::vector<int> joinedWhilePaying(std::vector<int> labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                   const ClassicalDiarizer::LabellingCosts& costs, double leastGain, std::size_t fewestVoices,
                                   ScoreOfStatistics scoreOf)
{
    for (;;) {
        const LabelledFrames l = labelledFrames(labels, dim, frame, costs.freeSwitchGap);
        const std::vector<int> speakers = speakersOf(labels);
        if (speakers.size() <= fewestVoices)
            return labels;
        const std::size_t n = l.byLabel.size();
        const double before = scoreOf(l.byLabel, l.frames, l.changes, dim, costs);
        double best = before;
        int kept = -1, joined = -1;
        for (std::size_t a = 0; a < speakers.size(); ++a)
            for (std::size_t b = a + 1; b < speakers.size(); ++b) {
                const std::size_t x = std::size_t(speakers[a]), y = std::size_t(speakers[b]);
                std::vector<GaussianStats> byLabel = l.byLabel;
                byLabel[x].merge(byLabel[y]);
                byLabel[y].clear();
                const double changes = l.changes - l.changesBetween[x * n + y] - l.changesBetween[y * n + x];
                const double score = scoreOf(byLabel, l.frames, changes, dim, costs);
                if (score > best) {
                    best = score;
                    kept = speakers[a];
                    joined = speakers[b];
                }
            }
        if (joined < 0 || best - before < leastGain)
            return labels;
        std::replace(labels.begin(), labels.end(), joined, kept);
    }
}

}  // namespace

std::vector<int> ClassicalDiarizer::withUnpaidVoicesJoined(std::vector<int> labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                                          const LabellingCosts& costs, double leastGain, std::size_t fewestVoices)
{
    return joinedWhilePaying(std::move(labels), dim, frame, costs, leastGain, fewestVoices, &sharedCovarianceScoreOf);
}

std::vector<int> ClassicalDiarizer::withVoicesJoinedUnderOwnGaussians(std::vector<int> labels, int dim,
                                                                     const std::function<const float*(std::size_t)>& frame,
                                                                     const LabellingCosts& costs)
{
    return joinedWhilePaying(std::move(labels), dim, frame, costs, 0, 1, &ownGaussiansScoreOf);
}

namespace {

using ScoreOfLabelling = double (*)(const std::vector<int>&, int, const std::function<const float*(std::size_t)>&,
                                    const ClassicalDiarizer::LabellingCosts&);

int dissolvedWhilePaying(std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame,
                         const ClassicalDiarizer::LabellingCosts& costs,
                         const std::function<void(std::vector<int>& labels, int speaker)>& labelAgain, ScoreOfLabelling score)
{
    int dissolved = 0;
    double now = score(labels, dim, frame, costs);
    for (;;) {
        const std::vector<int> speakers = speakersOf(labels);
        if (speakers.size() < 2)
            return dissolved;
        std::vector<std::size_t> count(std::size_t(*std::max_element(speakers.begin(), speakers.end())) + 1, 0);
        for (int label : labels)
            if (label >= 0)
                ++count[std::size_t(label)];
        const int fewest = *std::min_element(speakers.begin(), speakers.end(),
                                             [&](int a, int b) { return count[std::size_t(a)] < count[std::size_t(b)]; });
        std::vector<int> other = labels;
        labelAgain(other, fewest);
        const double then = score(other, dim, frame, costs);
        if (!(then > now))
            return dissolved;
        labels = std::move(other);
        now = then;
        dissolved += std::find(labels.begin(), labels.end(), fewest) == labels.end();
    }
}

}  // namespace

int ClassicalDiarizer::dissolveUnpaidVoices(std::vector<int>& labels, int dim, const std::function<const float*(std::size_t)>& frame,
                                            const LabellingCosts& costs, const std::function<void(std::vector<int>& labels, int speaker)>& labelAgain)
{
    return dissolvedWhilePaying(labels, dim, frame, costs, labelAgain, &sharedCovarianceScore);
}

int ClassicalDiarizer::dissolveVoicesUnpaidUnderOwnGaussians(std::vector<int>& labels, int dim,
                                                             const std::function<const float*(std::size_t)>& frame, const LabellingCosts& costs,
                                                             const std::function<void(std::vector<int>& labels, int speaker)>& labelAgain)
{
    return dissolvedWhilePaying(labels, dim, frame, costs, labelAgain, &labellingScore);
}

void ClassicalDiarizer::representationFrame(std::size_t i, float* out) const
{
    // Cepstra, their slopes over +-2 frames, and the pitch.
    const std::size_t n = m_frameCount;
    const auto at = [&](std::ptrdiff_t k) { return features(std::size_t(std::clamp<std::ptrdiff_t>(k, 0, std::ptrdiff_t(n) - 1))); };
    const std::ptrdiff_t t = std::ptrdiff_t(i);
    const float *m2 = at(t - 2), *m1 = at(t - 1), *x = at(t), *p1 = at(t + 1), *p2 = at(t + 2);
    for (int c = 0; c < FrameAnalyzer::kCepstra; ++c) {
        out[c] = x[c];
        out[FrameAnalyzer::kCepstra + c] = (2 * (p2[c] - m2[c]) + (p1[c] - m1[c])) / 10.0f;
    }
    out[2 * FrameAnalyzer::kCepstra] = x[FrameAnalyzer::kCepstra];
}

std::vector<int> ClassicalDiarizer::supervectorStage1(const std::vector<char>& speech, const std::vector<std::size_t>& unitWindows,
                                                      std::size_t group) const
{
    const Parameters& p = m_parameters;
    constexpr int R = kRepresentationDim;
    // Long meetings compare neighbouring units together, so that the pairwise cosines stay a
    // bounded cost per pass.
    const std::size_t units = (unitWindows.size() + group - 1) / group;
    const std::size_t together = std::max<std::size_t>(1, (units + p.maxSupervectors - 1) / std::max<std::size_t>(1, p.maxSupervectors));
    const std::size_t count = (units + together - 1) / together;
    const auto expand = [&](const std::vector<int>& labels) {
        std::vector<int> perUnit(units);
        for (std::size_t u = 0; u < units; ++u)
            perUnit[u] = labels[u / together];
        return perUnit;
    };
    // Short meetings get fewer clusters, so that each holds enough speech for the next stage.
    const std::size_t target = std::clamp(count / std::size_t(std::max(1, p.unitsPerSupervectorCluster)), std::size_t(std::min(4, p.supervectorClusters)),
                                          std::size_t(std::max(1, p.supervectorClusters)));
    if (count <= target) {
        std::vector<int> labels(count);
        std::iota(labels.begin(), labels.end(), 0);
        return expand(labels);
    }
    const std::size_t w = std::size_t(p.windowFrames);
    // Only speech well above the noise floor: in a noisy room the quiet parts of words are mostly
    // the noise, which sounds the same whoever speaks, and would pull the voices together.
    const auto forEachFrame = [&](std::size_t unit, auto&& f) {
        for (std::size_t j = unit * together * group; j < std::min(unitWindows.size(), (unit + 1) * together * group); ++j)
            for (std::size_t i = unitWindows[j] * w; i < std::min(speech.size(), (unitWindows[j] + 1) * w); ++i)
                if (speech[i] == kClearSpeech)
                    f(i);
    };

    // The meeting's mixture, from frames spread evenly over the units.
    std::size_t unitFrames = 0;
    for (std::size_t u = 0; u < count; ++u)
        forEachFrame(u, [&](std::size_t) { ++unitFrames; });
    MeetingGmm gmm(p.gmmComponents, R);
    {
        const std::size_t step = std::max<std::size_t>(1, unitFrames / std::max<std::size_t>(1, p.gmmTrainingFrames));
        std::vector<float> training;
        std::size_t seen = 0;
        float frame[R];
        for (std::size_t u = 0; u < count; ++u)
            forEachFrame(u, [&](std::size_t i) {
                if (seen++ % step == 0) {
                    representationFrame(i, frame);
                    training.insert(training.end(), frame, frame + R);
                }
            });
        gmm.train(training, p.gmmIterations);
    }

    // Unit supervectors, with what all units share taken out, as unit vectors. Long meetings
    // take every so many frames, which keeps a pass's cost bounded.
    const std::size_t K = std::size_t(p.gmmComponents), S = K * R;
    const std::size_t stride = std::max<std::size_t>(1, (unitFrames + p.maxSupervectorFrames - 1) / std::max<std::size_t>(1, p.maxSupervectorFrames));
    std::vector<float> vectors(count * S);
    {
        std::vector<double> zero(K), first(S);
        float frame[R];
        std::size_t seen = 0;
        for (std::size_t u = 0; u < count; ++u) {
            std::fill(zero.begin(), zero.end(), 0.0);
            std::fill(first.begin(), first.end(), 0.0);
            forEachFrame(u, [&](std::size_t i) {
                if (seen++ % stride != 0)
                    return;
                representationFrame(i, frame);
                gmm.accumulate(frame, zero.data(), first.data());
            });
            gmm.supervector(zero.data(), first.data(), p.mapRelevance, &vectors[u * S]);
        }
        std::vector<double> mean(S, 0.0);
        for (std::size_t u = 0; u < count; ++u)
            for (std::size_t d = 0; d < S; ++d)
                mean[d] += vectors[u * S + d];
        for (std::size_t u = 0; u < count; ++u) {
            float* v = &vectors[u * S];
            double norm = 0;
            for (std::size_t d = 0; d < S; ++d) {
                v[d] -= float(mean[d] / double(count));
                norm += double(v[d]) * v[d];
            }
            const float scale = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
            for (std::size_t d = 0; d < S; ++d)
                v[d] *= scale;
        }
    }
    std::vector<float> distances(count * (count - 1) / 2);
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j) {
            const float* a = &vectors[i * S];
            const float* b = &vectors[j * S];
            distances[k++] = std::max(0.0f, 1.0f - dotProduct(a, b, S));
        }
    std::vector<float>().swap(vectors);
    const auto merges = SpeakerClusterer::averageLinkageMerges(std::move(distances), count);
    // Cut just below the merge that would leave fewer than `target` clusters.
    const float height = target >= 2 ? std::nextafter(merges[count - target].height, -1.0f) : std::numeric_limits<float>::infinity();
    return expand(SpeakerClusterer::cut(merges, count, height));
}

SpeakerClusterer::MergeCheck ClassicalDiarizer::crossLikelihoodCheck(const std::vector<int>& frameLabels) const
{
    const Parameters& p = m_parameters;
    constexpr int R = kRepresentationDim;
    // The labels as the clusterer numbers its pieces: labels without frames are left out.
    std::vector<int> number;
    for (int label : frameLabels)
        if (label >= 0) {
            if (std::size_t(label) >= number.size())
                number.resize(std::size_t(label) + 1, -1);
            number[std::size_t(label)] = 0;
        }
    std::size_t pieces = 0;
    for (int& n : number)
        if (n == 0)
            n = int(pieces++);

    struct Pieces {
        MeetingGmm gmm;
        std::vector<std::vector<float>> frames;        // per piece, count x R
        std::vector<std::vector<double>> background;   // per piece, each frame's log-likelihood under the mixture
        std::vector<std::vector<double>> zero, first;  // per piece, the mixture's statistics
    };
    const auto shared = std::make_shared<Pieces>(Pieces{MeetingGmm(p.crossLikelihoodComponents, R), std::vector<std::vector<float>>(pieces), {}, {}, {}});
    std::size_t labelled = 0;
    for (int label : frameLabels)
        labelled += label >= 0;
    const std::size_t step = std::max<std::size_t>(1, labelled / std::max<std::size_t>(1, p.gmmTrainingFrames));
    std::vector<float> training;
    float frame[R];
    std::size_t seen = 0;
    for (std::size_t i = 0; i < frameLabels.size(); ++i) {
        if (frameLabels[i] < 0)
            continue;
        representationFrame(i, frame);
        auto& own = shared->frames[std::size_t(number[std::size_t(frameLabels[i])])];
        own.insert(own.end(), frame, frame + R);
        if (seen++ % step == 0)
            training.insert(training.end(), frame, frame + R);
    }
    shared->gmm.train(training, p.gmmIterations);
    const std::size_t K = std::size_t(shared->gmm.components());
    for (const auto& own : shared->frames) {
        std::vector<double> zero(K), first(K * R), background;
        for (std::size_t t = 0; t < own.size() / R; ++t) {
            shared->gmm.accumulate(&own[t * R], zero.data(), first.data());
            background.push_back(shared->gmm.logLikelihood(&own[t * R]));
        }
        shared->zero.push_back(std::move(zero));
        shared->first.push_back(std::move(first));
        shared->background.push_back(std::move(background));
    }

    return [shared, K, relevance = p.mapRelevance, least = p.leastCrossLikelihood, marginWeight = p.crossLikelihoodMarginWeight](
               const std::vector<int>& a, const std::vector<int>& b, double margin) {
        const auto adapted = [&](const std::vector<int>& members) {
            std::vector<double> zero(K, 0.0), first(K * R, 0.0);
            for (int m : members) {
                for (std::size_t k = 0; k < K; ++k)
                    zero[k] += shared->zero[std::size_t(m)][k];
                for (std::size_t d = 0; d < K * R; ++d)
                    first[d] += shared->first[std::size_t(m)][d];
            }
            std::vector<float> means(K * R);
            shared->gmm.adaptedMeans(zero.data(), first.data(), relevance, means.data());
            return means;
        };
        // How much better the other cluster's model explains a cluster's frames than the
        // meeting's mixture does, per frame: about zero or above for one voice, well below zero
        // for two.
        const auto explains = [&](const std::vector<int>& members, const std::vector<float>& means) {
            double sum = 0, count = 0;
            for (int m : members) {
                const auto& own = shared->frames[std::size_t(m)];
                for (std::size_t t = 0; t < own.size() / R; ++t)
                    sum += shared->gmm.logLikelihood(&own[t * R], means.data()) - shared->background[std::size_t(m)][t];
                count += double(own.size() / R);
            }
            return count > 0 ? sum / count : 0.0;
        };
        return explains(a, adapted(b)) + explains(b, adapted(a)) + marginWeight * margin >= least;
    };
}

std::vector<DiarizationSegment> ClassicalDiarizer::diarize(std::span<const float> samples)
{
    std::lock_guard lock(m_mutex);
    if (!samePrefix(samples))
        resetCache();
    appendSamples(samples.subspan(m_seenSamples));
    rememberPrefix(samples);
    return segmentsOfAllAudio();
}

std::vector<DiarizationSegment> ClassicalDiarizer::diarizeMore(std::span<const std::span<const float>> newAudio, bool restart)
{
    std::lock_guard lock(m_mutex);
    if (restart)
        resetCache();
    for (std::span<const float> piece : newAudio)
        appendSamples(piece);
    m_prefixKnown = false;
    m_fingerprint.clear();
    auto segments = segmentsOfAllAudio();
    if (m_releaseRequested.exchange(false))
        releaseCache();
    return segments;
}

void ClassicalDiarizer::releaseCache()
{
    resetCache();
#ifdef __GLIBC__
    // The blocks come from the allocator's heaps, which keep freed pages; an hour's features are
    // tens of MB that the process should give back once the meeting is over.
    malloc_trim(0);
#endif
}

void ClassicalDiarizer::release()
{
    // A pass holding the lock frees the cache when it ends; the caller never waits for it.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_releaseRequested = true;
        return;
    }
    releaseCache();
}

std::vector<DiarizationSegment> ClassicalDiarizer::segmentsOfAllAudio()
{
    const Parameters& p = m_parameters;
    if (m_frameCount == 0)
        return {};

    const std::vector<char> speech = speechMask();
    const std::size_t speechFrames = std::size_t(std::count_if(speech.begin(), speech.end(), [](char v) { return v != 0; }));

    // A recording that passed through a phone line as a whole has next to nothing above the
    // telephone band: its speakers are told apart on the band they were heard in.
    {
        std::vector<float> highBand;
        for (std::size_t i = 0; i < speech.size(); ++i)
            if (speech[i])
                highBand.push_back(m_frames.highBandDb(i));
        m_phoneBand = !highBand.empty() && percentile(std::move(highBand), 0.5) < p.phoneBandDb;
    }
    // From a minute of speech until the long meetings' rules take over, voices are told apart on
    // the finer cepstra as well: by then each voice has enough speech to estimate them, and they
    // part close voices that the coarser envelope blurs. A phone line leaves no such detail, and
    // in a short exchange's few seconds a voice has too little speech for that many dimensions.
    const bool fine = !m_phoneBand && p.fineCepstraLeastSpeechFrames > 0 && double(speechFrames) >= p.fineCepstraLeastSpeechFrames
                      && double(speechFrames) < p.fullRulesSpeechFrames && m_frames.hasFineFeatures()
                      && m_fineWindows.size() == m_windows.size();
    m_dim = fine ? FrameStore::kFineDim : kDim;
    const std::vector<GaussianStats>& windows = m_phoneBand ? m_phoneWindows : fine ? m_fineWindows : m_windows;

    // Units: the seconds with enough speech, neighbours grouped in long meetings so that the
    // first clustering stage stays small.
    std::vector<std::size_t> unitWindows;
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (windows[w].count() >= p.minUnitFrames)
            unitWindows.push_back(w);
    const std::size_t group = std::max<std::size_t>(1, (unitWindows.size() + p.maxUnits - 1) / std::max<std::size_t>(1, p.maxUnits));
    std::vector<GaussianStats> units;
    for (std::size_t i = 0; i < unitWindows.size(); i += group) {
        GaussianStats u(m_dim);
        for (std::size_t j = i; j < std::min(unitWindows.size(), i + group); ++j)
            u.merge(windows[unitWindows[j]]);
        units.push_back(std::move(u));
    }

    std::vector<GaussianStats> clusters;
    double leastSpeakerFrames = 0;  // after the last labelling; 0: no such rule
    std::vector<GaussianStats> otherStart;  // a second start of the last labelling, to weigh against the first
    std::vector<GaussianStats> oneMoreVoice;  // the merges with one voice more, to weigh last
    bool joinUnpaidVoices = false;
    double joinLeastGain = 0;          // ... when the joining raises the score by at least this much
    std::size_t joinFewestVoices = 1;  // ... and leaves more voices than this
    bool weighOneMoreVoicePerFrame = false;  // the labelling with one voice more is weighed per frame of speech
    bool lostVoiceOnly = false;  // ... and only where the last labelling lost one of the merges' voices
    std::size_t mergedVoices = 0;
    bool splitVoices = false;  // a voice of the last labelling may be cut in two along its turns
    std::size_t mostVoicesToSplit = 0;  // ... while it holds no more voices than this
    double firstMinutesJoinBicPenalty = 0;  // voices are joined under their own Gaussians at this weight; 0: not yet
    if (!units.empty()) {
        // With enough speech, supervectors group the units and the BIC decides how many voices
        // there are; a few seconds of speech are too little for the BIC's parameter count, and
        // the distance threshold decides there instead.
        if (p.supervectorClusters > 0 && units.size() >= p.minUnitsForSupervectors) {
            // Stage 1 cuts the units into more clusters than there are voices. A Viterbi pass
            // over those clusters then moves every frame to the cluster that fits it, so that
            // units spanning a change of speaker no longer blur two voices into one cluster; only
            // then does the BIC decide which clusters are one voice.
            const std::vector<int> stage1 = supervectorStage1(speech, unitWindows, group);
            std::vector<GaussianStats> first(std::size_t(*std::max_element(stage1.begin(), stage1.end()) + 1), GaussianStats(m_dim));
            for (std::size_t u = 0; u < units.size(); ++u)
                first[std::size_t(stage1[u])].merge(units[u]);
            // A few seconds are too little for a model of a voice: their frames go to the
            // clusters around them (the largest cluster stays, however small).
            double largest = 0;
            for (const GaussianStats& g : first)
                largest = std::max(largest, g.count());
            // A minute of speech holds too little of each voice for the rules of a long meeting:
            // the least speech of a cluster or a speaker, and the BIC weight, shrink with the
            // speech there is (the weight as the square root, roughly: each voice's clusters
            // are smaller and tell it apart on less evidence).
            const double share = std::min(1.0, double(speechFrames) / p.fullRulesSpeechFrames);
            const auto leastSeconds = [&](double full) { return std::max(p.fewestSpeakerSeconds, full * share); };
            // At the full BIC weight a long meeting can still keep one voice as two.
            if (share >= 1)
                joinUnpaidVoices = p.joinVoicesThatDoNotPay;
            const double keep = std::min(leastSeconds(p.minClusterSeconds) * 100, largest);
            first.erase(std::remove_if(first.begin(), first.end(), [&](const GaussianStats& g) { return g.count() < keep; }), first.end());
            // In a long meeting this pass takes every so many frames: it bounds the pass's cost,
            // and the BIC then weighs the clusters as in a meeting of up to that much speech,
            // where the evidence of frames that follow each other closely is not overcounted.
            const std::size_t stride = std::max<std::size_t>(1, (speechFrames + p.maxResegmentedFrames - 1) / std::max<std::size_t>(1, p.maxResegmentedFrames));
            std::vector<int> frameLabels = labelFrames(speech, std::move(first), p.firstResegmentationPasses, stride);
            std::vector<GaussianStats> pieces;
            for (std::size_t i = 0; i < frameLabels.size(); ++i) {
                if (frameLabels[i] < 0)
                    continue;
                if (std::size_t(frameLabels[i]) >= pieces.size())
                    pieces.resize(std::size_t(frameLabels[i]) + 1, GaussianStats(m_dim));
                pieces[std::size_t(frameLabels[i])].add(features(i));
            }
            pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const GaussianStats& g) { return g.count() < 1; }), pieces.end());
            std::vector<int> identity(pieces.size());
            std::iota(identity.begin(), identity.end(), 0);
            SpeakerClusterer::Parameters clustering = p.clustering;
            clustering.bicPenalty = p.bicPenalty * std::pow(share, p.bicPenaltyExponent);
            clustering.sameVoiceDistance = p.sameVoiceDistance;
            clustering.minSpeakerFrames = leastSeconds(p.minSpeakerSeconds) * 100 / double(stride);
            // At every length: in a long meeting too, the last labelling can shrink a merged
            // cluster to a few seconds, which then stood as a voice of its own.
            leastSpeakerFrames = leastSeconds(p.minSpeakerSeconds) * 100;
            std::vector<GaussianStats> voices;  // the turns' own voice groups, when they are to be used
            bool fewTurns = false;
            const auto turnModels = [&] {
                std::vector<GaussianStats> turns;
                for (const auto& [begin, end] : turnSegments(speech, p.countPauseFrames, p.countLongestSegmentFrames, p.countLeastSegmentFrames)) {
                    GaussianStats turn(m_dim);
                    for (std::size_t f = begin; f < end; ++f)
                        if (speech[f])
                            turn.add(features(f));
                    turns.push_back(std::move(turn));
                }
                return turns;
            };
            const auto neighbourOf = [&](const std::vector<GaussianStats>& turns) {
                return std::max(2, int(std::lround(double(turns.size()) / p.countSegmentsPerNeighbour)));
            };
            if (p.countSegmentsPerNeighbour > 0 && share < 1) {
                const std::vector<GaussianStats> turns = turnModels();
                const int neighbour = neighbourOf(turns);
                const bool manyTurns = p.voiceGroupLeastSegments > 0 && turns.size() >= p.voiceGroupLeastSegments;
                if (manyTurns)
                    firstMinutesJoinBicPenalty = p.firstMinutesOwnGaussiansWeight * clustering.bicPenalty;
                fewTurns = !manyTurns;
                joinUnpaidVoices = p.joinVoicesThatDoNotPay && (manyTurns || p.fewTurnsJoinLeastGainPerFrame > 0);
                if (!manyTurns) {
                    joinLeastGain = p.fewTurnsJoinLeastGainPerFrame * double(speechFrames);
                    joinFewestVoices = p.fewTurnsJoinFewestVoices;
                }
                weighOneMoreVoicePerFrame = manyTurns && p.oneMoreVoiceLeastGainPerFrame > 0;
                const double prior = manyTurns ? p.voiceGroupCovariancePriorFrames : p.clustering.covariancePriorFrames;
                SpeakerClusterer::Eigen spectrum = SpeakerClusterer::voiceSpectrum(turns, prior, neighbour);
                // Over many turns each turn's affinity reaches further, and a close voice's
                // eigenvalue sinks towards the rest's: the count takes those still above a floor.
                const double leastEigenvalue = manyTurns && turns.size() >= p.manyTurnsEigenvalueLeastSegments ? p.manyTurnsLeastEigenvalue : 0;
                clustering.fewestSpeakers = SpeakerClusterer::countVoices(spectrum, p.mostCountedSpeakers, leastEigenvalue);
                int groupCount = clustering.fewestSpeakers;
                // A short exchange's voice may hold two or three of its dozen turns: read more
                // locally, the count finds it, and the wider reading keeps it from finding more
                // than one voice beyond its own. The voice so added goes to the turns' groups only:
                // the merges keep the wider count as their floor, so that the frames weigh a
                // labelling with the added voice against one without it (a voice's turns may
                // stand apart as two tight pairs, and the local reading split them).
                if (!manyTurns && p.fewTurnsLeastSegments > 0 && turns.size() >= p.fewTurnsLeastSegments) {
                    spectrum = SpeakerClusterer::voiceSpectrum(turns, prior, p.fewTurnsNeighbour);
                    groupCount = std::min(SpeakerClusterer::countVoices(spectrum, p.mostCountedSpeakers, p.fewTurnsLeastEigenvalue),
                                          clustering.fewestSpeakers + p.fewTurnsMostAddedVoices);
                }
                splitVoices = fewTurns && p.splitVoicesAlongTurns && p.oneMoreVoiceLeastGainPerFrame > 0;
                mostVoicesToSplit = std::size_t(clustering.fewestSpeakers + p.fewTurnsMostAddedVoices);
                if (p.voiceGroupsStartLabelling && groupCount >= 2) {
                    const std::vector<int> group = SpeakerClusterer::voiceGroups(spectrum, turns, groupCount);
                    // No groups (a spectrum not read from these turns): the merged clusters stand.
                    if (group.size() == turns.size()) {
                        voices.assign(std::size_t(groupCount), GaussianStats(m_dim));
                        for (std::size_t t = 0; t < turns.size(); ++t)
                            voices[std::size_t(group[t])].merge(turns[t]);
                    }
                }
            } else if (p.countSegmentsPerNeighbour > 0 && double(speechFrames) < p.countFloorSpeechFrames) {
                // A little past fullRulesSpeechFrames the merges weigh at the full BIC weight, which
                // can still join a quiet voice to another; the turns' count keeps its floor.
                const std::vector<GaussianStats> turns = turnModels();
                clustering.fewestSpeakers = SpeakerClusterer::countVoices(
                    SpeakerClusterer::voiceSpectrum(turns, p.voiceGroupCovariancePriorFrames, neighbourOf(turns)), p.mostCountedSpeakers);
            }
            SpeakerClusterer::MergeCheck sameVoice;
            if (p.crossLikelihoodComponents > 0 && share < 1)
                sameVoice = crossLikelihoodCheck(frameLabels);
            clusters = SpeakerClusterer::cluster(pieces, clustering, &identity, sameVoice).clusters;
            if (share >= 1 && p.regainVoiceLostToScantPiece && p.oneMoreVoiceLeastGainPerFrame > 0) {
                weighOneMoreVoicePerFrame = lostVoiceOnly = true;
                mergedVoices = clusters.size();
            }
            if ((p.oneMoreVoiceBicPenalty > 0 && fewTurns) || weighOneMoreVoicePerFrame) {
                SpeakerClusterer::Parameters oneMore = clustering;
                oneMore.fewestSpeakers = std::max(clustering.fewestSpeakers, int(clusters.size())) + 1;
                oneMoreVoice = SpeakerClusterer::cluster(pieces, oneMore, &identity, sameVoice).clusters;
                if (oneMoreVoice.size() <= clusters.size())
                    oneMoreVoice.clear();
            }
            // The merges leave as many voices as the turns show, but not always the same ones: they
            // may join two voices and keep a piece of a third apart. The turns' groups, whole turns
            // each, are the better start for the last labelling then, unless k-means left one
            // empty (a voice of no frames). Where the merges leave fewer voices than the turns
            // show, the groups bring back the one lost if each holds the least speech of a speaker.
            const bool everyGroupHeard = std::all_of(voices.begin(), voices.end(), [](const GaussianStats& v) { return v.count() > 0; });
            const bool everyGroupSpeaks =
                std::all_of(voices.begin(), voices.end(), [&](const GaussianStats& v) { return v.count() >= leastSpeakerFrames; });
            if (!voices.empty() && everyGroupHeard
                && (clusters.size() == voices.size() || (clusters.size() < voices.size() && everyGroupSpeaks))) {
                // A short exchange's dozen turns group less surely, and its merges may have kept
                // the voices apart where the groups join two: the frames decide between the two.
                if (p.weighLabellingStarts && fewTurns)
                    otherStart = std::move(clusters);
                clusters = std::move(voices);
            }
        } else {
            clusters = SpeakerClusterer::cluster(units, p.clustering).clusters;
        }
    } else {
        // Less than a second of speech in any one window: one speaker, if any speech at all.
        GaussianStats all(m_dim);
        for (std::size_t i = 0; i < speech.size(); ++i)
            if (speech[i])
                all.add(features(i));
        if (all.count() > 0)
            clusters.push_back(std::move(all));
    }

    // A voice too scant or too scattered to stand gives its frames to the others, each frame to
    // the voice that fits it.
    const auto giveAway = [&](std::vector<int>& current, int speaker) {
        std::vector<GaussianStats> byLabel(std::size_t(*std::max_element(current.begin(), current.end()) + 1), GaussianStats(m_dim));
        std::vector<char> own(current.size(), 0);
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (current[i] == speaker)
                own[i] = 1;
            else if (current[i] >= 0)
                byLabel[std::size_t(current[i])].add(features(i));
        }
        std::vector<int> others;
        std::vector<GaussianStats> models;
        // As in labelFrames, a model needs enough frames for its covariance.
        for (std::size_t label = 0; label < byLabel.size(); ++label)
            if (byLabel[label].count() >= m_dim + 1) {
                others.push_back(int(label));
                models.push_back(std::move(byLabel[label]));
            }
        if (models.empty())
            return;
        const std::vector<int> again = labelFrames(own, std::move(models), 1);
        for (std::size_t i = 0; i < current.size(); ++i)
            if (own[i] && again[i] >= 0)
                current[i] = others[std::size_t(again[i])];
    };
    const auto lastLabelling = [&](std::vector<GaussianStats> start) {
        std::vector<int> labels = labelFrames(speech, std::move(start), p.resegmentationPasses);
        // The merges keep the least speech of a speaker, but the last labelling can leave one of
        // their speakers with less, which is too little to be a voice of its own: its frames go to
        // the others.
        if (leastSpeakerFrames > 0) {
            dissolveScantSpeakers(labels, leastSpeakerFrames, giveAway);
        }
        return labels;
    };
    std::vector<int> labels = lastLabelling(std::move(clusters));
    // The labellings below are weighed on the same frames and changes of speaker; only the weight
    // of a voice's parameters differs.
    const auto frame = [&](std::size_t i) { return features(i); };
    const auto costsAt = [&](double bicPenalty) { return LabellingCosts{p.switchPenalty, std::size_t(p.freeSwitchGapFrames), bicPenalty}; };
    if (!otherStart.empty()) {
        // Each start's labelling, voices dissolved, is weighed by how well it explains the frames;
        // the groups' stands on a tie.
        std::vector<int> other = lastLabelling(std::move(otherStart));
        const LabellingCosts costs = costsAt(p.labellingStartBicPenalty);
        const auto weighed = [&](const std::vector<int>& labelling) {
            double score = labellingScore(labelling, m_dim, frame, costs);
            if (p.labellingStartSharedWeight > 0)
                score += p.labellingStartSharedWeight * sharedCovarianceScore(labelling, m_dim, frame, costsAt(0));
            return score;
        };
        if (weighed(other) > weighed(labels))
            labels = std::move(other);
    }
    if (lostVoiceOnly && speakersOf(labels).size() >= mergedVoices)
        oneMoreVoice.clear();
    if (!oneMoreVoice.empty()) {
        std::vector<int> other = lastLabelling(std::move(oneMoreVoice));
        bool pays = false;
        if (speakersOf(other).size() > speakersOf(labels).size()) {
            if (weighOneMoreVoicePerFrame) {
                const LabellingCosts costs = costsAt(0);
                pays = sharedCovarianceScore(other, m_dim, frame, costs) - sharedCovarianceScore(labels, m_dim, frame, costs)
                       >= p.oneMoreVoiceLeastGainPerFrame * double(speechFrames);
            } else {
                const LabellingCosts costs = costsAt(p.oneMoreVoiceBicPenalty);
                pays = sharedCovarianceScore(other, m_dim, frame, costs) > sharedCovarianceScore(labels, m_dim, frame, costs);
            }
        }
        if (pays) {
            labels = std::move(other);
            splitVoices = false;
        }
    }
    // A short exchange whose first-stage cluster held two voices: no merge parts them, but the
    // voice's turns can, each turn being one speaker's.
    const std::vector<int> voices = speakersOf(labels);
    if (splitVoices && !voices.empty() && voices.size() <= mostVoicesToSplit) {
        const auto turns = turnSegments(speech, p.countPauseFrames, p.countLongestSegmentFrames, p.countLeastSegmentFrames);
        const LabellingCosts costs = costsAt(0);
        // Half a minute of speech on the whole band, before the finer cepstra take over: the cut
        // is found and weighed on them, as it stands.
        const bool fineCut = p.fineCutLeastSpeechFrames > 0 && double(speechFrames) >= p.fineCutLeastSpeechFrames && !m_phoneBand
                             && m_dim == kDim && m_frames.hasFineFeatures();
        const int cutDim = fineCut ? FrameStore::kFineDim : m_dim;
        const auto cutFrame = [&](std::size_t i) { return fineCut ? m_frames.fineFeatures(i) : features(i); };
        const auto cutScore = [&](const std::vector<int>& labelling) {
            return fineCut ? pooledCovarianceScore(labelling, cutDim, cutFrame, costs) : sharedCovarianceScore(labelling, m_dim, frame, costs);
        };
        const double now = cutScore(labels);
        const double leastGain = (fineCut ? p.fineCutLeastGainPerFrame : p.oneMoreVoiceLeastGainPerFrame) * double(speechFrames);
        // On the finer cepstra a cut also stands where its two parts, each under its own Gaussian,
        // pay for the parameters they add at a share of the merges' BIC weight at this length.
        const bool weighOwnGaussians = fineCut && p.fineCutOwnGaussiansWeight > 0;
        const double nowOwn = weighOwnGaussians ? labellingScore(labels, cutDim, cutFrame, costs) : 0;
        const double leastOwnGain = p.fineCutOwnGaussiansWeight * p.bicPenalty
                                    * std::pow(std::min(1.0, double(speechFrames) / p.fullRulesSpeechFrames), p.bicPenaltyExponent)
                                    * 0.5 * (cutDim + cutDim * (cutDim + 1) / 2.0) * std::log(double(speechFrames));
        double bestGain = -std::numeric_limits<double>::infinity();
        std::vector<int> best;
        const std::size_t labelCount = std::size_t(*std::max_element(labels.begin(), labels.end()) + 1);
        for (const int voice : voices) {
            // The voice's frames in the turns that are mostly its own.
            std::vector<std::pair<std::size_t, std::size_t>> ownTurns;
            std::vector<GaussianStats> own;
            for (const auto& [begin, end] : turns) {
                std::vector<std::size_t> count(labelCount, 0);
                for (std::size_t f = begin; f < end; ++f)
                    if (labels[f] >= 0)
                        ++count[std::size_t(labels[f])];
                const std::size_t mine = count[std::size_t(voice)];
                if (mine == 0 || mine < *std::max_element(count.begin(), count.end()))
                    continue;
                GaussianStats turn(cutDim);
                for (std::size_t f = begin; f < end; ++f)
                    if (labels[f] == voice)
                        turn.add(cutFrame(f));
                ownTurns.emplace_back(begin, end);
                own.push_back(std::move(turn));
            }
            const std::vector<char> cut = tightestSplitOfTurns(own, leastSpeakerFrames, p.mostSplitTurns);
            if (cut.empty())
                continue;
            std::vector<int> other;
            if (fineCut) {
                other = labels;
                const int added = int(labelCount);
                for (std::size_t t = 0; t < ownTurns.size(); ++t)
                    if (cut[t])
                        for (std::size_t f = ownTurns[t].first; f < ownTurns[t].second; ++f)
                            if (labels[f] == voice)
                                other[f] = added;
            } else {
                std::vector<GaussianStats> start(voices.size() + 1, GaussianStats(m_dim));
                for (std::size_t f = 0; f < labels.size(); ++f)
                    if (labels[f] >= 0 && labels[f] != voice)
                        start[std::size_t(std::find(voices.begin(), voices.end(), labels[f]) - voices.begin())].add(features(f));
                const std::size_t at = std::size_t(std::find(voices.begin(), voices.end(), voice) - voices.begin());
                for (std::size_t t = 0; t < own.size(); ++t)
                    start[cut[t] ? voices.size() : at].merge(own[t]);
                other = lastLabelling(std::move(start));
            }
            if (speakersOf(other).size() <= voices.size())
                continue;
            const double gain = cutScore(other) - now;
            const bool pays = gain >= leastGain || (weighOwnGaussians && labellingScore(other, cutDim, cutFrame, costs) - nowOwn >= leastOwnGain);
            if (pays && gain > bestGain) {
                bestGain = gain;
                best = std::move(other);
            }
        }
        if (!best.empty())
            labels = std::move(best);
    }
    // A minute or two of many turns: the turns' count can read a voice or two too many, and the
    // merges keep them; a long meeting's merges can keep one too. A voice whose frames, under the
    // covariance all voices share, do not pay for the changes of speaker it brings joins the
    // voice it is closest to, until each pays. With fewer turns, a real voice's few seconds often
    // do not pay either, so there a voice is joined only where that clearly pays.
    if (joinUnpaidVoices)
        labels = withUnpaidVoicesJoined(std::move(labels), m_dim, frame, costsAt(0), joinLeastGain, joinFewestVoices);
    // A long meeting's last labelling can still leave one voice as two, each with its least speech,
    // that the merges at the full BIC weight would have joined: a voice over a phone or in noise
    // spreads unlike the others, so under the covariance all share its two parts look apart.
    // Each under its own Gaussian, as the merges weigh them, they are one.
    if (p.joinVoicesUnderOwnGaussians && double(speechFrames) >= p.fullRulesSpeechFrames)
        labels = withVoicesJoinedUnderOwnGaussians(std::move(labels), m_dim, frame, costsAt(p.bicPenalty));
    else if (p.joinVoicesUnderOwnGaussians && firstMinutesJoinBicPenalty > 0)
        labels = withVoicesJoinedUnderOwnGaussians(std::move(labels), m_dim, frame, costsAt(firstMinutesJoinBicPenalty));
    // A voice made of pieces of several voices fits none of them as a whole, but its frames, each
    // given to the voice it fits, can.
    if (p.dissolveVoicesThatDoNotPay && double(speechFrames) >= p.fullRulesSpeechFrames)
        dissolveUnpaidVoices(labels, m_dim, frame, costsAt(0), giveAway);
    // In the first minutes such a voice is seconds of overlapping turns, too few to pay for giving
    // them back under the shared covariance; under each voice's own Gaussian, at the weight the
    // first minutes' joining uses, they do.
    else if (p.dissolveVoicesInFirstMinutes && firstMinutesJoinBicPenalty > 0)
        dissolveVoicesUnpaidUnderOwnGaussians(labels, m_dim, frame, costsAt(firstMinutesJoinBicPenalty), giveAway);

    // Runs of one label become segments; speakers are numbered in order of first appearance.
    std::vector<DiarizationSegment> segments;
    std::vector<int> number;
    int lastLabel = -1;
    std::size_t lastFrame = 0;
    const float audioEnd = float(double(m_seenSamples) / FrameAnalyzer::kSampleRate);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int label = labels[i];
        if (label < 0)
            continue;
        if (std::size_t(label) >= number.size())
            number.resize(std::size_t(label) + 1, -1);
        if (number[std::size_t(label)] < 0)
            number[std::size_t(label)] = int(std::count_if(number.begin(), number.end(), [](int v) { return v >= 0; }));
        const float end = std::min(audioEnd, frameTime(i + 1));
        if (label == lastLabel && i - lastFrame <= std::size_t(p.joinGapFrames) && !segments.empty()) {
            segments.back().end = end;
        } else {
            segments.push_back({DiarizationSpeakers(number[std::size_t(label)]), frameTime(i), end});
        }
        lastLabel = label;
        lastFrame = i;
    }
    return segments;
}
