#pragma once

#include "WhisperModel.h"
#include "WhisperModelDownloader.h"
#include "WhisperResult.h"
#include "WhisperSegment.h"
#include "WhisperTokenSampler.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

class WhisperMelFrontEnd;

struct WhisperTranscribeOptions {
    int languageIndex = 0;  // position in the model's language tokens; 0 is English
    bool translate = false;
    WhisperTokenSampler::Options sampling;
    // A window whose no-speech probability exceeds the threshold while its average
    // log-probability is below logProbThreshold is taken as silence (no segments).
    float noSpeechThreshold = 0.6f;
    float logProbThreshold = -1.0f;
    // Sampled tokens per 30-s window; 0 means the reference's n_text_ctx / 2.
    int maxTokensPerWindow = 0;
    std::stop_token stop;  // checked between tokens; throws WhisperError(Cancelled)
};

// The on-device Whisper recogniser: a loaded model plus greedy transcription with timestamps.
// transcribe() is const and keeps all its state on its own stack and heap, so one recogniser
// serves overlapping transcriptions from several threads.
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
    // Throws WhisperError (TimedOut after timeLimit, Cancelled when stop is requested).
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

    const WhisperModel& model() const { return *m_model; }

    // Cuts one window's sampled tokens into segments at timestamp pairs (the reference's
    // rules). offset: start of the window in seconds; windowSeconds: audio in the window.
    // Returns the segments and, through consumedSeconds, how far the next window starts.
    static std::vector<WhisperSegment> assembleSegments(const WhisperVocabulary& vocabulary, std::span<const int> tokens,
                                                        std::span<const float> logProbs, float offset,
                                                        float windowSeconds, float* consumedSeconds);

private:
    std::shared_ptr<const WhisperModel> m_model;
    std::unique_ptr<WhisperMelFrontEnd> m_frontEnd;
};
