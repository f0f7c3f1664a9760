/*
 * Tests SpeakerDiarizationService with an injected engine factory and a fake engine, plus one test
 * with the real engine. Gate holds a worker thread inside the factory or inside diarize, so the
 * test can look at or change the service while that call is running. FakeEngine records the sample
 * count it saw and each hand-over of new audio. finish() drives each coroutine task to completion
 * by wrapping it in capture() and spinning the event loop until the Outcome is marked done; both
 * the value and any exception can then be inspected. SetUp wipes the application folder, so every
 * test starts without a model folder.
 */
#include "speech/SpeakerDiarizationService.h"

#include "TestSupport.h"
#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <utility>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using Service = SpeakerDiarizationService;
using Range = Service::SpeakerTimeRange;

// Holds a worker thread until the test opens it, so the test can act while an engine call runs.
class Gate {
public:
    // Makes later pass() calls block. The gate starts open, so calls go straight through unless a
    // test closes it first.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    // The flag is set under the lock and the notify comes after the lock is released. The wait
    // predicate rechecks m_open, so a spurious wakeup cannot let a thread through while the gate
    // is closed.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        // Set before blocking, so entered() turns true as soon as the worker reaches the gate.
        // This tells the test that the call is in progress and still held.
        m_entered = true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool entered() const { return m_entered; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    // Atomic because it is written on the worker thread and polled from the test thread without
    // the mutex.
    std::atomic<bool> m_entered = false;
};

class FakeEngine : public DiarizationEngine {
public:
    // Runs on a worker thread. It blocks at the gate first, then records the full span size, which
    // is how the tests tell which samples a pass covered.
    std::vector<DiarizationSegment> diarize(std::span<const float> samples) override
    {
        gate.pass();
        seenSamples = samples.size();
        if (failure)
            throw DiarizationEngineError(*failure);
        return result;
    }

    // What each pass handed over: the new samples and whether a new recording began.
    std::vector<DiarizationSegment> diarizeMore(std::span<const std::span<const float>> newAudio, bool restart) override
    {
        // Sums the sizes of all pieces, so a hand-over split across several spans is logged as one
        // count. The call then goes on to the base class for the actual work.
        std::size_t count = 0;
        for (const auto& piece : newAudio)
            count += piece.size();
        {
            std::lock_guard lock(m_handOverMutex);
            handOvers.emplace_back(count, restart);
        }
        return DiarizationEngine::diarizeMore(newAudio, restart);
    }

    void release() override
    {
        ++releases;
        DiarizationEngine::release();
    }

    // Returns the log and empties it under the lock, so each check sees only the hand-overs since
    // the previous take.
    std::vector<std::pair<std::size_t, bool>> takeHandOvers()
    {
        std::lock_guard lock(m_handOverMutex);
        return std::exchange(handOvers, {});
    }

    Gate gate;
    std::vector<DiarizationSegment> result;
    std::optional<std::string> failure;
    // Both counters are written on the worker thread and read on the test thread, hence atomic.
    std::atomic<std::size_t> seenSamples = 0;
    std::atomic<int> releases = 0;

private:
    std::mutex m_handOverMutex;
    std::vector<std::pair<std::size_t, bool>> handOvers;
};

// What a finished task gave: its value or its exception. Tasks are awaited through capture()
// and the event loop is spun until it is done: QCoro 0.8's waitFor never returns when the
// awaited task throws, and its coroutine templates do not build under clang 14's ASan.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    // Rethrows the stored exception only to read its what() text; with no error stored it returns
    // an empty string.
    QString errorText() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // True only when the stored exception is an E or derives from one. Any other exception, or
    // none at all, gives false.
    template <typename E>
    bool failedWith() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// Stores either the awaited value or the thrown exception, and sets done last. The polling in
// finish() therefore never sees done before one of the two is filled.
QCoro::Task<void> capture(QCoro::Task<QList<Range>> task, Outcome<QList<Range>>* out)
{
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

QCoro::Task<void> capture(QCoro::Task<void> task, Outcome<bool>* out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Keeps the capture task in `running` for the whole wait so it is not destroyed mid-await. Spins
// the event loop for up to 30000 ms until done is set.
Outcome<bool> finish(QCoro::Task<void> task)
{
    Outcome<bool> out;
    auto running = capture(std::move(task), &out);
    EXPECT_TRUE(waitUntil([&] { return out.done; }, 30000));
    return out;
}

// Same as the overload above, for tasks that yield the speaker timeline.
Outcome<QList<Range>> finish(QCoro::Task<QList<Range>> task)
{
    Outcome<QList<Range>> out;
    auto running = capture(std::move(task), &out);
    EXPECT_TRUE(waitUntil([&] { return out.done; }, 30000));
    return out;
}

// The folder the service is expected to create and to pass to the factory.
QString expectedModelFolder()
{
    return *AppPaths::applicationFolder() + "/classical-diarizer";
}

class SpeakerDiarizationServiceTest : public ::testing::Test {
protected:
    // The factory records how often it was called and with which folder. It can be held at
    // factoryGate and throws while factoryFailure is set; otherwise it returns the shared fake
    // engine.
    void SetUp() override
    {
        QDir(*AppPaths::applicationFolder()).removeRecursively();
        service = std::make_unique<Service>([this](const QString& folder) -> std::shared_ptr<DiarizationEngine> {
            ++factoryCalls;
            factoryFolder = folder;
            factoryGate.pass();
            if (factoryFailure)
                throw DiarizationEngineError(*factoryFailure);
            return engine;
        });
    }

    // A full load through the event loop that requires no error and isModelLoaded afterwards.
    void load()
    {
        const auto out = finish(service->loadModels());
        ASSERT_FALSE(out.error) << out.errorText().toStdString();
        ASSERT_TRUE(service->isModelLoaded);
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::atomic<int> factoryCalls = 0;
    QString factoryFolder;
    Gate factoryGate;
    std::optional<std::string> factoryFailure;
    std::unique_ptr<Service> service;
};

TEST_F(SpeakerDiarizationServiceTest, StartsEmptyAndUnloaded)
{
    // At 16000 samples per second, the 32000-sample minimum means two seconds of audio are needed
    // before a pass.
    EXPECT_EQ(service->sampleRate, 16000);
    EXPECT_EQ(service->minimumSamplesForDiarization, 32000);
    EXPECT_EQ(service->diarizer, nullptr);
    EXPECT_TRUE(service->accumulatedSamples.empty());
    EXPECT_FALSE(service->isModelLoaded);
    EXPECT_FALSE(service->isModelLoading);
    EXPECT_TRUE(service->currentTimeline.isEmpty());
}

TEST_F(SpeakerDiarizationServiceTest, LoadMakesTheModelFolderAndTheEngineOnce)
{
    load();
    // The first load creates the folder and passes its path to the factory. The second load must
    // not call the factory again, as the count of 1 confirms.
    EXPECT_EQ(factoryFolder, expectedModelFolder());
    EXPECT_TRUE(QFileInfo(expectedModelFolder()).isDir());
    EXPECT_EQ(service->diarizer, engine);
    EXPECT_FALSE(service->isModelLoading);
    // The application folder made here is owner-only, like every other maker of it.
    EXPECT_EQ(QFileInfo(*AppPaths::applicationFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    load();
    EXPECT_EQ(factoryCalls, 1);
}

TEST_F(SpeakerDiarizationServiceTest, SecondLoadDuringALoadReturnsAtOnce)
{
    // Holding the factory keeps the first load in progress. The second call then finds
    // isModelLoading set and must hand back an already finished task without loading anything.
    factoryGate.close();
    auto first = service->loadModels();
    ASSERT_TRUE(waitUntil([&] { return factoryGate.entered(); }));
    EXPECT_TRUE(service->isModelLoading);

    auto second = service->loadModels();
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(service->isModelLoaded);
    EXPECT_TRUE(service->isModelLoading);

    factoryGate.open();
    const auto out = finish(std::move(first));
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(service->isModelLoaded);
    EXPECT_FALSE(service->isModelLoading);
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_FALSE(finish(std::move(second)).error);
}

TEST_F(SpeakerDiarizationServiceTest, FailedEngineLoadIsPassedOnAndRetriedNextTime)
{
    // A thrown DiarizationEngineError reaches the caller as PassedOnError with its message
    // unchanged. The service is left unloaded, so the next load calls the factory again, making
    // the count 2.
    factoryFailure = "The engine would not start.";
    const auto failed = finish(service->loadModels());
    EXPECT_TRUE(failed.failedWith<Service::PassedOnError>());
    EXPECT_EQ(failed.errorText(), "The engine would not start.");
    EXPECT_FALSE(service->isModelLoaded);
    EXPECT_FALSE(service->isModelLoading);
    EXPECT_EQ(service->diarizer, nullptr);

    factoryFailure.reset();
    load();
    EXPECT_EQ(factoryCalls, 2);
}

TEST_F(SpeakerDiarizationServiceTest, FailedFolderCreationIsPassedOnAndRetriedNextTime)
{
    // A file where the model folder belongs.
    ASSERT_TRUE(QDir().mkpath(*AppPaths::applicationFolder()));
    // A regular file at the model folder's path makes folder creation fail before the factory is
    // ever called, so factoryCalls stays 0.
    QFile blocker(expectedModelFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const auto failed = finish(service->loadModels());
    EXPECT_TRUE(failed.failedWith<Service::PassedOnError>());
    EXPECT_TRUE(failed.errorText().startsWith("Could not create the folder “" + expectedModelFolder() + "”: ")) << failed.errorText().toStdString();
    EXPECT_FALSE(service->isModelLoading);
    EXPECT_FALSE(service->isModelLoaded);
    EXPECT_EQ(factoryCalls, 0);

    // Once the blocking file is removed, the next load creates the folder and succeeds, showing
    // the earlier failure left no state behind.
    ASSERT_TRUE(QFile::remove(expectedModelFolder()));
    load();
}

TEST_F(SpeakerDiarizationServiceTest, ErrorsHaveTheirDescriptions)
{
    // what() carries the same text as localizedDescription(), so the message reads the same when
    // caught as a plain std::exception.
    EXPECT_EQ(Service::DiarizationError::diarizationFailed("no voice").localizedDescription(), "Speaker diarization failed: no voice");
    EXPECT_STREQ(Service::DiarizationError::diarizationFailed("no voice").what(), "Speaker diarization failed: no voice");
    EXPECT_EQ(Service::DiarizationError::modelsNotLoaded().localizedDescription(), "Speaker diarization models are not loaded.");
    EXPECT_EQ(Service::DiarizationError::insufficientAudio().localizedDescription(), "Not enough audio accumulated for speaker diarization.");
}

TEST_F(SpeakerDiarizationServiceTest, DiarizeNeedsLoadedModelsAndTwoSecondsOfAudio)
{
    // There is plenty of audio but no load, so the loaded check fails with modelsNotLoaded.
    service->accumulatedSamples.assign(160000, 0.1f);
    const auto notLoaded = finish(service->diarize());
    ASSERT_TRUE(notLoaded.failedWith<Service::DiarizationError>());
    EXPECT_EQ(notLoaded.errorText(), "Speaker diarization models are not loaded.");

    load();
    engine->result = {{DiarizationSpeakers(0), 0.5f, 1.5f}};
    // 31999 samples is one short of the 32000 minimum, so the pass fails without calling the
    // engine, and seenSamples stays 0. Adding one sample reaches the minimum exactly, and the pass
    // runs.
    service->accumulatedSamples.assign(31999, 0.1f);
    const auto tooShort = finish(service->diarize());
    ASSERT_TRUE(tooShort.failedWith<Service::DiarizationError>());
    EXPECT_EQ(tooShort.errorText(), "Not enough audio accumulated for speaker diarization.");
    EXPECT_EQ(engine->seenSamples, 0u);

    service->accumulatedSamples.push_back(0.1f);
    const auto pass = finish(service->diarize());
    ASSERT_FALSE(pass.error) << pass.errorText().toStdString();
    EXPECT_EQ(engine->seenSamples, 32000u);
    // Engine speaker index 0 becomes "Speaker 1": each label is the index plus one.
    EXPECT_EQ(*pass.value, (QList<Range>{{"Speaker 1", 0.5, 1.5}}));
}

TEST_F(SpeakerDiarizationServiceTest, EngineSegmentsBecomeLabelledRangesSortedStably)
{
    load();
    service->accumulatedSamples.assign(32000, 0.0f);
    // A speaker given as a list uses its first entry, so {2, 0} becomes "Speaker 3". A missing or
    // empty speaker drops the segment, and index 9 becomes "Speaker 10". The ranges are sorted by
    // start time, and equal starts keep the engine's order: at 1.0, "Speaker 3" stays before
    // "Speaker 1".
    engine->result = {
        {DiarizationSpeakers(1), 4.0f, 5.0f},
        {DiarizationSpeakers(std::vector<int>{2, 0}), 1.0f, 2.0f},
        {DiarizationSpeakers(), 0.5f, 0.7f},
        {DiarizationSpeakers(std::vector<int>{}), 0.2f, 0.3f},
        {DiarizationSpeakers(0), 1.0f, 1.5f},
        {DiarizationSpeakers(9), 0.1f, 0.2f},
    };
    // Many equal starts, so that an unstable sort would show.
    for (int n = 0; n < 40; ++n)
        engine->result.push_back({DiarizationSpeakers(n), 3.0f, 3.5f});

    const auto out = finish(service->diarize());
    ASSERT_FALSE(out.error) << out.errorText().toStdString();
    // The engine's float times are widened to double, so 0.1f is compared as double(0.1f), not as
    // 0.1. Values such as 1.0 or 3.5 are exact either way.
    QList<Range> expected = {
        {"Speaker 10", double(0.1f), double(0.2f)},
        {"Speaker 3", 1.0, 2.0},
        {"Speaker 1", 1.0, 1.5},
    };
    for (int n = 0; n < 40; ++n)
        expected.append({"Speaker " + QString::number(n + 1), 3.0, 3.5});
    expected.append({"Speaker 2", 4.0, 5.0});
    EXPECT_EQ(*out.value, expected);
    EXPECT_EQ(service->currentTimeline, expected);
}

TEST_F(SpeakerDiarizationServiceTest, EngineFailureIsPassedOnAndKeepsTheTimeline)
{
    load();
    // 48000 samples is three seconds, above the minimum. This first pass sets a timeline that the
    // failing second pass must leave as it was.
    service->accumulatedSamples.assign(48000, 0.0f);
    engine->result = {{DiarizationSpeakers(0), 0.0f, 1.0f}};
    ASSERT_FALSE(finish(service->diarize()).error);
    const QList<Range> before = service->currentTimeline;

    engine->failure = "The audio could not be analysed.";
    const auto out = finish(service->diarize());
    EXPECT_TRUE(out.failedWith<Service::PassedOnError>());
    EXPECT_EQ(out.errorText(), "The audio could not be analysed.");
    EXPECT_EQ(service->currentTimeline, before);
}

TEST_F(SpeakerDiarizationServiceTest, SamplesAppendedDuringAPassAreNotPartOfIt)
{
    load();
    service->accumulatedSamples.assign(32000, 0.0f);
    // With the engine held mid-pass, the test appends 100 s of audio on this thread. seenSamples
    // staying at 32000 shows the pass works only on what was there when it began, even if the
    // buffer reallocates meanwhile.
    engine->gate.close();
    auto pass = service->diarize();
    ASSERT_TRUE(waitUntil([&] { return engine->gate.entered(); }));
    // The coordinator keeps appending on the main thread; the vector may move meanwhile.
    const std::vector<float> second(16000, 0.5f);
    for (int i = 0; i < 100; ++i)
        service->accumulatedSamples.append(second);
    engine->gate.open();
    EXPECT_FALSE(finish(std::move(pass)).error);
    EXPECT_EQ(engine->seenSamples, 32000u);
}

TEST_F(SpeakerDiarizationServiceTest, EachPassHandsOverOnlyNewAudioAndClearingReleasesIt)
{
    using HandOvers = std::vector<std::pair<std::size_t, bool>>;
    load();
    // All 32000 samples are new on the first pass, and restart is true. Afterwards nothing is
    // pending, yet the buffer still holds every sample.
    service->accumulatedSamples.assign(32000, 0.1f);
    ASSERT_FALSE(finish(service->diarize()).error);
    EXPECT_EQ(engine->takeHandOvers(), (HandOvers{{32000, true}}));
    EXPECT_EQ(service->accumulatedSamples.size(), 32000u);
    EXPECT_TRUE(service->accumulatedSamples.pendingSamples().empty());

    // New audio, with a gap of missing audio that becomes silence on the meeting line.
    service->accumulatedSamples.padTo(40000);
    // padTo(40000) fills 32000..40000 with silence, and 24001 more samples follow. That gives 8000
    // + 24001 = 32001 new samples and 64001 for the whole meeting.
    service->accumulatedSamples.append(std::vector<float>(24001, 0.2f));
    ASSERT_FALSE(finish(service->diarize()).error);
    EXPECT_EQ(engine->takeHandOvers(), (HandOvers{{32001, false}}));
    EXPECT_EQ(engine->seenSamples, 64001u);  // the engine saw the whole meeting

    // A pass with nothing new still answers for the whole meeting.
    ASSERT_FALSE(finish(service->diarize()).error);
    // Nothing was added since the last pass, so the hand-over is 0 samples and not a restart.
    EXPECT_EQ(engine->takeHandOvers(), (HandOvers{{0, false}}));

    // The end of a meeting frees the buffer and the engine's copy; the next one starts afresh.
    service->currentTimeline = {{"Speaker 1", 0, 1}};
    // clearSamples empties the buffer and the timeline and releases the engine once. The next pass
    // therefore restarts, with all 40000 samples new.
    service->clearSamples();
    EXPECT_TRUE(service->accumulatedSamples.empty());
    EXPECT_TRUE(service->currentTimeline.isEmpty());
    EXPECT_EQ(engine->releases, 1);
    service->accumulatedSamples.assign(40000, 0.3f);
    ASSERT_FALSE(finish(service->diarize()).error);
    EXPECT_EQ(engine->takeHandOvers(), (HandOvers{{40000, true}}));
    EXPECT_EQ(engine->seenSamples, 40000u);
}

// Uses the default factory and its real engine. Exactly two seconds of silence passes the length
// check and yields an empty timeline.
TEST(SpeakerDiarizationServiceRealEngineTest, RunsOurEngineFromItsModelFolder)
{
    Service service;
    const auto loaded = finish(service.loadModels());
    ASSERT_FALSE(loaded.error) << loaded.errorText().toStdString();
    EXPECT_TRUE(QFileInfo(expectedModelFolder()).isDir());

    service.accumulatedSamples.assign(31999, 0.0f);
    EXPECT_TRUE(finish(service.diarize()).failedWith<Service::DiarizationError>());
    service.accumulatedSamples.push_back(0.0f);
    const auto silent = finish(service.diarize());
    ASSERT_FALSE(silent.error) << silent.errorText().toStdString();
    EXPECT_TRUE(silent.value->isEmpty());
}

// Holds only start, end and an optional speaker, the fields the labelling test reads and sets.
struct Segment {
    double startTime;
    double endTime;
    std::optional<QString> speaker;
};

TEST(SpeakerDiarizationAssignTest, LabelsEachUnlabelledSegmentByItsLargestOverlap)
{
    const QList<Range> ranges = {{"Speaker 1", 0.0, 2.0}, {"Speaker 2", 2.0, 4.0}, {"Speaker 3", 3.0, 10.0}};
    struct Case {
        const char* name;
        Segment segment;
        std::optional<QString> expected;
    };
    // Overlap is the length of the shared interval. 2.5–5.0 shares 1.5 s with Speaker 2 (2–4) but
    // 2.0 s with Speaker 3 (3–10), so Speaker 3 wins. 1.0–3.0 shares 1.0 s with both Speaker 1 and
    // Speaker 2, and the tie keeps the earlier range. A zero-length contact counts as no overlap.
    const std::vector<Case> cases = {
        {"inside one range", {0.5, 1.5, {}}, "Speaker 1"},
        {"largest overlap wins", {2.5, 5.0, {}}, "Speaker 3"},
        {"equal overlap keeps the earlier range", {1.0, 3.0, {}}, "Speaker 1"},
        {"touching a range is no overlap", {10.0, 11.0, {}}, std::nullopt},
        {"ends where a range starts", {-1.0, 0.0, {}}, std::nullopt},
        {"a label is never replaced", {3.0, 9.0, QString("Speaker 1")}, "Speaker 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Segment> segments = {c.segment};
        Service::assignSpeakers(segments, ranges);
        EXPECT_EQ(segments.front().speaker, c.expected);
    }
    // With no ranges at all, the segment stays unlabelled.
    QList<Segment> untouched = {{0.5, 1.5, {}}};
    Service::assignSpeakers(untouched, {});
    EXPECT_FALSE(untouched.front().speaker);
}

}  // namespace
