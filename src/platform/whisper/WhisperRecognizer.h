#pragma once

#include "WhisperModel.h"
#include "WhisperModelDownloader.h"
#include "WhisperResult.h"
#include "WhisperSegment.h"
#include "WhisperTokenSampler.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

class WhisperMelFrontEnd;

// What one decoding of a window gave, as the fallback judges it.
struct WhisperDecodeAttempt {
    float offset = 0.0f;  // start of the window in seconds
    float temperature = 0.0f;
    float compressionRatio = 0.0f;  // bytes of the text over bytes of its zlib stream
    float avgLogProb = 0.0f;  // over the sampled tokens and the end of text
    // Above temperature 0: that of each sample drawn (the best one kept); else the one decoding's.
    std::vector<float> sampleAvgLogProbs;
    float noSpeechProb = 0.0f;
    bool budgetExhausted = false;  // the token budget ran out before the end of text
    bool accepted = false;  // the result kept for the window (the last attempt when none passes)
    std::vector<int> tokens;  // sampled after the prompt
};

struct WhisperTranscribeOptions {
    // Position in the model's language tokens (0 is English; WhisperLanguages.h maps codes), or
    // -1: detect it from the first window with speech and decode every later window in it. An
    // English-only model ignores it and transcribes English.
    int languageIndex = 0;
    bool translate = false;
    WhisperTokenSampler::Options sampling;
    // A window is silence (no segments, no retry) only when its no-speech probability exceeds
    // noSpeechThreshold and its average log-probability is below logProbThreshold.
    float noSpeechThreshold = 0.6f;
    float logProbThreshold = -1.0f;
    // Fallback: a window whose result looks degenerate (text that compresses better than
    // compressionRatioThreshold, an average log-probability below logProbThreshold, or the
    // token budget used up without an end) and is not silence is decoded again at the next
    // temperature: bestOf samples are drawn from the softmax, with generators seeded from seed,
    // the window's position and the sample, and the one with the highest average
    // log-probability is judged. The first result that passes is kept, else the last. The first
    // temperature is normally 0 (greedy, one decoding).
    std::vector<float> temperatures{0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    float compressionRatioThreshold = 2.4f;
    int bestOf = 5;
    uint64_t seed = 0;
    // Called after every decoding of a window (diagnostics); on the transcribing thread.
    std::function<void(const WhisperDecodeAttempt&)> onAttempt;
    // Sampled tokens per 30-s window; 0 means the reference's n_text_ctx / 2.
    int maxTokensPerWindow = 0;
    std::stop_token stop;  // checked between tokens; throws WhisperError(Cancelled)
};

// A language as detected from the audio: its index in the model's language tokens and its
// probability among the language tokens only.
struct WhisperLanguageGuess {
    int index = 0;
    float probability = 1.0f;
};

// The result of transcribeWithLanguage(): the segments and the language they were decoded in.
struct WhisperTranscription {
    std::vector<WhisperSegment> segments;
    // The language used for the windows with speech (the asked one, or the one detected on the
    // first window with speech; 0 for an English-only model).
    int languageIndex = 0;
    // Its detection probability (1 when the language was given or the model is English-only).
    float languageProbability = 1.0f;
    // False only when detection was asked for and no window had speech: languageIndex is then
    // the guess from the last window (0 with no audio at all), and a caller keeping one language
    // for a longer recording should detect again on later audio.
    bool languageSettled = true;
};

// The on-device Whisper recogniser: a loaded model plus transcription with timestamps, greedy
// first and, for a window whose result looks degenerate, again at rising temperatures.
// transcribe() is const and one recogniser serves overlapping transcriptions from several
// threads: each takes a workspace of its own (the encoder's and decoder's buffers, the
// cross-attention keys and values, the log-mel) for as long as it runs, and gives it back for
// the next. The recogniser keeps as many as have run at once (one for one transcription at a
// time), so a chunk after the first allocates nothing and touches no new memory.
//
// From a coroutine on the main thread:
//   std::stop_source stop;   // request_stop() when the load's time limit or owner says so
//   auto loaded = co_await WhisperRecognizer::loadAsync("openai_whisper-tiny", folder, 300s, stop.get_token());
//   if (!loaded.ok()) ... loaded.error()->what() ...
//   auto segments = co_await recognizer->transcribeAsync(std::move(samples));
// Segment times count from the first sample passed in; text is UTF-8 with Whisper's leading
// space (trim it); avgLogProb is the mean log-probability of the segment's tokens.
class WhisperRecognizer : public std::enable_shared_from_this<WhisperRecognizer> {
public:
    explicit WhisperRecognizer(std::shared_ptr<const WhisperModel> model);
    ~WhisperRecognizer();

    // Blocking (call it off the main thread): finds the named model in the folder, downloads
    // it when missing, verifies its pinned size and SHA-256, parses it and warms it up.
    // Throws WhisperError (TimedOut after timeLimit, Cancelled when stop is requested,
    // Unavailable when OpenBLAS cannot be opened: nothing is downloaded or run then).
    static std::shared_ptr<WhisperRecognizer> load(const QString& modelName, const QString& folder,
                                                   std::chrono::milliseconds timeLimit, std::stop_token stop = {},
                                                   WhisperModelDownloader::Config config = {});
    // load() on a pool thread; the future always finishes with a value or an error (never an
    // exception, never cancelled), so a coroutine can simply await it.
    static QFuture<WhisperResult<std::shared_ptr<WhisperRecognizer>>> loadAsync(const QString& modelName, const QString& folder,
                                                                 std::chrono::milliseconds timeLimit,
                                                                 std::stop_token stop = {},
                                                                 WhisperModelDownloader::Config config = {});

    // 16 kHz mono samples in, segments out with times from the first sample. Throws WhisperError.
    std::vector<WhisperSegment> transcribe(std::span<const float> samples,
                                           const WhisperTranscribeOptions& options = {}) const;
    // transcribe() on a pool thread; the recogniser stays alive until it has finished.
    QFuture<WhisperResult<std::vector<WhisperSegment>>> transcribeAsync(std::vector<float> samples,
                                                         WhisperTranscribeOptions options = {}) const;
    // transcribe() that also says which language it used (see WhisperTranscription); the way to
    // learn the detected language when options.languageIndex is -1.
    WhisperTranscription transcribeWithLanguage(std::span<const float> samples,
                                                const WhisperTranscribeOptions& options = {}) const;
    QFuture<WhisperResult<WhisperTranscription>> transcribeWithLanguageAsync(std::vector<float> samples,
                                                                             WhisperTranscribeOptions options = {}) const;

    // The spoken language of the first 30-s window of 16 kHz mono samples: the decoder run on
    // start-of-transcript, its softmax taken over the language tokens only. An English-only
    // model answers English with probability 1 without running. Blocking; throws WhisperError
    // (Cancelled when stop is requested, InvalidInput for samples that are not finite).
    WhisperLanguageGuess detectLanguage(std::span<const float> samples16k, std::stop_token stop = {}) const;

    const WhisperModel& model() const { return *m_model; }

    // Cuts one window's sampled tokens into segments at timestamp pairs (the reference's
    // rules). offset: start of the window in seconds; windowSeconds: audio in the window.
    // ranOutOfAudio: decoding stopped at a timestamp past the audio (not among the tokens);
    // text after the last complete pair is then carried to the next window, or dropped when
    // no pair is complete, never stretched to the end. Returns the segments and, through
    // consumedSeconds, how far the next window starts.
    static std::vector<WhisperSegment> assembleSegments(const WhisperVocabulary& vocabulary, std::span<const int> tokens,
                                                        std::span<const float> logProbs, float offset,
                                                        float windowSeconds, float* consumedSeconds,
                                                        bool ranOutOfAudio = false);

    // The fallback's decision for one attempt (silence is never retried).
    static bool needsFallback(const WhisperDecodeAttempt& attempt, const WhisperTranscribeOptions& options);
    // The silence rule for a window: no-speech probability above its threshold and average
    // log-probability below its threshold.
    static bool isSilence(float noSpeechProb, float avgLogProb, const WhisperTranscribeOptions& options);
    // Length of the UTF-8 text over the length of its zlib stream (default level); 0 for "".
    static float compressionRatio(const std::string& text);

    // Workspaces kept for the next transcription (none is in use by one that runs now).
    size_t idleWorkspaceCount() const;

private:
    struct Workspace;
    class WorkspaceLease;

    std::shared_ptr<const WhisperModel> m_model;
    std::unique_ptr<WhisperMelFrontEnd> m_frontEnd;
    mutable std::mutex m_workspacesMutex;
    mutable std::vector<std::unique_ptr<Workspace>> m_idleWorkspaces;
};
