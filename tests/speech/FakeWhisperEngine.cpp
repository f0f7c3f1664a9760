/*
 * A scripted Whisper engine for tests. engine() hands the speech service two lambdas that capture
 * this object, so the fake must outlive every service that runs them. A load finishes in one of
 * three ways: at once, with the cached recogniser or the set failure; later, when releaseLoads()
 * is called; or when its stop token is requested. A transcription is stored in calls with a
 * started promise, and its future stays pending until the test settles that call by index through
 * answer, answerDetected or fail.
 */
#include "FakeWhisperEngine.h"

#include "WhisperTestModels.h"

// Builds the recogniser on first use and returns the same shared instance to every later load.
// Bytes passed to useModel after that first build are never parsed. With no bytes set, a random
// tiny model from the test model helpers is parsed instead.
std::shared_ptr<WhisperRecognizer> FakeWhisperEngine::recognizer()
{
    if (!m_recognizer) {
        const auto bytes = m_modelBytes.empty() ? WhisperTestModels::randomModel(WhisperTestModels::tinyHyperParameters(0, 8, 1))
                                                : m_modelBytes;
        m_recognizer = std::make_shared<WhisperRecognizer>(WhisperModel::parse(bytes.data(), bytes.size()));
    }
    return m_recognizer;
}

WhisperSpeechService::Engine FakeWhisperEngine::engine()
{
    WhisperSpeechService::Engine e;
    using LoadResult = WhisperResult<std::shared_ptr<WhisperRecognizer>>;
    // The modes are checked in a fixed order: loadWaitsForStop wins over holdLoads, which wins
    // over loadFailure. Every call counts in loads, including held and cancelled ones.
    e.load = [this](const QString&, std::chrono::milliseconds, std::stop_token stop) {
        ++loads;
        if (loadWaitsForStop) {
            auto promise = std::make_shared<QPromise<LoadResult>>();
            promise->start();
            auto future = promise->future();
            // The stop_callback is kept in m_stopCallbacks because destroying it would deregister
            // it. If stop was already requested, the callback runs inside this constructor, so the
            // returned future is already finished with the Cancelled error.
            m_stopCallbacks.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(
                stop, std::function<void()>([promise] {
                    promise->addResult(LoadResult(WhisperError(WhisperError::Kind::Cancelled, "Whisper load was cancelled")));
                    promise->finish();
                })));
            return future;
        }
        if (holdLoads) {
            auto promise = std::make_shared<QPromise<LoadResult>>();
            promise->start();
            m_heldLoads.push_back(promise);
            return promise->future();
        }
        if (loadFailure)
            return QtFuture::makeReadyFuture(LoadResult(*loadFailure));
        return QtFuture::makeReadyFuture(LoadResult(recognizer()));
    };
    // The recogniser and stop token are ignored. The samples and the asked language are kept so
    // the test can inspect each chunk, and the returned future stays pending until the test
    // settles this call.
    e.transcribe = [this](const WhisperSpeechService::RecognizerPtr&, std::vector<float> samples, int languageIndex,
                          std::stop_token) {
        auto call = std::make_shared<Call>();
        call->samples = std::move(samples);
        call->languageIndex = languageIndex;
        call->promise = std::make_shared<QPromise<WhisperResult<WhisperTranscription>>>();
        call->promise->start();
        calls.push_back(call);
        return call->promise->future();
    };
    return e;
}

WhisperSpeechService::Config FakeWhisperEngine::config()
{
    WhisperSpeechService::Config c;
    c.modelFolder = QStringLiteral("/nonexistent/whisper-models");
    c.engine = engine();
    return c;
}

void FakeWhisperEngine::releaseLoads()
{
    for (const auto& promise : m_heldLoads) {
        promise->addResult(WhisperResult<std::shared_ptr<WhisperRecognizer>>(recognizer()));
        promise->finish();
    }
    m_heldLoads.clear();
}

void FakeWhisperEngine::answer(std::size_t call, WhisperSpeechService::Segments segments)
{
    // A detection request carries -1, which std::max turns into index 0; any asked index of 0 or
    // more is answered unchanged and marked settled.
    const int asked = calls.at(call)->languageIndex;
    answerDetected(call, std::move(segments), std::max(asked, 0), true);
}

void FakeWhisperEngine::answerDetected(std::size_t call, WhisperSpeechService::Segments segments, int language, bool settled)
{
    // calls.at throws std::out_of_range for an index past the recorded calls. Setting answered
    // lets unanswered() skip this call from now on.
    auto& c = *calls.at(call);
    WhisperTranscription t;
    t.segments = std::move(segments);
    t.languageIndex = language;
    t.languageSettled = settled;
    c.promise->addResult(WhisperResult<WhisperTranscription>(std::move(t)));
    c.promise->finish();
    c.answered = true;
}

void FakeWhisperEngine::fail(std::size_t call, const WhisperError& error)
{
    auto& c = *calls.at(call);
    c.promise->addResult(WhisperResult<WhisperTranscription>(error));
    c.promise->finish();
    c.answered = true;
}

std::size_t FakeWhisperEngine::unanswered() const
{
    std::size_t n = 0;
    for (const auto& c : calls)
        n += c->answered ? 0 : 1;
    return n;
}

WhisperSegment FakeWhisperEngine::segment(float start, float end, const char* text, float avgLogProb)
{
    WhisperSegment s;
    s.start = start;
    s.end = end;
    s.text = text;
    s.avgLogProb = avgLogProb;
    return s;
}

// Makes `channels` planes, each holding n copies of value, so every channel of the buffer is
// identical.
AudioBufferPtr constantBuffer(std::size_t n, float value, double rate, int channels)
{
    std::vector<std::vector<float>> planes(std::size_t(channels), std::vector<float>(n, value));
    return AudioBuffer::fromPlanes(rate, planes);
}
