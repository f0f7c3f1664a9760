#pragma once

#include "speech/WhisperSpeechService.h"

#include <QPromise>
#include <QFuture>

#include <memory>
#include <vector>

// A Whisper engine for tests: loads give a tiny real recogniser (or what the test says), and
// each transcription waits until the test answers it, so the test sees every chunk and decides
// when and with what it finishes.
class FakeWhisperEngine {
public:
    struct Call {
        std::vector<float> samples;
        int languageIndex = 0;  // as asked: -1 for detection
        std::shared_ptr<QPromise<WhisperResult<WhisperTranscription>>> promise;
        bool answered = false;
    };

    // What the next loads give: nothing set means a recogniser at once.
    std::optional<WhisperError> loadFailure;
    bool loadWaitsForStop = false;  // the load ends (Cancelled) only when its stop is requested
    bool holdLoads = false;  // loads end only at releaseLoads()
    int loads = 0;
    std::vector<std::shared_ptr<Call>> calls;

    // The model loads give a recogniser of (a tiny random one unless set before the first load).
    void useModel(std::vector<uint8_t> bytes) { m_modelBytes = std::move(bytes); }
    WhisperSpeechService::Engine engine();
    WhisperSpeechService::Config config();

    // Ends the held loads with a recogniser.
    void releaseLoads();
    // Answers in the language asked (English when detection was asked for).
    void answer(std::size_t call, WhisperSpeechService::Segments segments);
    // Answers as a detection would: in `language`, settled when a window had speech.
    void answerDetected(std::size_t call, WhisperSpeechService::Segments segments, int language, bool settled = true);
    void fail(std::size_t call, const WhisperError& error);
    std::size_t unanswered() const;

    static WhisperSegment segment(float start, float end, const char* text, float avgLogProb = 0.0f);

private:
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> m_stopCallbacks;
    std::shared_ptr<WhisperRecognizer> recognizer();
    std::shared_ptr<WhisperRecognizer> m_recognizer;
    std::vector<uint8_t> m_modelBytes;
    std::vector<std::shared_ptr<QPromise<WhisperResult<std::shared_ptr<WhisperRecognizer>>>>> m_heldLoads;
};

// A mono float buffer at 16 kHz of n samples, all `value`.
AudioBufferPtr constantBuffer(std::size_t n, float value = 0.01f, double rate = 16000.0, int channels = 1);
