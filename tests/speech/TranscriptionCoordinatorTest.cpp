#include "speech/TranscriptionCoordinator.h"

#include "FakeSpeechService.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using Range = SpeakerDiarizationService::SpeakerTimeRange;

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// A diarization engine that answers what the test set, counts its runs, and can be held inside
// a run so that the test acts while a pass is under way.
class FakeEngine : public DiarizationEngine {
public:
    std::vector<DiarizationSegment> diarize(std::span<const float> samples) override
    {
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        entered = true;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return open; });
        }
        ++runs;
        lastSampleCount = samples.size();
        std::vector<DiarizationSegment> answer;
        std::optional<std::string> failure;
        {
            std::lock_guard lock(mutex);
            answer = segments;
            failure = this->failure;
        }
        --running;
        if (failure)
            throw DiarizationEngineError(*failure);
        return answer;
    }

    void hold()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
    void letPassesRun()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void answer(std::vector<DiarizationSegment> s, std::optional<std::string> f = std::nullopt)
    {
        std::lock_guard lock(mutex);
        segments = std::move(s);
        failure = std::move(f);
    }

    std::atomic<int> running = 0;
    std::atomic<int> maxRunning = 0;
    std::atomic<int> runs = 0;
    std::atomic<bool> entered = false;
    std::atomic<std::size_t> lastSampleCount = 0;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::vector<DiarizationSegment> segments;
    std::optional<std::string> failure;
};

AudioBufferPtr systemAudio(double seconds, float value = 0.1f)
{
    return AudioBuffer::fromMono(16000, std::vector<float>(std::size_t(std::llround(seconds * 16000)), value));
}

std::optional<QString> speakerOf(const QList<TranscriptSegment>& list, const QString& text)
{
    for (const auto& s : list)
        if (s.text == text)
            return s.speaker;
    ADD_FAILURE() << "no segment " << text.toStdString();
    return std::nullopt;
}

class TranscriptionCoordinatorTest : public ::testing::Test {
protected:
    TranscriptionCoordinatorTest()
        : diarization([engine = engine](const QString&) { return engine; })
    {
        // The meeting line's clock is the test's: its times do not depend on the machine's load.
        coordinator.setClock([this] { return nowNs; });
    }

    void advance(double seconds) { nowNs += std::llround(seconds * 1e9); }

    // Every task ends before the objects go: cancelled ones and those on a finished stream
    // leave on the next turns of the event loop.
    void TearDown() override
    {
        coordinator.cancelTasks();
        speech.finishAllStreams();
        engine->letPassesRun();
        settle(50);
    }

    void loadModels()
    {
        runTask(coordinator.prepareDiarization());
        ASSERT_TRUE(diarization.isModelLoaded);
    }

    // The lifecycle's start (and resume): back-end start, then the collection tasks.
    void startMeeting(bool withSystem = true)
    {
        coordinator.startMicTranscription(runTask(speech.startTranscription(meetingID, {})));
        if (withSystem) {
            speech.systemStream.reset();
            coordinator.startSystemTranscription(meetingID);
            ASSERT_TRUE(waitUntil([&] { return speech.systemStream.has_value(); }));
        }
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : coordinator.liveSegments())
            out << s.text;
        return out;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    FakeSpeechService speech;
    SpeakerDiarizationService diarization;
    TranscriptionCoordinator coordinator{&speech, &diarization};
    QUuid meetingID = QUuid::createUuid();
    std::int64_t nowNs = 0;
};

TEST_F(TranscriptionCoordinatorTest, MirrorsTheBackEndOnALaterTurnAndNeverClearsOnAnAbsentError)
{
    speech.publishVolatileText("hello wor");
    EXPECT_EQ(coordinator.volatileText(), "");  // not in the back-end's own step
    EXPECT_TRUE(waitUntil([&] { return coordinator.volatileText() == "hello wor"; }));

    const SpeechError failure = SpeechError::transcriptionFailed("decoder broke");
    speech.publishError(failure);
    EXPECT_FALSE(coordinator.transcriptError());
    ASSERT_TRUE(waitUntil([&] { return coordinator.transcriptError() == failure.description(); }));
    EXPECT_EQ(coordinator.transcriptErrorValue().toString(), failure.description());
    speech.publishError(std::nullopt);
    settle(50);
    EXPECT_EQ(coordinator.transcriptError(), failure.description());

    coordinator.reset();
    EXPECT_FALSE(coordinator.transcriptError());
    EXPECT_TRUE(coordinator.transcriptErrorValue().isNull());
    EXPECT_EQ(coordinator.volatileText(), "hello wor");  // reset leaves it
}

// "This recording uses PocketSphinx" is news, not a failure: it goes to the notice line, leaves
// the error line alone and stays until the next meeting.
TEST_F(TranscriptionCoordinatorTest, TheFallbackNoticeIsANoticeNotAnError)
{
    speech.publishError(SpeechError::whisperModelMissing());
    ASSERT_TRUE(waitUntil([&] { return !coordinator.transcriptNotice().isEmpty(); }));
    EXPECT_EQ(coordinator.transcriptNotice(), SpeechError::whisperModelMissing().description());
    EXPECT_FALSE(coordinator.transcriptError());
    speech.publishError(std::nullopt);
    settle(50);
    EXPECT_FALSE(coordinator.transcriptNotice().isEmpty());
    coordinator.reset();
    EXPECT_TRUE(coordinator.transcriptNotice().isEmpty());
}

// A recogniser that is not installed is a failure (the banner shows) whose text, which names the
// packages to install, is on the notice line too: the banner shows no error's text.
TEST_F(TranscriptionCoordinatorTest, ARecogniserThatIsNotInstalledIsAnErrorExplainedOnTheNoticeLine)
{
    const SpeechError error = SpeechError::recognizerUnavailable(QStringLiteral("Install the package p."));
    speech.publishError(error);
    ASSERT_TRUE(waitUntil([&] { return coordinator.transcriptError().has_value(); }));
    EXPECT_EQ(*coordinator.transcriptError(), error.description());
    EXPECT_EQ(coordinator.transcriptNotice(), error.description());
    coordinator.reset();
    EXPECT_FALSE(coordinator.transcriptError());
    EXPECT_TRUE(coordinator.transcriptNotice().isEmpty());
}

TEST_F(TranscriptionCoordinatorTest, AFailedSystemStartShowsForFiveSecondsWhateverIsWrittenMeanwhile)
{
    speech.systemStartFailure = SpeechError::engineUnavailable("no model");
    QElapsedTimer clock;
    clock.start();
    coordinator.startSystemTranscription(meetingID);
    const QString shown = "System audio: " + speech.systemStartFailure->description();
    ASSERT_TRUE(waitUntil([&] { return coordinator.transcriptError() == shown; }));
    EXPECT_FALSE(coordinator.hasSystemTranscriptionTask() && speech.systemStream);

    // A back-end error written in the meantime is cleared by the same timer.
    const SpeechError later = SpeechError::transcriptionFailed("later");
    speech.publishError(later);
    ASSERT_TRUE(waitUntil([&] { return coordinator.transcriptError() == later.description(); }));
    ASSERT_TRUE(waitUntil([&] { return !coordinator.transcriptError(); }, 8000));
    EXPECT_GE(clock.elapsed(), 4900);
    EXPECT_LE(clock.elapsed(), 6500);

    // A cancelled start shows nothing.
    speech.systemStartFailure.reset();
    speech.systemStartCancelled = true;
    coordinator.startSystemTranscription(meetingID);
    settle(100);
    EXPECT_FALSE(coordinator.transcriptError());
}

TEST_F(TranscriptionCoordinatorTest, SystemBuffersReachTheBackEndStampedAndChannelZeroReachesDiarization)
{
    AudioFormat int16 = AudioFormat::standardFloat(16000, 1);
    int16.sampleType = AudioFormat::SampleType::Int16;
    int16.interleaved = true;
    auto noFloats = AudioBuffer::create(int16, 160);
    noFloats->setFrameLength(160);
    coordinator.appendSystemAudioBuffer(noFloats);
    EXPECT_TRUE(diarization.accumulatedSamples.empty());

    coordinator.appendSystemAudioBuffer(AudioBuffer::fromPlanes(16000, {{1, 2, 3}, {9, 9, 9}}));
    auto empty = AudioBuffer::create(AudioFormat::standardFloat(16000, 1), 16);
    coordinator.appendSystemAudioBuffer(empty);
    coordinator.appendSystemAudioBuffer(AudioBuffer::fromMono(16000, std::vector<float>{4}));

    // Every buffer reaches the back-end, each with the start where the one before it ended.
    ASSERT_EQ(speech.systemBuffers.size(), 4u);
    const std::int64_t expectedStarts[] = {0, 160, 163, 163};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(speech.systemBuffers[i].second);
        EXPECT_EQ(speech.systemBuffers[i].second->sampleTime, expectedStarts[i]) << i;
        EXPECT_EQ(speech.systemBuffers[i].second->sampleRate, 16000);
    }
    // Channel 0 only; the Int16 buffer's stretch is silence in the diarization buffer, so that
    // its positions stay those of the back-end's segments.
    std::vector<float> expected(160, 0.0f);
    expected.insert(expected.end(), {1, 2, 3, 4});
    EXPECT_EQ(diarization.accumulatedSamples.pendingSamples(), expected);
}

// System capture runs before the back-end's system-audio start has finished (its model loads for
// a second or more on a busy machine), and a back-end drops system audio that comes before its
// session exists: what is captured meanwhile is held and handed over, on its place on the
// meeting line, once the start has succeeded; nothing of it when the start fails or is dropped.
TEST_F(TranscriptionCoordinatorTest, SystemAudioCapturedWhileTheBackEndStartsReachesItOnceItHasStarted)
{
    enum class Outcome { started, failed, pausedWhileStarting };
    const std::pair<const char*, Outcome> cases[] = {
        {"started", Outcome::started}, {"failed", Outcome::failed}, {"paused while starting", Outcome::pausedWhileStarting}};
    for (const auto& [name, outcome] : cases) {
        SCOPED_TRACE(name);
        coordinator.reset();
        speech.systemBuffers.clear();
        speech.systemStream.reset();
        speech.systemStartFailure.reset();
        if (outcome == Outcome::failed)
            speech.systemStartFailure = SpeechError::engineUnavailable("no model");
        speech.systemStartDelay = 300ms;
        coordinator.startMicTranscription(runTask(speech.startTranscription(meetingID, {})));
        const auto callsBefore = speech.calls.count("startSystemTranscription");
        coordinator.startSystemTranscription(meetingID);
        // No turn of the event loop in between: the start cannot have finished.
        const double lengths[] = {0.25, 0.5, 0.125};
        for (const double seconds : lengths)
            coordinator.appendSystemAudioBuffer(systemAudio(seconds));
        EXPECT_TRUE(speech.systemBuffers.empty()) << "given to a back-end that has not started";

        if (outcome == Outcome::pausedWhileStarting)
            runTask(coordinator.cancelTranscription());
        ASSERT_TRUE(waitUntil([&] { return speech.calls.count("startSystemTranscription") == callsBefore + 1; }));
        if (outcome == Outcome::failed)
            ASSERT_TRUE(waitUntil([&] { return coordinator.transcriptError().has_value(); }));
        else
            ASSERT_TRUE(waitUntil([&] { return speech.systemStream.has_value(); }));
        settle(50);
        if (outcome != Outcome::started) {
            EXPECT_TRUE(speech.systemBuffers.empty());
            // The failure's message clears itself after 5 s; its timer ends before the test.
            if (outcome == Outcome::failed)
                EXPECT_TRUE(waitUntil([&] { return !coordinator.transcriptError(); }, 8000));
            continue;
        }
        // All of it, in order, back to back from where the first buffer lies; a buffer captured
        // after the start goes straight on behind them.
        coordinator.appendSystemAudioBuffer(systemAudio(0.0625));
        ASSERT_EQ(speech.systemBuffers.size(), 4u);
        ASSERT_TRUE(speech.systemBuffers[0].second);
        std::int64_t at = speech.systemBuffers[0].second->sampleTime;
        for (std::size_t i = 0; i < speech.systemBuffers.size(); ++i) {
            const auto& [buffer, stamp] = speech.systemBuffers[i];
            ASSERT_TRUE(stamp) << i;
            EXPECT_EQ(stamp->sampleTime, at) << i;
            EXPECT_EQ(buffer->frameLength(), std::uint32_t(std::llround((i < 3 ? lengths[i] : 0.0625) * 16000))) << i;
            at += buffer->frameLength();
        }
    }
}

// What is held for a start that takes very long stays bounded: the newest 30 s of it.
TEST_F(TranscriptionCoordinatorTest, SystemAudioHeldForASlowStartIsItsNewestThirtySeconds)
{
    speech.systemStartDelay = 300ms;
    coordinator.startMicTranscription(runTask(speech.startTranscription(meetingID, {})));
    coordinator.startSystemTranscription(meetingID);
    for (int second = 0; second < 40; ++second)
        coordinator.appendSystemAudioBuffer(systemAudio(1.0, float(second) / 100.0f));
    ASSERT_TRUE(waitUntil([&] { return speech.systemStream.has_value(); }));
    settle(50);
    ASSERT_EQ(speech.systemBuffers.size(), 30u);
    const auto& first = speech.systemBuffers.front();
    EXPECT_FLOAT_EQ(first.first->channelSamples(0).front(), 0.10f);
    ASSERT_TRUE(first.second && speech.systemBuffers.back().second);
    EXPECT_EQ(speech.systemBuffers.back().second->sampleTime - first.second->sampleTime, 29 * 16000);
}

TEST_F(TranscriptionCoordinatorTest, PeriodicPassesLabelSystemSegmentsByLargestOverlapAndKeepEarlierLabels)
{
    loadModels();
    coordinator.setDiarizationInterval(100ms);
    startMeeting();
    coordinator.appendSystemAudioBuffer(systemAudio(6.0));
    coordinator.startDiarization();
    speech.sendSystem("tie", 1.5, 2.5);          // 0.5 with Speaker 1 and with Speaker 2
    speech.sendSystem("more later", 1.8, 3.0);   // 0.2 against 1.0
    speech.sendSystem("touching", 4.5, 5.0);     // Speaker 3 ends where it starts
    speech.sendMic("local user", 0.5, 1.5);      // the microphone is the user, never a remote voice
    engine->answer({{0, 0.0f, 2.0f}, {1, 2.0f, 4.0f}, {std::vector<int>{2}, 4.0f, 4.5f}});
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 4; }));
    QSignalSpy changes(&coordinator, &TranscriptionCoordinator::liveSegmentsChanged);
    ASSERT_TRUE(waitUntil([&] { return engine->runs >= 1 && changes.count() >= 1; }));

    const auto& live = coordinator.liveSegments();
    EXPECT_EQ(speakerOf(live, "tie"), "Speaker 1");
    EXPECT_EQ(speakerOf(live, "more later"), "Speaker 2");
    EXPECT_EQ(speakerOf(live, "touching"), std::nullopt);
    EXPECT_EQ(speakerOf(live, "local user"), "You");
    EXPECT_EQ(engine->lastSampleCount, 96000u);

    // A later pass with a range covering all: only the unlabelled system segment takes it. The
    // engine calls that speaker 4, but it covers Speaker 2's time most, so it keeps that name.
    engine->answer({{4, 0.5f, 6.0f}});
    const int before = engine->runs;
    ASSERT_TRUE(waitUntil([&] { return engine->runs > before + 1; }));
    EXPECT_EQ(speakerOf(live, "tie"), "Speaker 1");
    EXPECT_EQ(speakerOf(live, "more later"), "Speaker 2");
    EXPECT_EQ(speakerOf(live, "touching"), "Speaker 2");
    EXPECT_EQ(speakerOf(live, "local user"), "You");

    // The QML model follows row by row.
    auto* model = coordinator.liveSegmentsModel();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->data(model->index(0), TranscriptSegmentListModel::SpeakerRole).toString(), "Speaker 1");
    EXPECT_EQ(model->data(model->index(0), TranscriptSegmentListModel::TextRole).toString(), "tie");
}

TEST_F(TranscriptionCoordinatorTest, AFailingPeriodicPassIsLoggedAndTheLoopGoesOn)
{
    LogCapture log;
    loadModels();
    coordinator.setDiarizationInterval(50ms);
    coordinator.appendSystemAudioBuffer(systemAudio(2.0));
    engine->answer({}, "engine broke");
    coordinator.startDiarization();
    ASSERT_TRUE(waitUntil([&] { return engine->runs >= 2; }));
    EXPECT_TRUE(log.messages("TranscriptionCoordinator", QtCriticalMsg).contains("Diarization pass failed (non-fatal): engine broke"));
    coordinator.cancelTasks();
    EXPECT_FALSE(coordinator.hasDiarizationTask());
}

TEST_F(TranscriptionCoordinatorTest, TheFinalPassLabelsAShortMeetingAndAlwaysEmptiesTheBuffer)
{
    struct Case {
        const char* name;
        bool loaded;
        qsizetype samples;
        bool fails;
        bool withTranscript;
        bool runs;
        bool returnsTranscript;
    };
    const Case cases[] = {
        {"32000 samples, given transcript", true, 32000, false, true, true, true},
        {"31999 samples", true, 31999, false, true, false, false},
        {"models not loaded", false, 64000, false, true, false, false},
        {"engine failure", true, 64000, true, true, true, false},
        {"no transcript given", true, 64000, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        coordinator.reset();
        diarization.isModelLoaded = c.loaded;
        diarization.diarizer = c.loaded ? engine : nullptr;
        engine->runs = 0;
        engine->answer({{0, 0.0f, 2.0f}}, c.fails ? std::optional<std::string>("engine broke") : std::nullopt);
        startMeeting();
        coordinator.startDiarization();  // 30 s: never reached by a meeting this short
        coordinator.appendSystemAudioBuffer(AudioBuffer::fromMono(16000, std::vector<float>(std::size_t(c.samples), 0.1f)));
        speech.sendSystem("far side", 0.5, 1.5);
        speech.sendMic("near side", 0.5, 1.5);
        ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 2; }));

        const std::optional<Transcript> stopped = runTask(coordinator.stopTranscription());
        ASSERT_TRUE(stopped);
        EXPECT_TRUE(coordinator.hasDiarizationTask());  // the stop leaves the loop running
        const auto labelled = runTask(coordinator.applyFinalDiarization(c.withTranscript ? stopped : std::nullopt));

        EXPECT_FALSE(coordinator.hasDiarizationTask());
        EXPECT_EQ(engine->runs, c.runs ? 1 : 0);
        EXPECT_TRUE(diarization.accumulatedSamples.empty());
        EXPECT_TRUE(diarization.currentTimeline.isEmpty());
        EXPECT_EQ(labelled.has_value(), c.returnsTranscript);
        const bool labels = c.runs && !c.fails;
        EXPECT_EQ(speakerOf(coordinator.liveSegments(), "far side"), labels ? std::optional<QString>("Speaker 1") : std::nullopt);
        EXPECT_EQ(speakerOf(coordinator.liveSegments(), "near side"), "You");
        if (labelled) {
            EXPECT_EQ(labelled->id, stopped->id);
            EXPECT_EQ(speakerOf(QList<TranscriptSegment>(labelled->segments.begin(), labelled->segments.end()), "far side"), "Speaker 1");
            EXPECT_EQ(speakerOf(QList<TranscriptSegment>(labelled->segments.begin(), labelled->segments.end()), "near side"), "You");
        }
        EXPECT_EQ(log.messages("TranscriptionCoordinator", QtCriticalMsg).contains("Final diarization pass failed (non-fatal): engine broke"), c.fails);
    }
}

TEST_F(TranscriptionCoordinatorTest, StopEndsSystemRecognitionFirstAndTheFinalPassWaitsForARunningPeriodicPass)
{
    loadModels();
    coordinator.setDiarizationInterval(50ms);
    startMeeting();
    coordinator.appendSystemAudioBuffer(systemAudio(3.0));
    engine->answer({{0, 0.0f, 3.0f}});
    engine->hold();
    coordinator.startDiarization();
    ASSERT_TRUE(waitUntil([&] { return bool(engine->entered); }));

    speech.calls.clear();
    runTask(coordinator.stopTranscription());
    EXPECT_EQ(speech.calls, QStringList({"stopSystemTranscription", "stopTranscription"}));
    EXPECT_FALSE(coordinator.hasTranscriptionTask());
    EXPECT_FALSE(coordinator.hasSystemTranscriptionTask());
    EXPECT_TRUE(coordinator.hasDiarizationTask());

    bool finished = false;
    auto final = [&]() -> QCoro::Task<> {
        co_await coordinator.applyFinalDiarization(std::nullopt);
        finished = true;
    };
    auto running = final();
    settle(100);
    EXPECT_FALSE(finished);
    engine->letPassesRun();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(engine->runs, 2);
    EXPECT_EQ(engine->maxRunning, 1);
}

// A back-end whose stop fails: the pause and the stop still end (the failure logged), and the
// meeting keeps what was shown live, under the identity an earlier stop reported.
TEST_F(TranscriptionCoordinatorTest, AFailingBackEndStopStillEndsAndKeepsTheLiveTranscript)
{
    LogCapture log;
    startMeeting(false);
    speech.sendMic("one", 0.2, 0.6);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 1; }));
    runTask(coordinator.cancelTranscription());  // a pause the back-end answers normally

    startMeeting(false);
    speech.sendMic("two", 0.1, 0.3);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 2; }));
    speech.stopFailure = SpeechError::transcriptionFailed(QStringLiteral("device gone"));
    runTask(coordinator.cancelTranscription());  // a pause whose stop fails
    EXPECT_FALSE(coordinator.hasTranscriptionTask());
    EXPECT_EQ(log.messages("TranscriptionCoordinator", QtWarningMsg).filter("Stopping recognition failed").size(), 1);

    startMeeting(false);
    speech.sendMic("three", 0.1, 0.3);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 3; }));
    const std::optional<Transcript> transcript = runTask(coordinator.stopTranscription());
    EXPECT_EQ(log.messages("TranscriptionCoordinator", QtWarningMsg).filter("Stopping recognition failed").size(), 2);
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->meetingID, meetingID);
    QStringList saved;
    for (const auto& segment : transcript->segments)
        saved << segment.text;
    EXPECT_EQ(saved, QStringList({"one", "two", "three"}));
}

TEST_F(TranscriptionCoordinatorTest, APausedAndResumedMeetingKeepsEveryStretchOnOneTimeLine)
{
    startMeeting(false);
    speech.sendMic("one", 0.2, 0.6);
    speech.lastWords = {{"two", {0.7, 0.9}}};  // delivered while the pause stops the back-end
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 1; }));
    advance(0.4);
    const double firstStretch = 0.4;
    runTask(coordinator.cancelTranscription());
    EXPECT_EQ(texts(), QStringList({"one", "two"}));
    EXPECT_FALSE(coordinator.hasTranscriptionTask());

    advance(0.5);  // paused: not meeting time
    EXPECT_DOUBLE_EQ(coordinator.meetingTime(), firstStretch);

    startMeeting(false);  // resume: the back-end's session starts at 0 again
    speech.sendMic("three", 0.1, 0.3);
    speech.lastWords = {{"four", {0.4, 0.5}}};
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 3; }));
    const auto transcript = runTask(coordinator.stopTranscription());

    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->meetingID, meetingID);
    QStringList saved;
    for (const auto& s : transcript->segments)
        saved << s.text;
    EXPECT_EQ(saved, QStringList({"one", "two", "three", "four"}));
    EXPECT_EQ(texts(), saved);
    const auto& seg = transcript->segments;
    EXPECT_NEAR(seg[0].startTime, 0.2, 0.05);
    EXPECT_NEAR(seg[1].endTime, 0.9, 0.05);
    // The second stretch follows the first, the pause left out.
    EXPECT_NEAR(seg[2].startTime, firstStretch + 0.1, 1e-9);
    EXPECT_NEAR(seg[3].startTime, firstStretch + 0.4, 1e-9);
}

TEST_F(TranscriptionCoordinatorTest, SystemAudioOfEveryStretchLiesOnTheMeetingLineWithDiarization)
{
    startMeeting();
    advance(0.3);  // system capture starts after the microphone
    coordinator.appendSystemAudioBuffer(systemAudio(0.1, 0.5f));
    coordinator.appendSystemAudioBuffer(systemAudio(0.1, 0.6f));
    runTask(coordinator.cancelTranscription());
    const double paused = coordinator.meetingTime();
    advance(0.3);
    startMeeting();
    advance(0.2);
    coordinator.appendSystemAudioBuffer(systemAudio(0.1, 0.7f));

    ASSERT_EQ(speech.systemBuffers.size(), 3u);
    auto at = [&](std::size_t i) { return speech.systemBuffers[i].second->seconds(); };
    EXPECT_NEAR(at(0), 0.2, 1e-4);  // the buffer ending 0.3 s into the meeting
    EXPECT_NEAR(at(1), at(0) + 0.1, 1e-4);
    EXPECT_NEAR(at(2), paused + 0.1, 1e-4);  // 0.2 s into the second stretch, pause left out
    // The diarization buffer holds each buffer at its stamped position.
    const std::vector<float> samples = diarization.accumulatedSamples.pendingSamples();
    const float values[] = {0.5f, 0.6f, 0.7f};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto first = std::find(samples.begin(), samples.end(), values[i]);
        ASSERT_NE(first, samples.end());
        EXPECT_NEAR(double(first - samples.begin()), at(i) * 16000, 1.0) << i;
    }
    EXPECT_NEAR(double(samples.size()), at(2) * 16000 + 1600, 1.0);
}

TEST_F(TranscriptionCoordinatorTest, MicrophoneBuffersHandedOverAreStampedAndTheirSegmentsKeptAsTheyCome)
{
    startMeeting(false);
    runTask(coordinator.cancelTranscription());
    const double paused = coordinator.meetingTime();
    advance(0.2);
    startMeeting(false);
    advance(0.4);  // the microphone starts late in this stretch
    coordinator.appendMicrophoneAudioBuffer(systemAudio(0.1));
    coordinator.appendMicrophoneAudioBuffer(systemAudio(0.1));
    ASSERT_EQ(speech.micBuffers.size(), 2u);
    const double first = speech.micBuffers[0].second->seconds();
    EXPECT_NEAR(first, paused + 0.3, 1e-4);
    EXPECT_NEAR(speech.micBuffers[1].second->seconds(), first + 0.1, 1e-4);
    // The back-end answers on the stamps' line: nothing is added.
    speech.sendMic("stamped", first + 0.05, first + 0.15);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 1; }));
    EXPECT_DOUBLE_EQ(coordinator.liveSegments()[0].startTime, first + 0.05);
}

TEST_F(TranscriptionCoordinatorTest, AStopAfterAPauseWithoutResumeStillSavesWhatWasSaid)
{
    startMeeting(false);
    speech.sendMic("before the pause", 0.1, 0.9);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 1; }));
    runTask(coordinator.cancelTranscription());
    ASSERT_TRUE(coordinator.currentTranscript());
    const auto transcript = runTask(coordinator.stopTranscription());
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->meetingID, meetingID);
    ASSERT_EQ(transcript->segments.size(), 1u);
    EXPECT_EQ(transcript->segments[0].text, "before the pause");
}

TEST_F(TranscriptionCoordinatorTest, AReplacedCollectionTaskRunsOnAndResetEndsTheCurrentOnes)
{
    startMeeting(false);
    const TranscriptSegmentStream first = *speech.micStream;
    startMeeting(false);  // replaces the handle without cancelling the first task
    first.send({QUuid::createUuid(), "old stream", 0, 1, 1, std::nullopt});
    speech.sendMic("new stream", 0, 1);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 2; }));

    coordinator.reset();
    EXPECT_TRUE(coordinator.liveSegments().isEmpty());
    EXPECT_EQ(coordinator.liveSegmentsModel()->rowCount(), 0);
    EXPECT_FALSE(coordinator.hasTranscriptionTask());
    speech.sendMic("after reset", 0, 1);
    settle(50);
    EXPECT_TRUE(coordinator.liveSegments().isEmpty());
}

TEST_F(TranscriptionCoordinatorTest, StopAndPauseDoNotWaitForASlowSystemStartWhoseLateStreamIsDropped)
{
    speech.systemStartDelay = std::chrono::milliseconds(2000);
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        coordinator.startMicTranscription(runTask(speech.startTranscription(meetingID, {})));
        speech.systemStream.reset();
        coordinator.startSystemTranscription(meetingID);
        ASSERT_TRUE(waitUntil([&] { return speech.calls.count("startSystemTranscription") == (pause ? 1 : 2); }));

        QElapsedTimer clock;
        clock.start();
        if (pause)
            runTask(coordinator.cancelTranscription());
        else
            runTask(coordinator.stopTranscription());
        EXPECT_LT(clock.elapsed(), 500);
        EXPECT_FALSE(coordinator.hasSystemTranscriptionTask());

        // The start completes later: the session it opened is ended and its words never arrive.
        const auto stopsBefore = speech.calls.count("stopSystemTranscription");
        ASSERT_TRUE(waitUntil([&] { return speech.systemStream.has_value(); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return speech.calls.count("stopSystemTranscription") == stopsBefore + 1; }));
        speech.systemStream->send({QUuid::createUuid(), "too late", 0, 1, 1, std::nullopt});
        settle(50);
        EXPECT_FALSE(texts().contains("too late"));
    }
}

}  // namespace

// The microphone is the user: each of its segments is "You" as it reaches the live list, in every
// stretch, also one delivered while a pause stops the back-end, and so in what is written as it
// arrives and in the transcript of the stop. System audio's segments wait for diarization; what
// is written of them as they arrive is the other side's, never the user's.
TEST_F(TranscriptionCoordinatorTest, EveryMicrophoneSegmentIsTheUsersAsItArrivesInEveryStretch)
{
    QList<TranscriptSegment> appended;
    QObject::connect(&coordinator, &TranscriptionCoordinator::segmentAppended,
                     [&](const TranscriptSegment& s) { appended << s; });
    startMeeting();
    speech.sendMic("mine", 0.1, 0.5);
    speech.sendSystem("theirs", 0.2, 0.6);
    speech.lastWords = {{"mine while pausing", {0.7, 0.9}}};
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 2; }));
    advance(1.0);
    runTask(coordinator.cancelTranscription());
    startMeeting();
    speech.sendMic("mine after the resume", 0.1, 0.3);
    speech.sendSystem("theirs after the resume", 0.2, 0.4);
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 5; }));
    const auto transcript = runTask(coordinator.stopTranscription());
    ASSERT_TRUE(transcript);

    const struct {
        QString text;
        std::optional<QString> speaker;
        std::optional<QString> written;
    } expected[] = {
        {"mine", "You", "You"},
        {"theirs", std::nullopt, "Other side"},
        {"mine while pausing", "You", "You"},
        {"mine after the resume", "You", "You"},
        {"theirs after the resume", std::nullopt, "Other side"},
    };
    const QList<TranscriptSegment> stopped(transcript->segments.begin(), transcript->segments.end());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_EQ(speakerOf(coordinator.liveSegments(), e.text), e.speaker);
        EXPECT_EQ(speakerOf(stopped, e.text), e.speaker);
        EXPECT_EQ(speakerOf(appended, e.text), e.written);
    }
}

// A meeting recorded before goes on from its stored transcript: the live list starts with it,
// the new words follow it on the time line, its labels stay as stored (diarization labels only
// the new system segments), and the stop's transcript holds both.
TEST_F(TranscriptionCoordinatorTest, AMeetingRecordedAgainGoesOnFromItsStoredTranscript)
{
    loadModels();
    const Transcript stored{QUuid::createUuid(), meetingID,
                            {TranscriptSegment{QUuid::createUuid(), "stored mine", 0.5, 2.0, 0.9, "You"},
                             TranscriptSegment{QUuid::createUuid(), "stored theirs", 2.5, 4.0, 0.9, "Speaker 2"},
                             TranscriptSegment{QUuid::createUuid(), "stored unlabelled", 4.5, 6.0, 0.9, std::nullopt}},
                            "de-DE", Instant::fromSecondsSince1970(100)};
    QList<TranscriptSegment> appended;
    QObject::connect(&coordinator, &TranscriptionCoordinator::segmentAppended,
                     [&](const TranscriptSegment& s) { appended << s; });
    coordinator.reset();
    coordinator.continueFrom(stored);
    EXPECT_EQ(texts(), (QStringList{"stored mine", "stored theirs", "stored unlabelled"}));
    EXPECT_EQ(coordinator.liveSegmentsModel()->rowCount(), 3);
    EXPECT_DOUBLE_EQ(coordinator.meetingTime(), 6.0);

    startMeeting();
    coordinator.appendSystemAudioBuffer(systemAudio(3.0));
    speech.sendMic("new mine", 0.1, 0.5);
    speech.sendSystem("new theirs", 6.2, 6.8);  // system audio is stamped on the meeting line
    ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == 5; }));
    EXPECT_GE(coordinator.liveSegments()[3].startTime, 6.0);
    EXPECT_TRUE(appended.size() == 2 && appended[0].text == "new mine" && appended[1].text == "new theirs");

    const auto transcript = runTask(coordinator.stopTranscription());
    ASSERT_TRUE(transcript);
    // A range over the whole line: only the new system segment takes it.
    engine->answer({{0, 0.0f, 9.0f}});
    const auto labelled = runTask(coordinator.applyFinalDiarization(transcript));
    ASSERT_TRUE(labelled);
    const QList<TranscriptSegment> segments(labelled->segments.begin(), labelled->segments.end());
    QStringList order;
    for (const auto& s : segments)
        order << s.text;
    EXPECT_EQ(order, (QStringList{"stored mine", "stored theirs", "stored unlabelled", "new mine", "new theirs"}));
    EXPECT_EQ(speakerOf(segments, "stored mine"), "You");
    EXPECT_EQ(speakerOf(segments, "stored theirs"), "Speaker 2");
    EXPECT_EQ(speakerOf(segments, "stored unlabelled"), std::nullopt);
    EXPECT_EQ(speakerOf(segments, "new mine"), "You");
    EXPECT_EQ(speakerOf(segments, "new theirs"), "Speaker 1");

    // Nothing stored: nothing changes.
    coordinator.reset();
    coordinator.continueFrom(Transcript{QUuid::createUuid(), meetingID, {}, "en-US", Instant::now()});
    EXPECT_TRUE(coordinator.liveSegments().isEmpty());
    EXPECT_DOUBLE_EQ(coordinator.meetingTime(), 0.0);
}

// The list model says which rows are the other side's, so the view never shows one under "You";
// what is written as it arrives carries the label the view shows (the other side's block it
// follows, or "Other side" after the user), and a labelling pass that changes a shown label
// tells those segments again, with the new label, once.
TEST_F(TranscriptionCoordinatorTest, WhatIsWrittenOfTheOtherSideFollowsTheLabelTheViewShows)
{
    loadModels();
    coordinator.setDiarizationInterval(50ms);
    QList<TranscriptSegment> appended;
    QList<QList<TranscriptSegment>> relabelled;
    QObject::connect(&coordinator, &TranscriptionCoordinator::segmentAppended,
                     [&](const TranscriptSegment& s) { appended << s; });
    QObject::connect(&coordinator, &TranscriptionCoordinator::segmentsRelabelled,
                     [&](const QList<TranscriptSegment>& s) { relabelled << s; });
    startMeeting();
    coordinator.appendSystemAudioBuffer(systemAudio(6.0));
    engine->hold();
    coordinator.startDiarization();
    auto hearOne = [&](const QString& text, double start, double end, bool system) {
        const auto before = coordinator.liveSegments().size();
        system ? speech.sendSystem(text, start, end) : speech.sendMic(text, start, end);
        ASSERT_TRUE(waitUntil([&] { return coordinator.liveSegments().size() == before + 1; }));
    };
    hearOne("mine", 0.1, 0.5, false);
    hearOne("theirs", 0.6, 1.4, true);
    hearOne("theirs again", 1.5, 2.4, true);
    hearOne("mine again", 2.5, 2.9, false);
    hearOne("a third of theirs", 3.0, 3.8, true);

    auto* model = coordinator.liveSegmentsModel();
    QList<bool> flags;
    for (int row = 0; row < model->rowCount(); ++row)
        flags << model->data(model->index(row), TranscriptSegmentListModel::FromSystemRole).toBool();
    EXPECT_EQ(flags, (QList<bool>{false, true, true, false, true}));
    EXPECT_EQ(model->fromSystem(), flags);
    auto labels = [](const QList<TranscriptSegment>& segments) {
        QStringList out;
        for (const auto& s : segments)
            out << s.text + u'=' + s.speaker.value_or(QStringLiteral("-"));
        return out;
    };
    EXPECT_EQ(labels(appended), (QStringList{"mine=You", "theirs=Other side", "theirs again=Other side",
                                             "mine again=You", "a third of theirs=Other side"}));

    // Diarization names the first of theirs only: the second, still unnamed, goes on in its
    // block, so both are told again; the one after the user's turn keeps "Other side".
    engine->answer({{0, 0.5f, 1.45f}});
    engine->letPassesRun();
    ASSERT_TRUE(waitUntil([&] { return !relabelled.isEmpty(); }));
    EXPECT_EQ(labels(relabelled.first()), (QStringList{"theirs=Speaker 1", "theirs again=Speaker 1"}));
    EXPECT_EQ(speakerOf(coordinator.liveSegments(), "theirs again"), std::nullopt);  // the list keeps it unnamed

    // A pass that changes nothing shown tells nothing; one that names the rest tells only the
    // segments whose shown label changed.
    const int runs = engine->runs;
    ASSERT_TRUE(waitUntil([&] { return engine->runs >= runs + 2; }));
    EXPECT_EQ(relabelled.size(), 1);
    engine->answer({{0, 0.5f, 2.45f}, {1, 2.95f, 4.0f}});
    ASSERT_TRUE(waitUntil([&] { return relabelled.size() == 2; }));
    EXPECT_EQ(labels(relabelled.last()), (QStringList{"a third of theirs=Speaker 2"}));
    EXPECT_EQ(speakerOf(coordinator.liveSegments(), "theirs again"), "Speaker 1");
    EXPECT_EQ(appended.size(), 5);  // nothing is appended twice
}
