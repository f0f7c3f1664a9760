#include "FakeWhisperEngine.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "WhisperTestModels.h"

#include "speech/WhisperSpeechService.h"

#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Seg = FakeWhisperEngine;

namespace {

class WhisperSpeechServiceTest : public ::testing::Test {
protected:
    void SetUp() override { service = std::make_unique<WhisperSpeechService>(fake.config()); }

    // Every stream ends, at the latest when the service goes; its reader must see that end.
    void TearDown() override
    {
        service.reset();
        for (const auto& c : collectors)
            EXPECT_TRUE(waitUntil([&] { return c->ended; }));
    }

    std::shared_ptr<StreamCollector> track(TranscriptSegmentStream stream)
    {
        collectors.push_back(collect(std::move(stream)));
        return collectors.back();
    }

    std::shared_ptr<StreamCollector> start()
    {
        return track(runTask(service->startTranscription(meeting, {QStringLiteral("Weekly")})));
    }

    // Appends n microphone samples in capture-sized buffers.
    void appendMic(std::size_t n, float value = 0.01f)
    {
        while (n > 0) {
            const std::size_t step = std::min<std::size_t>(n, 4096);
            service->appendAudioBuffer(constantBuffer(step, value));
            n -= step;
        }
    }

    bool callsReach(std::size_t n)
    {
        return waitUntil([&] { return fake.calls.size() >= n; }, 5000);
    }

    FakeWhisperEngine fake;
    std::unique_ptr<WhisperSpeechService> service;
    QUuid meeting = QUuid::createUuid();
    std::vector<std::shared_ptr<StreamCollector>> collectors;
};

}  // namespace

TEST_F(WhisperSpeechServiceTest, ChunksAtTheThresholdAndPutSegmentsOnTheSourceTimeLine)
{
    auto stream = start();
    QSignalSpy volatileTexts(service.get(), &SpeechServiceProtocol::volatileTextChanged);

    appendMic(79999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(service->pendingSampleCount(), 79999u);

    appendMic(1);
    ASSERT_TRUE(callsReach(1));
    EXPECT_EQ(fake.calls[0]->samples.size(), 80000u);
    EXPECT_EQ(service->pendingSampleCount(), 8000u);

    // While the chunk is in work the pending samples grow past the threshold without a second task.
    appendMic(80000);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(service->pendingSampleCount(), 88000u);

    fake.answer(0, {Seg::segment(0.4f, 1.2f, " Hello world", -0.25f), Seg::segment(1.4f, 2.0f, "  \n ", 0.0f),
                    Seg::segment(4.6f, 5.0f, " end", 0.5f)});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1 && service->volatileText() == "end"; }));
    EXPECT_EQ(stream->segments[0].text, "Hello world");
    EXPECT_DOUBLE_EQ(stream->segments[0].startTime, 0.4f);
    EXPECT_DOUBLE_EQ(stream->segments[0].confidence, 0.75);
    EXPECT_EQ(stream->segments[0].speaker, QStringLiteral("You"));  // the microphone is the user
    // Each delivered segment's text shows while the chunk is delivered; " end" reaches into the
    // chunk's last half second, where a word may be cut: it is held back, shown as not final.
    QStringList shown;
    for (const auto& args : volatileTexts)
        shown << args.at(0).toString();
    EXPECT_EQ(shown, (QStringList{"Hello world", "end"}));

    // The first append after the task has ended cuts everything pending. That chunk begins 4.5 s
    // into the source (the kept half second), so its times are shifted by 4.5 s; it hears " end"
    // whole and delivers it now, once.
    appendMic(1);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(fake.calls[1]->samples.size(), 88001u);
    fake.answer(1, {Seg::segment(0.1f, 0.5f, " end", 0.5f), Seg::segment(1.0f, 2.0f, " next", -3.0f)});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 3; }));
    EXPECT_EQ(stream->segments[1].text, "end");
    EXPECT_NEAR(stream->segments[1].startTime, 4.6, 1e-6);
    EXPECT_DOUBLE_EQ(stream->segments[1].confidence, 1.0);
    EXPECT_EQ(stream->segments[2].text, "next");
    EXPECT_NEAR(stream->segments[2].startTime, 5.5, 1e-6);
    EXPECT_NEAR(stream->segments[2].endTime, 6.5, 1e-6);
    EXPECT_DOUBLE_EQ(stream->segments[2].confidence, 0.0);
    EXPECT_EQ(service->volatileText(), "");

    const auto current = service->currentTranscript();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->meetingID, meeting);
    EXPECT_EQ(current->segments, service->transcriptSegments());
    EXPECT_NE(service->currentTranscript()->id, current->id);  // a fresh identifier at every call
}

TEST_F(WhisperSpeechServiceTest, StopLetsTheChunkInWorkFinishThenRecognisesTheRest)
{
    auto stream = start();
    service->appendAudioBuffer(constantBuffer(90000));
    ASSERT_TRUE(callsReach(1));
    appendMic(4000);  // pending: 8000 kept + 4000 = 12000, from sample 82000

    std::optional<Transcript> transcript;
    bool stopped = false;
    auto stop = [&]() -> QCoro::Task<> {
        transcript = co_await service->stopTranscription();
        stopped = true;
    };
    stop();
    QCoreApplication::processEvents();
    // The stop waits for the chunk in work instead of cancelling it, and cuts nothing meanwhile.
    EXPECT_EQ(fake.calls.size(), 1u);
    appendMic(3000);  // still part of the stretch being stopped
    fake.answer(0, {Seg::segment(0.0f, 4.0f, " first", -0.1f)});

    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(fake.calls[1]->samples.size(), 15000u);
    fake.answer(1, {Seg::segment(0.6f, 0.8f, " last", 0.0f)});
    ASSERT_TRUE(waitUntil([&] { return stopped; }));

    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->segments.size(), 2u);
    EXPECT_EQ(transcript->segments[0].text, "first");
    EXPECT_EQ(transcript->segments[1].text, "last");
    EXPECT_NEAR(transcript->segments[1].startTime, 82000 / 16000.0 + 0.6, 1e-6);
    EXPECT_EQ(transcript->meetingID, meeting);
    ASSERT_TRUE(waitUntil([&] { return stream->ended; }));
    EXPECT_EQ(stream->segments.size(), 2u);

    EXPECT_FALSE(service->isTranscribing());
    EXPECT_EQ(service->pendingSampleCount(), 0u);
    EXPECT_FALSE(service->currentTranscript());
    // After the reset, microphone audio is ignored.
    appendMic(90000);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(service->pendingSampleCount(), 0u);
}

TEST_F(WhisperSpeechServiceTest, AStopWithOnlyTheKeptHalfSecondOrNothingPendingRecognisesNothingMore)
{
    auto stream = start();
    EXPECT_FALSE(service->currentTranscript());  // running, nothing recognised yet
    appendMic(80000);
    ASSERT_TRUE(callsReach(1));
    fake.answer(0, {Seg::segment(3.6f, 3.9f, " tail", 0.0f)});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1; }));
    EXPECT_EQ(service->pendingSampleCount(), 8000u);

    // The 8000 kept samples were recognised with the chunk, and nothing there was held back:
    // recognising them again would only repeat what was heard.
    const auto transcript = runTask(service->stopTranscription());
    EXPECT_EQ(fake.calls.size(), 1u);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->segments.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));

    // Started and stopped without a word: no transcript.
    start();
    EXPECT_FALSE(runTask(service->stopTranscription()));
}

TEST_F(WhisperSpeechServiceTest, SystemAudioIsCollectedAlwaysAndStartsAfreshAtItsStart)
{
    // Before its start, system audio piles up and may even be cut into a chunk.
    service->appendSystemAudioBuffer(constantBuffer(5000));
    EXPECT_EQ(service->pendingSystemSampleCount(), 5000u);
    auto mic = start();
    auto system = track(runTask(service->startSystemTranscription(meeting)));
    EXPECT_EQ(fake.loads, 1);  // the second start loads nothing
    EXPECT_EQ(service->pendingSystemSampleCount(), 0u);

    for (int i = 0; i < 20; ++i)
        service->appendSystemAudioBuffer(constantBuffer(4000));
    ASSERT_TRUE(callsReach(1));
    fake.answer(0, {Seg::segment(1.0f, 2.0f, " remote", -0.5f)});
    ASSERT_TRUE(waitUntil([&] { return system->segments.size() == 1; }));
    EXPECT_DOUBLE_EQ(system->segments[0].startTime, 1.0);
    EXPECT_FALSE(system->segments[0].speaker);  // the other side waits for diarization
    EXPECT_TRUE(mic->segments.empty());
    EXPECT_EQ(service->volatileText(), "");  // system segments never show as volatile text

    runTask(service->stopSystemTranscription());
    EXPECT_TRUE(waitUntil([&] { return system->ended; }));
    EXPECT_FALSE(mic->ended);
    EXPECT_TRUE(service->isTranscribing());
    ASSERT_TRUE(service->currentTranscript());
    EXPECT_EQ(service->currentTranscript()->segments.size(), 1u);
    runTask(service->stopTranscription());
    EXPECT_TRUE(waitUntil([&] { return mic->ended; }));
}

TEST_F(WhisperSpeechServiceTest, AFailedChunkIsPublishedAndLaterChunksGoOn)
{
    auto stream = start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(1));
    fake.fail(0, WhisperError(WhisperError::Kind::InvalidInput, "Whisper input holds samples that are not finite"));
    ASSERT_TRUE(waitUntil([&] { return service->error().has_value(); }));
    EXPECT_EQ(service->error()->description(),
              "Transcription failed: Whisper: Whisper input holds samples that are not finite");

    service->appendAudioBuffer(constantBuffer(72000));  // with the kept 8000: a chunk, nothing left over
    ASSERT_TRUE(callsReach(2));
    fake.answer(1, {Seg::segment(1.0f, 2.0f, " fine", 0.0f)});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1; }));

    // The stop keeps the error; the next start clears it.
    runTask(service->stopTranscription());
    EXPECT_TRUE(service->error().has_value());
    start();
    EXPECT_FALSE(service->error().has_value());
}

TEST_F(WhisperSpeechServiceTest, BuffersAreTakenAt16kHzMonoOrResampledOrRefused)
{
    start();
    // 48 kHz stereo: resampled to a third as many samples (a few stay in the filter).
    for (int i = 0; i < 10; ++i)
        service->appendAudioBuffer(constantBuffer(4800, 0.1f, 48000.0, 2));
    EXPECT_GT(service->pendingSampleCount(), 15000u);
    EXPECT_LE(service->pendingSampleCount(), 16000u);

    // 16 kHz stereo: channel 0 as it is.
    const std::size_t before = service->pendingSampleCount();
    service->appendAudioBuffer(AudioBuffer::fromPlanes(16000.0, {std::vector<float>(100, 0.5f), std::vector<float>(100, -1.0f)}));
    EXPECT_EQ(service->pendingSampleCount(), before + 100);

    // Integer samples add nothing; their level is 0.
    auto int16 = AudioBuffer::create(AudioFormat{16000, 1, AudioFormat::SampleType::Int16, true}, 1000);
    int16->setFrameLength(1000);
    service->appendAudioBuffer(int16);
    EXPECT_EQ(service->pendingSampleCount(), before + 100);
    service->updateAudioLevel(constantBuffer(1000, 0.05f));
    EXPECT_NEAR(service->audioLevel(), 0.7f, 1e-5);
    service->updateAudioLevel(int16);
    EXPECT_EQ(service->audioLevel(), 0.0f);

    // A rate no resampler takes is refused with one published error, not read as 16 kHz.
    QSignalSpy errors(service.get(), &SpeechServiceProtocol::errorChanged);
    service->appendAudioBuffer(constantBuffer(1000, 0.1f, 22050.5));
    service->appendAudioBuffer(constantBuffer(1000, 0.1f, 22050.5));
    EXPECT_EQ(service->pendingSampleCount(), before + 100);
    EXPECT_EQ(errors.size(), 1);
    ASSERT_TRUE(service->error());
    EXPECT_TRUE(service->error()->detail().startsWith("Whisper: audio in the format"));
}

TEST(WhisperSpeechService, ConfidenceFollowsTheAverageLogProbability)
{
    struct Case {
        float avgLogProb;
        double confidence;
    };
    for (const Case& c : {Case{-0.25f, 0.75}, Case{0.5f, 1.0}, Case{-3.0f, 0.0}, Case{0.0f, 1.0}, Case{-1.0f, 0.0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 1.0}})
        EXPECT_DOUBLE_EQ(WhisperSpeechService::confidenceFor(c.avgLogProb), c.confidence) << c.avgLogProb;
}

TEST_F(WhisperSpeechServiceTest, ModelLoadFailuresAreEngineUnavailableAndCanBeRetried)
{
    LogCapture log;
    fake.loadFailure = WhisperError(WhisperError::Kind::Download, "Whisper model download failed: HTTP 404");
    try {
        runTask(service->startTranscription(meeting, {}));
        FAIL() << "the start should fail";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.description(),
                  "Transcription engine unavailable: Whisper failed to initialize: Whisper model download failed: HTTP 404");
    }
    EXPECT_FALSE(service->isModelLoading());
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(service->isTranscribing());
    EXPECT_TRUE(log.messages("WhisperSpeechService", QtCriticalMsg)
                    .contains("Whisper initialization failed: Whisper model download failed: HTTP 404"));

    fake.loadFailure.reset();
    runTask(service->loadModel());
    EXPECT_EQ(fake.loads, 2);
    EXPECT_TRUE(service->isModelLoaded());
    EXPECT_FALSE(service->isModelLoading());
    EXPECT_TRUE(log.messages("WhisperSpeechService", QtInfoMsg).contains("Whisper model loaded successfully"));
    runTask(service->loadModel());  // loaded: nothing more
    EXPECT_EQ(fake.loads, 2);
}

TEST_F(WhisperSpeechServiceTest, ALoadThatOutlastsItsTimeLimitIsCancelledAndACallMeanwhileSharesItsOutcome)
{
    LogCapture log;
    fake.loadWaitsForStop = true;
    auto config = fake.config();
    config.modelLoadTimeout = std::chrono::milliseconds(200);
    service = std::make_unique<WhisperSpeechService>(config);

    std::optional<SpeechError> first, second;
    int done = 0;
    auto load = [&](std::optional<SpeechError>& into) -> QCoro::Task<> {
        try {
            co_await service->loadModel();
        } catch (const SpeechError& e) {
            into = e;
        }
        ++done;
    };
    load(first);
    EXPECT_TRUE(service->isModelLoading());
    // A second caller (a meeting start during the launch's preload) waits for the same load.
    load(second);
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, 5000));
    EXPECT_EQ(fake.loads, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind(), SpeechError::Kind::engineUnavailable);
    EXPECT_EQ(first->detail(), "Whisper model download timed out. Check your internet connection and try again.");
    EXPECT_EQ(*second, *first);
    EXPECT_FALSE(service->isModelLoading());
    EXPECT_TRUE(log.messages("WhisperSpeechService", QtCriticalMsg).contains("Whisper model load timed out after 0s"));
}

TEST_F(WhisperSpeechServiceTest, ADroppedServiceEndsItsStreamsAndItsChunkPublishesNothing)
{
    auto stream = start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(1));
    service.reset();
    EXPECT_TRUE(stream->ended || waitUntil([&] { return stream->ended; }));
    fake.answer(0, {Seg::segment(1.0f, 2.0f, " late", 0.0f)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(stream->segments.empty());
}

// Where a word is cut by a chunk's end it is recognised whole, once: the segments reaching into
// the kept half second wait for the next chunk, which begins where they begin; a repetition of
// what was delivered already (the overlap heard again) is dropped.
TEST_F(WhisperSpeechServiceTest, AChunkEdgeNeitherRepeatsNorLosesWords)
{
    auto stream = start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(1));
    // Chunk [0, 5): "cu" at 4.2 s runs into the last half second.
    fake.answer(0, {Seg::segment(0.5f, 1.0f, " a"), Seg::segment(3.0f, 4.0f, " b"), Seg::segment(4.2f, 5.0f, " cu")});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 2; }));
    // The next chunk starts at 4.2 s: 0.3 s put back before the kept half second.
    EXPECT_EQ(service->pendingSampleCount(), 8000u + 4800u);
    appendMic(80000 - 12800);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(fake.calls[1]->samples.size(), 80000u);
    // Chunk [4.2, 9.2): the whole word, then a long segment into the chunk's end that begins too
    // early to be held back.
    fake.answer(1, {Seg::segment(0.0f, 0.9f, " cut word"), Seg::segment(1.5f, 5.0f, " long sentence")});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 4; }));
    appendMic(80000 - 8000);
    ASSERT_TRUE(callsReach(3));
    // Chunk [8.7, 13.7) hears the end of the long sentence again, then something new.
    fake.answer(2, {Seg::segment(0.0f, 0.4f, " sentence"), Seg::segment(0.7f, 1.5f, " new")});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 5; }));

    QStringList texts;
    for (const auto& seg : stream->segments)
        texts << seg.text;
    EXPECT_EQ(texts, (QStringList{"a", "b", "cut word", "long sentence", "new"}));
    EXPECT_NEAR(stream->segments[2].startTime, 4.2, 1e-4);
    EXPECT_NEAR(stream->segments[2].endTime, 5.1, 1e-4);
    EXPECT_NEAR(stream->segments[4].startTime, 9.4, 1e-4);

    // A word held back at the stop is recognised and delivered with the rest.
    appendMic(80000 - 8000);
    ASSERT_TRUE(callsReach(4));
    fake.answer(3, {Seg::segment(4.6f, 5.0f, " last")});
    ASSERT_TRUE(waitUntil([&] { return service->volatileText() == "last"; }));
    std::optional<Transcript> transcript;
    auto stop = [&]() -> QCoro::Task<> { transcript = co_await service->stopTranscription(); };
    stop();
    ASSERT_TRUE(callsReach(5));
    fake.answer(4, {Seg::segment(0.0f, 0.4f, " last")});
    ASSERT_TRUE(waitUntil([&] { return transcript.has_value(); }));
    EXPECT_EQ(transcript->segments.back().text, "last");
    EXPECT_EQ(std::count_if(transcript->segments.begin(), transcript->segments.end(),
                            [](const TranscriptSegment& s) { return s.text == "last"; }), 1);
}

// Buffers handed over with a start time lie there: the line of the caller (the meeting), not the
// back-end's own count. A short gap is silence, a long one starts a stretch recognised on its own,
// and audio for a stretch already there is not added twice.
TEST_F(WhisperSpeechServiceTest, StampedBuffersLieOnTheirTimeLine)
{
    auto stream = start();
    auto stamped = [&](double at, std::size_t n) {
        service->appendAudioBuffer(constantBuffer(n), AudioTime{std::llround(at * 16000), 16000});
    };
    stamped(10.0, 40000);
    stamped(12.5, 20000);  // back to back
    stamped(13.5, 8000);  // overlaps the last 0.25 s: only the new 0.25 s is kept
    stamped(14.3, 12000);  // 0.3 s later: silence fills the gap
    // 40000 + 20000 + 4000 + 4800 of silence + 12000
    ASSERT_TRUE(callsReach(1));
    ASSERT_EQ(fake.calls[0]->samples.size(), 80800u);
    EXPECT_FLOAT_EQ(fake.calls[0]->samples[64000 + 100], 0.0f);  // the gap's silence
    fake.answer(0, {Seg::segment(0.4f, 1.2f, " first")});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1; }));
    EXPECT_NEAR(stream->segments[0].startTime, 10.4, 1e-4);

    // 30 s later: a new stretch. The one before (only its kept half second) needs nothing more;
    // the new one is recognised from its own start.
    stamped(45.0, 80000);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(fake.calls[1]->samples.size(), 80000u);
    fake.answer(1, {Seg::segment(2.0f, 2.5f, " later")});
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 2; }));
    EXPECT_NEAR(stream->segments[1].startTime, 47.0, 1e-4);
}

namespace {

// Sets the app's locale for the scope (the user's language).
struct LocaleScope {
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved = QLocale();
};

}  // namespace

// The language is the user's when the model knows it; otherwise the first window with speech
// decides and the meeting keeps it across its pauses; the transcript records it. (The model
// knows the 99 languages of the published ones; Greenlandic is not among them.)
TEST_F(WhisperSpeechServiceTest, TheMeetingsLanguageIsTheUsersOrDetectedOnceAndKept)
{
    fake.useModel(WhisperTestModels::languageModel(0));
    auto settle = [&] { return waitUntil([&] { return !service->isRecognizingChunk(); }); };
    {
        LocaleScope chinese(QLocale(QLocale::Chinese, QLocale::China));
        auto stream = start();
        appendMic(80000);
        ASSERT_TRUE(callsReach(1));
        EXPECT_EQ(fake.calls[0]->languageIndex, 1);
        fake.answer(0, {Seg::segment(1.0f, 2.0f, " ni hao")});
        ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1; }));
        const auto transcript = runTask(service->stopTranscription());
        ASSERT_TRUE(transcript);
        EXPECT_EQ(transcript->language, "zh");
    }

    LocaleScope greenlandic(QLocale(QLocale::Kalaallisut, QLocale::Greenland));
    meeting = QUuid::createUuid();
    auto stream = start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(fake.calls[1]->languageIndex, -1);  // detect
    // A window without speech settles nothing: the next one is asked to detect again.
    fake.answerDetected(1, {}, 2, false);
    ASSERT_TRUE(settle());
    appendMic(72000);
    ASSERT_TRUE(callsReach(3));
    EXPECT_EQ(fake.calls[2]->languageIndex, -1);
    fake.answerDetected(2, {Seg::segment(1.0f, 2.0f, " hallo")}, 2);
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() == 1; }));
    EXPECT_EQ(service->languageCode(), "de");
    ASSERT_TRUE(settle());
    appendMic(72000);
    ASSERT_TRUE(callsReach(4));
    EXPECT_EQ(fake.calls[3]->languageIndex, 2);  // kept
    fake.answer(3, {});
    ASSERT_TRUE(settle());

    // A pause and a resume of the same meeting keep it; the transcript records it.
    const auto paused = runTask(service->stopTranscription());
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->language, "de");
    start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(5));
    EXPECT_EQ(fake.calls[4]->languageIndex, 2);
    fake.answer(4, {});
    ASSERT_TRUE(settle());
    runTask(service->stopTranscription());

    // The next meeting detects anew.
    meeting = QUuid::createUuid();
    start();
    appendMic(80000);
    ASSERT_TRUE(callsReach(6));
    EXPECT_EQ(fake.calls[5]->languageIndex, -1);
    fake.answer(5, {});
}

// The real recogniser on models with the 99 language tokens of the published ones: a German
// user's meeting is transcribed in German; a language Whisper does not know is detected from
// the first window and kept; an English-only model is always English.
TEST(WhisperSpeechServiceLanguage, GermanForAGermanUserDetectedForALanguageTheModelDoesNotKnow)
{
    struct Case {
        const char* name;
        QLocale locale;
        std::vector<uint8_t> model;
        int firstAsked;
        int thenAsked;
        const char* code;
    };
    const Case cases[] = {
        {"German", QLocale(QLocale::German, QLocale::Germany), WhisperTestModels::languageModel(6), 2, 2, "de"},
        {"Greenlandic, unknown to Whisper", QLocale(QLocale::Kalaallisut, QLocale::Greenland),
         WhisperTestModels::languageModel(6), -1, 6, "fr"},
        {"English-only model", QLocale(QLocale::German, QLocale::Germany), WhisperTestModels::englishOnlyModel(), 0, 0, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleScope locale(c.locale);
        const auto recognizer = WhisperTestModels::recognizerFor(c.model);
        std::vector<int> asked;
        WhisperSpeechService::Config config;
        config.modelFolder = QStringLiteral("/nonexistent/whisper-models");
        config.engine.load = [recognizer](const QString&, std::chrono::milliseconds, std::stop_token) {
            return QtFuture::makeReadyFuture(WhisperResult<std::shared_ptr<WhisperRecognizer>>(recognizer));
        };
        config.engine.transcribe = [&asked](const WhisperSpeechService::RecognizerPtr& r, std::vector<float> samples,
                                            int language, std::stop_token stop) {
            asked.push_back(language);
            WhisperTranscribeOptions options;
            options.languageIndex = language;
            options.stop = std::move(stop);
            options.noSpeechThreshold = 2.0f;  // every window has speech
            options.temperatures = {0.0f};
            options.maxTokensPerWindow = 8;
            return r->transcribeWithLanguageAsync(std::move(samples), options);
        };
        WhisperSpeechService service(config);
        runTask(service.startTranscription(QUuid::createUuid(), {}));
        const auto audio = WhisperTestModels::noise(10 * 16000, 7);
        for (int chunk = 0; chunk < 2; ++chunk) {
            service.appendAudioBuffer(AudioBuffer::fromMono(16000, std::span<const float>(audio.data() + chunk * 80000, 80000)));
            ASSERT_TRUE(waitUntil([&] { return !service.isRecognizingChunk(); }, 60000));
        }
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], c.firstAsked);
        EXPECT_EQ(asked[1], c.thenAsked);
        // (What a transcript records; this random model writes no text to make one of.)
        EXPECT_EQ(service.languageCode(), c.code);
        runTask(service.stopTranscription());
    }
}
