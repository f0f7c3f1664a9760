/*
 * Tests TranscriptionSession's sample-count time line, its handling of unusable buffers, and how
 * its result task ends. The suite synthesises the speech and sets the grammar variable once,
 * before any test makes a session, and undoes both after the last test. Each test builds a session
 * with makeSession, feeds it buffers, and ends it with finish or cleanup. The checks cover the
 * running frame count, the segments that reach the stream and the SpeechService, and the session's
 * state afterwards.
 */
#include "speech/TranscriptionSession.h"

#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "speech/SpeechService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// There are two sentences, so the system-session test waits for exactly two transcript segments.
const QStringList kSentences{QStringLiteral("the budget review starts next week"),
                             QStringLiteral("please send the meeting notes to everyone")};

// The buffer is in the session's own format, so it is passed on unconverted and adds exactly
// `frames` to the count; its samples stay as created.
AudioBufferPtr int16Buffer(std::uint32_t frames)
{
    auto buffer = AudioBuffer::create(TranscriptionSession::bestAvailableAudioFormat(), frames);
    buffer->setFrameLength(frames);
    return buffer;
}

// std::max keeps the capacity at least one frame, so a buffer with a frame length of 0 can still
// be built.
AudioBufferPtr floatBuffer(double rate, int channels, std::uint32_t frames)
{
    auto buffer = AudioBuffer::create(AudioFormat::standardFloat(rate, channels), std::max(frames, 1u));
    buffer->setFrameLength(frames);
    return buffer;
}

class TranscriptionSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        auto speech = makeTestSpeech(s_dir->path(), kSentences);
        ASSERT_TRUE(speech) << "espeak-ng/sox failed";
        s_speech = new TestSpeech(std::move(*speech));
        // The grammar is written from the same sentences that were synthesised, so the recogniser
        // can match what it hears.
        qputenv(TranscriptionSession::kGrammarVariable, writeGrammar(s_dir->path(), kSentences).toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        // The variable is cleared before the directory holding the grammar file is deleted.
        qunsetenv(TranscriptionSession::kGrammarVariable);
        delete s_speech;
        delete s_dir;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline TestSpeech* s_speech = nullptr;
};

}  // namespace

TEST_F(TranscriptionSessionTest, TimeLineCountsTheFramesThatReachTheRecogniser)
{
    auto session = runTask(TranscriptionSession::makeSession(std::nullopt, {}));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->analyzerFormat(), TranscriptionSession::bestAvailableAudioFormat());
    EXPECT_EQ(session->cumulativeSampleCount(), 0);

    // In the recogniser's format: passed on, 0/16000 then 1600/16000.
    session->appendBuffer(int16Buffer(1600));
    EXPECT_EQ(session->cumulativeSampleCount(), 1600);
    session->appendBuffer(int16Buffer(1600));
    EXPECT_EQ(session->cumulativeSampleCount(), 3200);

    // 4800 frames at 48 kHz become at most 1600; the time line grows by the converted length.
    session->appendBuffer(floatBuffer(48000, 2, 4800));
    // 4800 frames at 48 kHz are 0.1 s, or 1600 frames at 16 kHz; the converter may keep some
    // frames back, so more than 1400 is accepted.
    const auto converted = session->cumulativeSampleCount() - 3200;
    EXPECT_GT(converted, 1400);
    EXPECT_LE(converted, 1600);

    struct Dropped {
        const char* name;
        AudioBufferPtr buffer;
    };
    // Each of these buffers must leave the count exactly where it was.
    const Dropped dropped[] = {
        {"capacity of 0 frames", floatBuffer(48000, 1, 2)},
        {"no frames", floatBuffer(16000, 1, 0)},
        {"rate no converter takes", floatBuffer(22050.5, 1, 4096)},
    };
    for (const auto& d : dropped) {
        const auto before = session->cumulativeSampleCount();
        session->appendBuffer(d.buffer);
        EXPECT_EQ(session->cumulativeSampleCount(), before) << d.name;
    }

    // A given start time stamps the buffer but does not move the count.
    const auto before = session->cumulativeSampleCount();
    // 160000 / 16000 puts the buffer at 10 s on the time line, but the count stays unchanged.
    session->appendBuffer(int16Buffer(1600), AudioTime{160000, 16000});
    EXPECT_EQ(session->cumulativeSampleCount(), before);

    session->cleanup();
    // After cleanup, appended buffers are ignored and the count does not move.
    session->appendBuffer(int16Buffer(1600));
    EXPECT_EQ(session->cumulativeSampleCount(), before);
    EXPECT_TRUE(session->isCleanedUp());
    session->cleanup();  // again: nothing
    QElapsedTimer timer;
    timer.start();
    runTask(session->finish());  // finds no analyzer: only cleanup, which does nothing
    // finish must return within half a second when cleanup has already run.
    EXPECT_LT(timer.elapsed(), 500);
}

TEST_F(TranscriptionSessionTest, SystemSessionWritesSegmentsButNoVolatileText)
{
    SpeechService service;
    QSignalSpy volatileChanges(&service, &SpeechService::volatileTextChanged);
    auto session = runTask(TranscriptionSession::makeSession(QStringLiteral("Speaker 1"), {}));
    TranscriptSegmentStream stream;
    auto collected = collect(stream);
    session->startResultTask(stream, &service, false);
    EXPECT_TRUE(session->hasResultTask());

    for (const auto& buffer : monoBuffers(s_speech->samples))
        session->appendBuffer(buffer);
    // Real recognition of synthesised speech can be slow, so the wait allows up to 60 s.
    ASSERT_TRUE(waitUntil([&] { return service.transcriptSegments().size() == 2; }, 60000));

    QElapsedTimer timer;
    timer.start();
    runTask(session->finish());
    EXPECT_LT(timer.elapsed(), 2000) << "a result task that ends with the analysis lets finish return at once";
    EXPECT_TRUE(session->isCleanedUp());
    EXPECT_FALSE(session->hasResultTask());
    EXPECT_TRUE(waitUntil([&] { return collected->ended; }));
    ASSERT_EQ(collected->segments.size(), 2u);
    // The stream and the service must hold the same two segments, in the same order.
    EXPECT_EQ(collected->segments, service.transcriptSegments());
    EXPECT_EQ(collected->segments[0].speaker, QStringLiteral("Speaker 1"));
    EXPECT_EQ(volatileChanges.count(), 0);
}

TEST_F(TranscriptionSessionTest, ResultTaskEndsWhenTheServiceIsGone)
{
    auto service = std::make_unique<SpeechService>();
    auto session = runTask(TranscriptionSession::makeSession(std::nullopt, {}));
    TranscriptSegmentStream stream;
    session->startResultTask(stream, service.get(), true);
    // The service is destroyed before any audio arrives, so the result task has nowhere to deliver
    // its results.
    service.reset();
    for (const auto& buffer : monoBuffers(s_speech->samples))
        session->appendBuffer(buffer);
    runTask(session->finish());  // results come to no service: ignored, no crash
    EXPECT_TRUE(session->isCleanedUp());
    EXPECT_TRUE(stream.isFinished());
    // The stream must end with nothing left buffered in it.
    EXPECT_EQ(stream.bufferedCount(), 0u);
}
