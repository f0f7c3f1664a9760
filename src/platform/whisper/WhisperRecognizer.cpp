#include "WhisperRecognizer.h"

#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WhisperError.h"
#include "WhisperMelFrontEnd.h"

#include "platform/lazyload/LazyLibraryGroups.h"
#include "platform/lazyload/MissingLibraries.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QByteArray>

#include <cmath>
#include <random>

namespace {

constexpr float kTimestampStep = 0.02f;  // seconds per timestamp token
constexpr int kFramesPerTimestamp = 2;  // mel frames (10 ms) per timestamp step

// Transcriptions and loads get their own pool: they run for long stretches and must not
// starve (or be starved by) other users of the global pool.
QThreadPool* whisperPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw WhisperError(WhisperError::Kind::Cancelled, "Whisper transcription was cancelled");
}

WhisperSegment makeSegment(const WhisperVocabulary& v, std::span<const int> tokens, std::span<const float> logProbs,
                           float start, float end)
{
    WhisperSegment s;
    s.start = start;
    s.end = end;
    s.tokens.assign(tokens.begin(), tokens.end());
    s.text = v.decode(tokens);
    double sum = 0.0;
    for (float lp : logProbs)
        sum += lp;
    s.avgLogProb = logProbs.empty() ? 0.0f : float(sum / double(logProbs.size()));
    return s;
}

bool isBlank(const std::string& text)
{
    for (unsigned char c : text) {
        if (!std::isspace(c))
            return false;
    }
    return true;
}

}  // namespace

// What one transcription works in. Nothing in it carries over from one use to the next: the
// front end writes every value of the log-mel, the encoder every value it reads, the decoder
// starts each window at setAudio; only the memory is kept.
struct WhisperRecognizer::Workspace {
    explicit Workspace(const WhisperModel& model)
        : encoder(model)
        , decoder(model)
        , logits(size_t(model.hyperParameters().nVocab))
    {
    }

    WhisperEncoder encoder;
    WhisperDecoder decoder;
    WhisperMelFrontEnd::Scratch melScratch;
    std::vector<float> mel;
    std::vector<float> logits;
};

// A workspace taken from the recogniser's idle ones (or made, when all are in use) and given
// back when the transcription ends, however it ends.
class WhisperRecognizer::WorkspaceLease {
public:
    // The frames of the longest log-mel kept: a minute of audio and the window of silence after it.
    static constexpr size_t kKeptMelFrames = 60 * 100 + WhisperMelFrontEnd::kWindowFrames;

    explicit WorkspaceLease(const WhisperRecognizer& recognizer)
        : m_recognizer(recognizer)
    {
        {
            std::lock_guard lock(recognizer.m_workspacesMutex);
            if (!recognizer.m_idleWorkspaces.empty()) {
                m_workspace = std::move(recognizer.m_idleWorkspaces.back());
                recognizer.m_idleWorkspaces.pop_back();
            }
        }
        if (!m_workspace)
            m_workspace = std::make_unique<Workspace>(*recognizer.m_model);
    }
    ~WorkspaceLease()
    {
        // The log-mel grows with the input: one of a long recording is not kept for the chunks.
        const size_t keptMel = size_t(m_recognizer.m_model->hyperParameters().nMels) * kKeptMelFrames;
        if (m_workspace->mel.capacity() > keptMel)
            std::vector<float>().swap(m_workspace->mel);
        std::lock_guard lock(m_recognizer.m_workspacesMutex);
        m_recognizer.m_idleWorkspaces.push_back(std::move(m_workspace));
    }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    Workspace* operator->() const { return m_workspace.get(); }

private:
    const WhisperRecognizer& m_recognizer;
    std::unique_ptr<Workspace> m_workspace;
};

WhisperRecognizer::WhisperRecognizer(std::shared_ptr<const WhisperModel> model)
    : m_model(std::move(model))
{
    if (!m_model)
        throw WhisperError(WhisperError::Kind::InvalidModel, "Whisper recogniser needs a model");
    m_frontEnd = std::make_unique<WhisperMelFrontEnd>(m_model->melFilters(), m_model->hyperParameters().nMels);
}

WhisperRecognizer::~WhisperRecognizer() = default;

size_t WhisperRecognizer::idleWorkspaceCount() const
{
    std::lock_guard lock(m_workspacesMutex);
    return m_idleWorkspaces.size();
}

std::vector<WhisperSegment> WhisperRecognizer::assembleSegments(const WhisperVocabulary& v, std::span<const int> tokens,
                                                                std::span<const float> logProbs, float offset,
                                                                float windowSeconds, float* consumedSeconds,
                                                                bool ranOutOfAudio)
{
    const int tb = v.timestampBegin();
    const size_t n = tokens.size();
    auto isTs = [&](size_t i) { return tokens[i] >= tb; };
    // Times never leave the window's audio, whatever the tokens say.
    auto tsTime = [&](int token) { return std::min(float(token - tb) * kTimestampStep, windowSeconds); };
    std::vector<WhisperSegment> segments;
    float consumed = windowSeconds;

    std::vector<size_t> slices;
    for (size_t i = 1; i < n; ++i) {
        if (isTs(i - 1) && isTs(i))
            slices.push_back(i);
    }
    const bool singleTimestampEnding = n >= 2 && !isTs(n - 2) && isTs(n - 1);
    if (!slices.empty()) {
        if (singleTimestampEnding)
            slices.push_back(n);
        size_t last = 0;
        for (size_t cut : slices) {
            auto part = tokens.subspan(last, cut - last);
            const float start = isTs(last) ? tsTime(part.front()) : 0.0f;
            const float end = isTs(cut - 1) ? tsTime(part.back()) : windowSeconds;
            segments.push_back(makeSegment(v, part, logProbs.subspan(last, cut - last), offset + start, offset + end));
            last = cut;
        }
        // Without a closing single timestamp the window is cut at the last timestamp: the
        // words after it start the next window.
        if (!singleTimestampEnding)
            consumed = tsTime(tokens[last - 1]);
    } else if (ranOutOfAudio && !singleTimestampEnding) {
        // Text whose closing timestamp lies past the audio, with no complete pair before it:
        // there is no honest end to give it.
    } else {
        // No pair: one segment from the first timestamp (or the window's start) to the last
        // timestamp after it (or the window's end).
        const float start = n > 0 && isTs(0) ? tsTime(tokens[0]) : 0.0f;
        float end = windowSeconds;
        for (size_t i = n; i-- > 1;) {
            if (isTs(i)) {
                if (tsTime(tokens[i]) > start)
                    end = tsTime(tokens[i]);
                break;
            }
        }
        if (n > 0)
            segments.push_back(makeSegment(v, tokens, logProbs, offset + start, offset + end));
    }
    if (consumed <= 0.0f)
        consumed = windowSeconds;  // always move on
    if (consumedSeconds)
        *consumedSeconds = consumed;

    // Instantaneous or textless segments carry nothing.
    std::erase_if(segments, [](const WhisperSegment& s) { return s.end <= s.start || isBlank(s.text); });
    return segments;
}

float WhisperRecognizer::compressionRatio(const std::string& text)
{
    if (text.empty())
        return 0.0f;
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    // qCompress is a zlib stream at the default level behind a 4-byte length.
    const qsizetype compressed = qCompress(bytes, -1).size() - 4;
    return compressed > 0 ? float(double(text.size()) / double(compressed)) : 0.0f;
}

bool WhisperRecognizer::isSilence(float noSpeechProb, float avgLogProb, const WhisperTranscribeOptions& o)
{
    // Both signs are needed: a likely no-speech token before confident text is speech.
    return noSpeechProb > o.noSpeechThreshold && avgLogProb < o.logProbThreshold;
}

bool WhisperRecognizer::needsFallback(const WhisperDecodeAttempt& a, const WhisperTranscribeOptions& o)
{
    // Silence: another try would only invent words.
    if (isSilence(a.noSpeechProb, a.avgLogProb, o))
        return false;
    return a.compressionRatio > o.compressionRatioThreshold || a.avgLogProb < o.logProbThreshold || a.budgetExhausted;
}

namespace {

struct WindowDecode {
    std::vector<int> tokens;
    std::vector<float> logProbs;
    double avgLogProb = 0.0;
    bool budgetExhausted = false;
    bool ranOutOfAudio = false;
};

}  // namespace

namespace {

void checkSamples(std::span<const float> samples)
{
    for (float s : samples) {
        if (!std::isfinite(s))
            throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper input holds samples that are not finite");
    }
}

// The language tokens' softmax at start-of-transcript over the audio the decoder holds, as
// the reference detects a language: every other token is left out of the softmax.
WhisperLanguageGuess guessLanguage(WhisperDecoder& decoder, const WhisperVocabulary& v, std::vector<float>& logits)
{
    decoder.reset();
    decoder.feed(v.sot(), logits);
    const size_t first = size_t(v.firstLanguage());
    const int count = v.languageCount();
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (logits[first + size_t(i)] > logits[first + size_t(best)])
            best = i;
    }
    const double top = logits[first + size_t(best)];
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += std::exp(double(logits[first + size_t(i)]) - top);
    return WhisperLanguageGuess{best, float(1.0 / sum)};
}

}  // namespace

WhisperLanguageGuess WhisperRecognizer::detectLanguage(std::span<const float> samples16k, std::stop_token stop) const
{
    checkSamples(samples16k);
    const WhisperModel& model = *m_model;
    if (!model.isMultilingual())
        return WhisperLanguageGuess{0, 1.0f};
    throwIfStopped(stop);
    WorkspaceLease ws(*this);
    const int frames = m_frontEnd->compute(
        samples16k.first(std::min<size_t>(samples16k.size(), WhisperMelFrontEnd::kWindowSamples)), ws->mel, ws->melScratch);
    ws->decoder.setAudio(ws->encoder.run(ws->mel.data(), frames).data());
    throwIfStopped(stop);
    return guessLanguage(ws->decoder, model.vocabulary(), ws->logits);
}

std::vector<WhisperSegment> WhisperRecognizer::transcribe(std::span<const float> samples,
                                                          const WhisperTranscribeOptions& options) const
{
    return transcribeWithLanguage(samples, options).segments;
}

WhisperTranscription WhisperRecognizer::transcribeWithLanguage(std::span<const float> samples,
                                                               const WhisperTranscribeOptions& options) const
{
    const WhisperModel& model = *m_model;
    const auto& hp = model.hyperParameters();
    const WhisperVocabulary& v = model.vocabulary();
    checkSamples(samples);
    if (options.languageIndex < -1 || options.languageIndex >= v.languageCount())
        throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper language index is out of range");
    for (float t : options.temperatures) {
        if (!(t >= 0.0f) || !std::isfinite(t))
            throw WhisperError(WhisperError::Kind::InvalidInput, "Whisper temperatures must be finite and not negative");
    }
    const std::vector<float> temperatures = options.temperatures.empty() ? std::vector<float>{0.0f} : options.temperatures;

    WhisperTranscription out;
    // Detection runs on each window until one has speech; that window's language is kept.
    const bool detect = v.isMultilingual() && options.languageIndex < 0;
    out.languageIndex = v.isMultilingual() ? std::max(options.languageIndex, 0) : 0;
    if (detect) {
        out.languageSettled = false;
        out.languageProbability = 0.0f;
    }
    auto promptFor = [&](int language) {
        std::vector<int> prompt{v.sot()};
        if (v.isMultilingual()) {
            prompt.push_back(v.firstLanguage() + language);
            prompt.push_back(options.translate ? v.translate() : v.transcribe());
        }
        return prompt;
    };
    std::vector<int> prompt = promptFor(out.languageIndex);
    int maxTokens = std::min(hp.nTextCtx / 2, hp.nTextCtx - int(prompt.size()));
    if (options.maxTokensPerWindow > 0)
        maxTokens = std::min(maxTokens, options.maxTokensPerWindow);
    const int tb = v.timestampBegin();

    WorkspaceLease ws(*this);
    const int frames = m_frontEnd->compute(samples, ws->mel, ws->melScratch);
    const float* mel = ws->mel.data();
    const int contentFrames = frames - WhisperMelFrontEnd::kWindowFrames;
    WhisperEncoder& encoder = ws->encoder;
    WhisperDecoder& decoder = ws->decoder;
    WhisperTokenSampler sampler(v, options.sampling);
    std::vector<float>& logits = ws->logits;
    std::vector<WhisperSegment>& result = out.segments;

    int seek = 0;
    while (seek < contentFrames) {
        throwIfStopped(options.stop);
        const int windowFrames = std::min(WhisperMelFrontEnd::kWindowFrames, contentFrames - seek);
        const float offset = float(seek) / 100.0f;
        const float windowSeconds = float(windowFrames) / 100.0f;

        decoder.setAudio(encoder.run(mel + seek, frames).data());
        throwIfStopped(options.stop);
        if (detect && !out.languageSettled) {
            const WhisperLanguageGuess guess = guessLanguage(decoder, v, logits);
            out.languageIndex = guess.index;
            out.languageProbability = guess.probability;
            prompt = promptFor(guess.index);
        }

        // One decoding of the window: greedy at temperature 0, else drawn at that temperature.
        // The window ends at the first timestamp at or past the end of its audio: one at the
        // end still closes the open segment, one past it closes nothing.
        float noSpeechProb = 0.0f;
        auto decodeWindow = [&](float temperature, std::mt19937_64& rng) {
            decoder.reset();
            // The no-speech probability is read at the start-of-transcript position.
            decoder.feed(prompt[0], logits);
            {
                float maxv = logits[0];
                for (float l : logits)
                    maxv = std::max(maxv, l);
                double sum = 0.0;
                for (float l : logits)
                    sum += std::exp(double(l) - maxv);
                noSpeechProb = float(std::exp(double(logits[size_t(v.noSpeech())]) - maxv) / sum);
            }
            for (size_t i = 1; i < prompt.size(); ++i)
                decoder.feed(prompt[i], i + 1 == prompt.size() ? std::span<float>(logits) : std::span<float>());

            WindowDecode d;
            double sumLogProb = 0.0;
            bool ended = false;
            for (int step = 0; step < maxTokens; ++step) {
                const WhisperTokenSampler::Choice choice = sampler.next(logits, d.tokens, temperature, rng);
                if (choice.token == v.eot()) {
                    sumLogProb += choice.logProb;
                    ended = true;
                    break;
                }
                if (choice.token >= tb) {
                    const int endFrame = 2 * (choice.token - tb);
                    const bool closes = !d.tokens.empty() && d.tokens.back() < tb;
                    if (endFrame > windowFrames || (endFrame == windowFrames && !closes)) {
                        sumLogProb += choice.logProb;
                        d.ranOutOfAudio = endFrame > windowFrames && closes;
                        ended = true;
                        break;
                    }
                    if (endFrame == windowFrames) {
                        d.tokens.push_back(choice.token);
                        d.logProbs.push_back(choice.logProb);
                        sumLogProb += choice.logProb;
                        ended = true;
                        break;
                    }
                }
                sumLogProb += choice.logProb;
                d.tokens.push_back(choice.token);
                d.logProbs.push_back(choice.logProb);
                if (step + 1 == maxTokens)
                    break;
                throwIfStopped(options.stop);
                decoder.feed(choice.token, logits);
            }
            d.budgetExhausted = !ended;
            d.avgLogProb = sumLogProb / double(d.tokens.size() + 1);
            return d;
        };

        WindowDecode chosen;
        float chosenTemperature = 0.0f;
        for (size_t attempt = 0; attempt < temperatures.size(); ++attempt) {
            const float temperature = temperatures[attempt];
            // Above temperature 0 several samples are drawn and the most likely kept, as the
            // reference does (best of 5); greedy decoding has only one result to give.
            const int samples = temperature > 0.0f ? std::max(1, options.bestOf) : 1;
            WhisperDecodeAttempt report;
            WindowDecode best;
            for (int sample = 0; sample < samples; ++sample) {
                // Seeded by the window's place, the attempt and the sample: the same audio gives
                // the same draws.
                std::mt19937_64 rng(options.seed ^ (uint64_t(seek) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(attempt) << 56)
                                    ^ (uint64_t(sample) << 48));
                WindowDecode d = decodeWindow(temperature, rng);
                report.sampleAvgLogProbs.push_back(float(d.avgLogProb));
                if (sample == 0 || d.avgLogProb > best.avgLogProb)
                    best = std::move(d);
                if (sample + 1 < samples)
                    throwIfStopped(options.stop);
            }
            report.offset = offset;
            report.temperature = temperature;
            report.compressionRatio = compressionRatio(v.decode(best.tokens));
            report.avgLogProb = float(best.avgLogProb);
            report.noSpeechProb = noSpeechProb;
            report.budgetExhausted = best.budgetExhausted;
            const bool last = attempt + 1 == temperatures.size();
            report.accepted = last || !needsFallback(report, options);
            chosen = std::move(best);
            chosenTemperature = temperature;
            if (options.onAttempt) {
                report.tokens = chosen.tokens;
                options.onAttempt(report);
            }
            if (report.accepted)
                break;
            throwIfStopped(options.stop);
        }

        if (isSilence(noSpeechProb, float(chosen.avgLogProb), options)) {
            seek += windowFrames;  // silence: nothing to say for this window
            continue;
        }
        out.languageSettled = true;

        float consumed = windowSeconds;
        auto segments = assembleSegments(v, chosen.tokens, chosen.logProbs, offset, windowSeconds, &consumed,
                                         chosen.ranOutOfAudio);
        for (WhisperSegment& s : segments)
            s.temperature = chosenTemperature;
        result.insert(result.end(), std::make_move_iterator(segments.begin()), std::make_move_iterator(segments.end()));
        const int consumedFrames = std::clamp(int(std::lround(consumed / kTimestampStep)) * kFramesPerTimestamp, 1,
                                              windowFrames);
        seek += consumedFrames;
    }
    return out;
}

QFuture<WhisperResult<std::vector<WhisperSegment>>> WhisperRecognizer::transcribeAsync(
    std::vector<float> samples, WhisperTranscribeOptions options) const
{
    auto self = shared_from_this();
    return QtConcurrent::run(whisperPool(), [self, samples = std::move(samples), options = std::move(options)] {
        return WhisperResult<std::vector<WhisperSegment>>::capture([&] { return self->transcribe(samples, options); });
    });
}

QFuture<WhisperResult<WhisperTranscription>> WhisperRecognizer::transcribeWithLanguageAsync(
    std::vector<float> samples, WhisperTranscribeOptions options) const
{
    auto self = shared_from_this();
    return QtConcurrent::run(whisperPool(), [self, samples = std::move(samples), options = std::move(options)] {
        return WhisperResult<WhisperTranscription>::capture([&] { return self->transcribeWithLanguage(samples, options); });
    });
}

std::shared_ptr<WhisperRecognizer> WhisperRecognizer::load(const QString& modelName, const QString& folder,
                                                           std::chrono::milliseconds timeLimit, std::stop_token stop,
                                                           WhisperModelDownloader::Config config)
{
    // The engine's maths library is opened on first use: no recogniser exists without it.
    if (const auto missing = MissingLibraries::of({LazyLibraryGroup::whisperMaths}))
        throw WhisperError(WhisperError::Kind::Unavailable,
                           ("Whisper's maths library is not installed. " + missing->installAdvice()).toStdString());
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    WhisperModelDownloader downloader(std::move(config));
    const QString path = downloader.obtainPath(modelName, folder, deadline, stop);
    auto model = WhisperModel::load(QFile::encodeName(path).toStdString());
    if (stop.stop_requested())
        throw WhisperError(WhisperError::Kind::Cancelled, "Whisper model load was cancelled");
    return std::make_shared<WhisperRecognizer>(std::move(model));
}

QFuture<WhisperResult<std::shared_ptr<WhisperRecognizer>>> WhisperRecognizer::loadAsync(
    const QString& modelName, const QString& folder, std::chrono::milliseconds timeLimit, std::stop_token stop,
    WhisperModelDownloader::Config config)
{
    return QtConcurrent::run(whisperPool(), [=, config = std::move(config)]() mutable {
        return WhisperResult<std::shared_ptr<WhisperRecognizer>>::capture(
            [&] { return load(modelName, folder, timeLimit, stop, std::move(config)); });
    });
}
